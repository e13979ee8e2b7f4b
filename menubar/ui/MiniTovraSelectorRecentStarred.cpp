/*
 * Builds the four category buttons left to right, with ids 0 to 3 in the table's order; each id is
 * the selection index that the list view uses. A click only emits selectionRequested with that id.
 * The shown selection changes when the owner calls setSelection, which marks the buttons whose id
 * matches.
 */
#include "menubar/ui/MiniTovraSelectorRecentStarred.h"

#include "app/shared/ChromeArtwork.h"
#include "menubar/MenuBarStrings.h"
#include "menubar/ui/MiniTovraSelectorRecentStarredButton.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace menubar {

namespace {
// Room under the strip, outside its background.
constexpr int kBottom = 4;
}  // namespace

MiniTovraSelectorRecentStarred::MiniTovraSelectorRecentStarred(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, kBottom);
    layout->setSpacing(0);
    const struct {
        const char* title;
        const char* symbol;
    } categories[] = {
        {MenuBarStrings::kRecent, ChromeArtwork::kClock},
        {MenuBarStrings::kStarred, ChromeArtwork::kStar},
        {MenuBarStrings::kShared, ChromeArtwork::kPersonTwo},
        {MenuBarStrings::kSearch, ChromeArtwork::kMagnifyingGlass},
    };
    // Ids follow table position, so reordering the table changes what each selection index means.
    int id = 0;
    for (const auto& category : categories) {
        auto* button = new MiniTovraSelectorRecentStarredButton(id, QString::fromUtf8(category.title),
                                                                QString::fromLatin1(category.symbol), this);
        connect(button, &QAbstractButton::clicked, this, [this, id] { emit selectionRequested(id); });
        layout->addWidget(button, 1);
        m_buttons << button;
        ++id;
    }
    // Starts on Recent, id 0, until the owner says otherwise.
    setSelection(0);
}

void MiniTovraSelectorRecentStarred::setSelection(int selection)
{
    m_selection = selection;
    for (auto* button : std::as_const(m_buttons))
        button->setSelected(button->id() == selection);
}

void MiniTovraSelectorRecentStarred::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor faint = palette().color(QPalette::WindowText);
    faint.setAlphaF(0.1);
    QPainterPath strip;
    // The fill stops kBottom pixels above the bottom edge, leaving the layout's bottom margin
    // unpainted.
    strip.addRoundedRect(QRectF(rect().adjusted(0, 0, 0, -kBottom)), 6, 6);
    painter.fillPath(strip, faint);
}

}  // namespace menubar

/*
 * Keeps the search line and the magnifier button in step with two models. Typing goes into the
 * search model's query, and the model's changes come back into the line. Each change of the width
 * model reruns update(), which shows either the line or the magnifier and focuses a compact line
 * once it is opened. The compact form is opened by the magnifier and by the focus-search
 * notification, and closed when editing ends.
 */
#include "app/chrome/ui/ToolbarSearchView.h"

#include "app/chrome/SearchModel.h"
#include "app/chrome/ToolbarWindowWidthModel.h"
#include "app/chrome/ui/NSSearchFieldFocusable.h"
#include "app/shared/AppStrings.h"
#include "app/shared/ChromeArtwork.h"
#include "platform/NotificationCenter.h"

#include <QHBoxLayout>
#include <QToolButton>

ToolbarSearchView::ToolbarSearchView(SearchModel* searchModel, ToolbarWindowWidthModel* windowSizeModel,
                                     QWidget* parent)
    : QWidget(parent),
      m_searchModel(searchModel),
      m_windowSizeModel(windowSizeModel),
      m_field(new NSSearchFieldFocusable(this)),
      m_magnifier(new QToolButton(this))
{
    m_magnifier->setIcon(ChromeArtwork::icon(QString::fromLatin1(ChromeArtwork::kMagnifyingGlass),
                                             palette().color(QPalette::ButtonText)));
    m_magnifier->setAutoRaise(true);
    m_magnifier->setAccessibleName(tr("Search"));
    m_field->setMinimumWidth(minimumFieldWidth);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_field);
    layout->addWidget(m_magnifier);

    // Opening only sets the width model's flag; that model's change signal then runs update(),
    // which shows and focuses the line.
    connect(m_magnifier, &QToolButton::clicked, this, [this] { m_windowSizeModel->setIsSearchFieldOpen(true); });
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString& text) { m_searchModel->setSearchQuery(text); });
    connect(m_field, &NSSearchFieldFocusable::editingEnded, this, [this] {
        // Only the compact field closes; the text, and so the search, stays.
        if (!m_windowSizeModel->searchFieldIsLarge() && m_windowSizeModel->isSearchFieldOpen)
            m_windowSizeModel->setIsSearchFieldOpen(false);
    });
    connect(m_searchModel, &platform::ObservableModel::changed, this, [this] {
        // The echo of the user's own typing arrives here with equal text and is skipped.
        if (m_field->text() != m_searchModel->searchQuery())
            m_field->setText(m_searchModel->searchQuery());
    });
    connect(m_windowSizeModel, &platform::ObservableModel::changed, this, &ToolbarSearchView::update);
    // Even while this item is folded or hidden: the fold points then make room for it.
    platform::NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(AppStrings::KQFocusSearchTextField), this,
        [this](const platform::Notification&) { m_windowSizeModel->setIsSearchFieldOpen(true); },
        platform::NotificationCenter::Delivery::MainThread);
    // Starts from the current query, because textEdited and the model's changed signal only carry
    // later changes.
    m_field->setText(m_searchModel->searchQuery());
    update();
}

bool ToolbarSearchView::isFieldShown() const
{
    // For example, large false and open true shows the line, and so does large true with open
    // false.
    return m_windowSizeModel->isSearchFieldOpen || m_windowSizeModel->searchFieldIsLarge();
}

void ToolbarSearchView::update()
{
    const bool shown = isFieldShown();
    // The two are equal only when the state is wrong, so setVisible runs just then and repeated
    // model changes don't show or hide again.
    if (m_field->isHidden() == shown)
        m_field->setVisible(shown);
    if (m_magnifier->isHidden() != shown)
        m_magnifier->setVisible(!shown);
    // Only an opened compact line pulls focus; update() never moves focus into the large form.
    if (shown && !m_windowSizeModel->searchFieldIsLarge() && m_windowSizeModel->isSearchFieldOpen)
        m_field->takeFocus();
}

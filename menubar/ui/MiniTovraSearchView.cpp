/*
 * Builds the popover's search bar: a magnifying glass, a frameless line edit drawn over this
 * widget's own faint rounded fill, and a clear button. Each text change first has its line breaks
 * turned into spaces. It then updates the clear button and writes the text into the model's
 * menubar search term, restarting the model's timer. Showing the widget hands the current term
 * over again. The clear button is visible while the field holds text or has been pressed since the
 * last clear.
 */
#include "menubar/ui/MiniTovraSearchView.h"

#include "app/shared/ChromeArtwork.h"
#include "menubar/ContentViewModel.h"
#include "menubar/MenuBarStrings.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QToolButton>

namespace menubar {

namespace {
// Both symbols are 14 pixels square, with 6 pixels between each outer edge and its symbol.
constexpr int kSymbolSize = 14;
constexpr int kSymbolPadding = 6;
}  // namespace

MiniTovraSearchView::MiniTovraSearchView(ContentViewModel* model, QWidget* parent) : QWidget(parent), m_model(model)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(kSymbolPadding, 0, kSymbolPadding, 0);
    layout->setSpacing(0);

    // Symbols take the text colour once, at construction; a later palette change does not recolour
    // them.
    const QColor symbolColour = palette().color(QPalette::WindowText);
    auto* glass = new QLabel(this);
    glass->setPixmap(ChromeArtwork::pixmap(ChromeArtwork::kMagnifyingGlass, QSize(kSymbolSize, kSymbolSize),
                                           devicePixelRatioF(), symbolColour));
    layout->addWidget(glass);

    m_field = new QLineEdit(this);
    m_field->setFrame(false);
    m_field->setPlaceholderText(QString::fromUtf8(MenuBarStrings::kSearch));
    m_field->setAccessibleName(m_field->placeholderText());
    // Our own rounded background shows through.
    m_field->setAttribute(Qt::WA_TranslucentBackground);
    QPalette clear = m_field->palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    m_field->setPalette(clear);
    // Text from 30 points after the leading edge to 22 before the trailing one, 7 above and below.
    m_field->setTextMargins(30 - kSymbolPadding - kSymbolSize, 7, 22 - kSymbolPadding - kSymbolSize, 7);
    // Installed so that eventFilter sees the mouse presses on the field.
    m_field->installEventFilter(this);
    layout->addWidget(m_field, 1);

    m_clear = new QToolButton(this);
    m_clear->setAutoRaise(true);
    m_clear->setFocusPolicy(Qt::NoFocus);
    m_clear->setIcon(ChromeArtwork::icon(ChromeArtwork::kXmarkCircleFill, symbolColour));
    m_clear->setIconSize(QSize(kSymbolSize, kSymbolSize));
    m_clear->setFixedSize(kSymbolSize, kSymbolSize);
    m_clear->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; }"));
    m_clear->setAccessibleName(QString::fromUtf8(MenuBarStrings::kClose));
    // Keeps its place while hidden, so the field never shifts when it comes and goes.
    QSizePolicy keep = m_clear->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_clear->setSizePolicy(keep);
    layout->addWidget(m_clear);
    // Editing ends before clear(), whose textChanged hands the empty term to the model and, with
    // the field empty, hides the button.
    connect(m_clear, &QToolButton::clicked, this, [this] {
        m_isEditing = false;
        m_field->clear();
        showClearButton();
    });

    connect(m_field, &QLineEdit::textChanged, this, [this](const QString& text) {
        // A term is one line: pasted line breaks become spaces (the field would keep them).
        static const QRegularExpression lineBreaks(QStringLiteral("[\\r\\n\\x{2028}\\x{2029}]"));
        // setText re-enters this handler with the cleaned text, which then reaches the button and
        // model; the return keeps the uncleaned text from them. Each break becomes one space, so
        // lengths and the cursor position stay valid: "a\r\nb" becomes "a  b".
        if (text.contains(lineBreaks)) {
            const int cursor = m_field->cursorPosition();
            m_field->setText(QString(text).replace(lineBreaks, QStringLiteral(" ")));
            m_field->setCursorPosition(cursor);
            return;
        }
        showClearButton();
        handTermToModel();
    });
    showClearButton();
}

void MiniTovraSearchView::handTermToModel()
{
    // Without a model, or once the guarded model is deleted, the term goes nowhere.
    if (!m_model)
        return;
    m_model->searchTermMenubar = m_field->text();
    m_model->restartMenubarSearchTimer();
}

void MiniTovraSearchView::showClearButton()
{
    m_clear->setVisible(m_isEditing || !m_field->text().isEmpty());
}

bool MiniTovraSearchView::eventFilter(QObject* watched, QEvent* event)
{
    // A press in the field marks it as being edited; focus by keyboard alone does not.
    if (watched == m_field && event->type() == QEvent::MouseButtonPress) {
        m_isEditing = true;
        showClearButton();
    }
    // Never consumes the event, so the field still handles the press itself.
    return QWidget::eventFilter(watched, event);
}

void MiniTovraSearchView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Re-sends the current term on every show, restarting the model's search delay.
    handTermToModel();
}

void MiniTovraSearchView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor faint = palette().color(QPalette::WindowText);
    faint.setAlphaF(0.1);
    QPainterPath shape;
    // The fill is the text colour at 10% opacity, with corners rounded by 6 pixels.
    shape.addRoundedRect(QRectF(rect()), 6, 6);
    painter.fillPath(shape, faint);
}

}  // namespace menubar

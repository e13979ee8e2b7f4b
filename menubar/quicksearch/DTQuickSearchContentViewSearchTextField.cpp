/*
 * Implements the search field. The constructor styles the line edit, installs a validator that
 * flattens all input to one line and a key filter, and connects text changes to the model. Each
 * edit whose text differs from the model's term stores that term and restarts the debounce. The
 * key filter turns the panel's keys into model calls or cancel(). When the field is shown, it
 * reloads the model's term and takes the focus one event-loop turn later. cancel() works in two
 * stages: first it clears the field, then it closes the panel and terminates.
 */
#include "menubar/quicksearch/DTQuickSearchContentViewSearchTextField.h"

#include "menubar/quicksearch/DTQuickSearchContentViewModel.h"
#include "menubar/quicksearch/QuickSearchStrings.h"

#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <QValidator>

namespace {

constexpr int fontPixels = 26;

// Turns line and paragraph breaks, tabs and other control characters into spaces: a term is
// one line, whatever program the pasted text came from.
class SingleLineValidator : public QValidator {
public:
    using QValidator::QValidator;

    // Builds the cleaned copy while tracking the cursor: each '\r' that is dropped before the
    // cursor moves it one place left. Example: "a\r\nb" with the cursor at 4 becomes "a b" with
    // the cursor at 3.
    State validate(QString& input, int& position) const override
    {
        QString line;
        line.reserve(input.size());
        int cursor = position;
        for (int i = 0; i < input.size(); ++i) {
            const QChar c = input[i];
            // "\r\n" is one break.
            if (c == u'\r' && i + 1 < input.size() && input[i + 1] == u'\n') {
                if (i < position) --cursor;
                continue;
            }
            const bool isBreak = c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
                                 c == QChar::ParagraphSeparator;
            line.append(isBreak ? QChar(u' ') : c);
        }
        // Rewrites only on a change, so ordinary typing keeps the cursor where the line edit put
        // it.
        if (line != input) {
            input = line;
            position = std::min<int>(cursor, input.size());
        }
        // Nothing is ever rejected, only rewritten.
        return Acceptable;
    }
};

}  // namespace

DTQuickSearchContentViewSearchTextField::DTQuickSearchContentViewSearchTextField(DTQuickSearchContentViewModel& model,
                                                                                 QWidget* parent)
    : QLineEdit(parent), m_model(model)
{
    setFrame(false);
    setPlaceholderText(QuickSearchStrings::fieldPlaceholder);
    setAccessibleName(QuickSearchStrings::fieldPlaceholder);
    QFont big = font();
    big.setPixelSize(fontPixels);
    setFont(big);
    QPalette colors = palette();
    // A transparent base lets the backdrop show under the text.
    colors.setColor(QPalette::Base, Qt::transparent);
    setPalette(colors);
    setValidator(new SingleLineValidator(this));
    // The filter is parented to the field. Escape is routed to cancel(), so both of its stages
    // apply.
    installEventFilter(new KeyboardModifier(m_model, [this] { cancel(); }, this));
    connect(this, &QLineEdit::textChanged, this, &DTQuickSearchContentViewSearchTextField::textDidChange);
}

void DTQuickSearchContentViewSearchTextField::textDidChange(const QString& text)
{
    // Showing the model's own term again is no change of it.
    if (text == m_model.searchTerm()) return;
    m_model.setSearchTerm(text);
    m_model.restartSearchTimer();
}

void DTQuickSearchContentViewSearchTextField::cancel()
{
    if (!text().isEmpty()) {
        // clear() emits textChanged with an empty text. When that differs from the model's term,
        // the empty term is stored and the debounce restarts; the panel stays open.
        clear();
        return;
    }
    // Closes first, then runs the host's termination; either one is skipped when it is not set.
    if (QWidget* window = m_model.supportingWindow()) window->close();
    if (const auto termination = m_model.termination()) termination();
}

void DTQuickSearchContentViewSearchTextField::showEvent(QShowEvent* event)
{
    QLineEdit::showEvent(event);
    // Once the window is up: the field shows the model's term and takes the keys.
    QTimer::singleShot(0, this, [this] {
        // setText is called only when the text differs. Even then, textDidChange ignores it
        // because it already equals the model's term.
        if (text() != m_model.searchTerm()) setText(m_model.searchTerm());
        setFocus(Qt::ActiveWindowFocusReason);
    });
}

DTQuickSearchContentViewSearchTextField::KeyboardModifier::KeyboardModifier(DTQuickSearchContentViewModel& model,
                                                                           std::function<void()> actionCancel,
                                                                           QObject* parent)
    : QObject(parent), m_model(model), m_actionCancel(std::move(actionCancel))
{
}

bool DTQuickSearchContentViewSearchTextField::KeyboardModifier::eventFilter(QObject* watched, QEvent* event)
{
    // Only key presses and shortcut overrides are examined; every other event passes on unchanged.
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
        return QObject::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    // The keypad's arrows and Enter count as the main ones.
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    std::function<void()> action;
    // Modifiers must match exactly, so for example Shift+Up finds no action and falls through to
    // the line edit.
    if (modifiers == Qt::NoModifier) {
        switch (key->key()) {
        case Qt::Key_Escape: action = m_actionCancel; break;
        case Qt::Key_Return:
        case Qt::Key_Enter: action = [this] { m_model.validateSelectedItem(); }; break;
        case Qt::Key_Up: action = [this] { m_model.selectPreviousItem(); }; break;
        case Qt::Key_Down: action = [this] { m_model.selectNextItem(); }; break;
        default: break;
        }
    } else if (modifiers == Qt::AltModifier) {
        if (key->key() == Qt::Key_Up) action = [this] { m_model.selectFirstItem(); };
        if (key->key() == Qt::Key_Down) action = [this] { m_model.selectLastItem(); };
    }
    // Keys without a panel action go on to the line edit for ordinary editing.
    if (!action) return QObject::eventFilter(watched, event);
    // Claimed before any shortcut of the application can take it, then handled on the press.
    if (event->type() == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    // Returning true means the line edit never sees a key that the panel handled.
    action();
    return true;
}

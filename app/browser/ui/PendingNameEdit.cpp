#include "app/browser/ui/PendingNameEdit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QWidget>

PendingNameEdit::PendingNameEdit(QObject* parent) : QObject(parent)
{
    m_expiry.setSingleShot(true);
    connect(&m_expiry, &QTimer::timeout, this, &PendingNameEdit::cancel);
}

PendingNameEdit::~PendingNameEdit()
{
    cancel();
}

void PendingNameEdit::start(QWidget* view, const QString& identifier)
{
    cancel();
    if (!view)
        return;
    m_window = view->window();
    m_identifier = identifier;
    // The keys may reach any widget of the window: the focus need not be on the view.
    qApp->installEventFilter(this);
    m_expiry.start(holdMs);
}

bool PendingNameEdit::selectionChanged(const QSet<KQProviderItem>& items, bool shown)
{
    if (!m_identifier)
        return false;
    if (!shown || !isSelected(items)) {
        cancel();
        return false;
    }
    return true;
}

bool PendingNameEdit::isSelected(const QSet<KQProviderItem>& selected) const
{
    return m_identifier && selected.size() == 1 && selected.begin()->itemIdentifier == *m_identifier;
}

void PendingNameEdit::cancel()
{
    if (!m_identifier)
        return;
    qApp->removeEventFilter(this);
    m_expiry.stop();
    m_identifier.reset();
    m_keys.clear();
    m_window.clear();
}

void PendingNameEdit::finish(const std::function<bool()>& openEditor)
{
    const std::vector<Key> keys = std::move(m_keys);
    cancel();
    if (keys.empty() || !openEditor || !openEditor())
        return;
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    if (!editor)
        return;
    // Sent through the editor's own filters: the first letter replaces the selected name;
    // Return commits it and Escape gives it up, as if typed in the editor.
    for (const Key& key : keys) {
        QKeyEvent press(QEvent::KeyPress, key.key, key.modifiers, key.text);
        QApplication::sendEvent(editor, &press);
        if (key.key == Qt::Key_Return || key.key == Qt::Key_Enter || key.key == Qt::Key_Escape)
            break;
    }
}

bool PendingNameEdit::typesName(const QKeyEvent& event)
{
    // Shortcuts pass (Ctrl+Backspace is Move to Trash); shifted letters are typing.
    if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    switch (event.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_Backspace:
        return true;
    default:
        break;
    }
    return !event.text().isEmpty() && event.text().at(0).isPrint();
}

bool PendingNameEdit::eventFilter(QObject* watched, QEvent* event)
{
    const bool key = event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride;
    auto* widget = qobject_cast<QWidget*>(watched);
    // A text field keeps what is typed into it (the search field, another name's editor).
    if (!key || !widget || !m_window || widget->window() != m_window || qobject_cast<QLineEdit*>(widget))
        return QObject::eventFilter(watched, event);
    auto* press = static_cast<QKeyEvent*>(event);
    if (!typesName(*press))
        return QObject::eventFilter(watched, event);
    // No shortcut of the window takes a held key; its press then comes here.
    if (event->type() == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    m_keys.push_back({press->key(), press->modifiers(), press->text()});
    return true;
}

/*
 * Routes copy and paste to the page that holds the keyboard focus, and replays a Return key press
 * into a page's shown view when asked to. Each CopyPasteModifier tags its page with a dynamic
 * property that points back at itself. forFocusWidget climbs from the focus widget to the first
 * tagged ancestor in the same window, and copy and paste then act through the quick actions model
 * when the copy-paste model and the clipboard allow it. availabilityChanged is emitted on every
 * change of the model or of the clipboard. SimulateReturnKeyDownModifier waits for a notification
 * and sends a synthetic press and release on the next turn of the event loop.
 */
#include "app/browser/ui/CopyPasteModifier.h"

#include "app/browser/CopyPasteModel.h"
#include "app/chrome/QuickActionsModel.h"
#include "app/shared/AppStrings.h"
#include "platform/NotificationCenter.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QTimer>
#include <QWidget>

namespace {

// This property name is the only link between a page and its modifier.
const char* const kModifierProperty = "dtCopyPasteModifier";

bool clipboardHoldsMarker()
{
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    return mime && mime->hasFormat(QString::fromLatin1(AppStrings::kCopyMarkerPasteboardType));
}

}  // namespace

CopyPasteModifier::CopyPasteModifier(QWidget* page, CopyPasteModel* model, QuickActionsModel* quickActions)
    : QObject(page), m_model(model), m_quickActions(quickActions)
{
    // Stored as a QObject pointer so forFocusWidget can read it back and qobject_cast it; the
    // modifier is parented to the page, so the two are destroyed together.
    page->setProperty(kModifierProperty, QVariant::fromValue(static_cast<QObject*>(this)));
    if (model)
        connect(model, &platform::ObservableModel::changed, this, &CopyPasteModifier::availabilityChanged);
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, &CopyPasteModifier::availabilityChanged);
}

CopyPasteModifier* CopyPasteModifier::forFocusWidget()
{
    QWidget* focus = QApplication::focusWidget();
    // The rename editor and the search field copy and paste text.
    if (!focus || qobject_cast<QLineEdit*>(focus))
        return nullptr;
    // The climb stops at the window, so a modifier in another window is never used, and a focus
    // with no tagged ancestor yields none.
    for (QWidget* widget = focus; widget; widget = widget->parentWidget()) {
        if (auto* modifier = qobject_cast<CopyPasteModifier*>(widget->property(kModifierProperty).value<QObject*>()))
            return modifier;
        if (widget->isWindow())
            break;
    }
    return nullptr;
}

bool CopyPasteModifier::canCopy() const
{
    // Both pointers are required, since the constructor accepts null ones.
    return m_model && m_quickActions && m_model->isCopyEnabled();
}

bool CopyPasteModifier::canPaste() const
{
    // The marker's data are never read: another program's marker pastes only our own buffer.
    return m_model && m_quickActions && m_model->isPasteEnabled() && clipboardHoldsMarker();
}

void CopyPasteModifier::copy()
{
    if (canCopy())
        m_quickActions->storeCopiedItems();
}

void CopyPasteModifier::paste()
{
    if (canPaste())
        m_quickActions->pasteItems();
}

SimulateReturnKeyDownModifier::SimulateReturnKeyDownModifier(QWidget* page, std::function<QWidget*()> shownView)
    : QObject(page), m_page(page), m_shownView(std::move(shownView))
{
    m_observer = platform::NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(AppStrings::DTRequestSimulateReturnKeyPress), this, [this](const platform::Notification&) {
            // Deferred by a zero timer bound to this object, so the press comes after the
            // notification's sender returns and is dropped if this object is gone.
            QTimer::singleShot(0, this, &SimulateReturnKeyDownModifier::pressReturn);
        });
}

SimulateReturnKeyDownModifier::~SimulateReturnKeyDownModifier()
{
    platform::NotificationCenter::defaultCenter().removeObserver(m_observer);
}

void SimulateReturnKeyDownModifier::pressReturn()
{
    // Only a visible page in the active window reacts, even though every page's modifier hears the
    // notification.
    if (!m_page || !m_page->isVisible() || m_page->window() != QApplication::activeWindow())
        return;
    QWidget* view = m_shownView ? m_shownView() : nullptr;
    if (!view)
        return;
    // A click on a toolbar or inspector button took the focus; the key is meant for the view.
    view->setFocus(Qt::OtherFocusReason);
    // The press and the release are sent directly and synchronously to the view, each carrying a
    // newline as its text.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\n"));
    QApplication::sendEvent(view, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\n"));
    QApplication::sendEvent(view, &release);
}

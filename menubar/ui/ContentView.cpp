/*
 * Builds the popover's root view and swaps its top page as accounts come and go. A fixed-width
 * column inside the outer margins holds the footer and, above it, either the no-account page or
 * the picker, category selector and list. The error view and the close button float over the
 * column and are placed by placeOverlays on every resize. When the attached object reports
 * detaching or reattaching, an animation moves the detachedInset property between 0 and 10, which
 * widens the top margin. Links are opened through a replaceable opener function.
 */
#include "menubar/ui/ContentView.h"

#include "app/shared/ChromeArtwork.h"
#include "menubar/ContentViewModel.h"
#include "menubar/MenuBarStrings.h"
#include "menubar/ui/ContentViewErrorView.h"
#include "menubar/ui/ContentViewNoUser.h"
#include "menubar/ui/MenuBarPopoverAttached.h"
#include "menubar/ui/MiniTovraGotoTovra.h"
#include "menubar/ui/MiniTovraSelectedListView.h"
#include "menubar/ui/MiniTovraSelectorRecentStarred.h"
#include "menubar/ui/MiniTovraUserPickerView.h"
#include "platform/Workspace.h"

#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QToolButton>
#include <QVBoxLayout>

namespace menubar {

namespace {
constexpr int kInsetMs = 250;
constexpr int kCloseSize = 10;
}  // namespace

std::function<void(const QUrl&)>& ContentView::urlOpener()
{
    // A function-local static: the default opener exists from first use, and the returned
    // reference lets others assign their own.
    static std::function<void(const QUrl&)> opener = [](const QUrl& url) { platform::Workspace::open(url); };
    return opener;
}

void ContentView::openURL(const QUrl& url)
{
    // An address that cannot be read does nothing.
    if (!url.isValid() || url.scheme().isEmpty())
        return;
    // If the opener has been set to an empty function, this does nothing instead of throwing
    // std::bad_function_call.
    if (urlOpener())
        urlOpener()(url);
}

ContentView::ContentView(ContentViewModel* model, MenuBarPopoverAttached* menuBarPopoverAttached, int selection,
                         QWidget* parent)
    : QWidget(parent), m_model(model), m_attached(menuBarPopoverAttached), m_selection(selection)
{
    m_outer = new QVBoxLayout(this);
    m_outer->setContentsMargins(margin, margin, margin, margin);
    m_column = new QWidget(this);
    m_column->setFixedWidth(contentWidth);
    m_outer->addWidget(m_column);
    m_columnLayout = new QVBoxLayout(m_column);
    m_columnLayout->setContentsMargins(0, 0, 0, 0);
    m_columnLayout->setSpacing(5);
    m_footer = new MiniTovraGotoTovra(m_column);
    m_columnLayout->addWidget(m_footer);

    // Without a model, the error view receives null and leaves both banners hidden.
    m_errorView = new ContentViewErrorView(m_model ? m_model->errorPageModel() : nullptr, this);

    m_close = new QToolButton(this);
    m_close->setObjectName("detachedClose");
    m_close->setAutoRaise(true);
    m_close->setFocusPolicy(Qt::NoFocus);
    m_close->setIcon(ChromeArtwork::icon(ChromeArtwork::kXmarkCircleFill, palette().color(QPalette::WindowText)));
    m_close->setIconSize(QSize(kCloseSize, kCloseSize));
    // 14 × 14: the 10-pixel icon with 2 pixels to spare each way.
    m_close->setFixedSize(kCloseSize + 4, kCloseSize + 4);
    m_close->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; }"));
    m_close->setAccessibleName(QString::fromUtf8(MenuBarStrings::kClose));
    // Stays hidden until the popover detaches.
    m_close->hide();
    connect(m_close, &QToolButton::clicked, this, &ContentView::closeRequested);

    m_insetAnimation = new QPropertyAnimation(this, "detachedInset", this);
    m_insetAnimation->setDuration(kInsetMs);
    m_insetAnimation->setEasingCurve(QEasingCurve::OutCubic);
    if (m_attached) {
        connect(m_attached, &MenuBarPopoverAttached::isDetachedChanged, this, [this](bool detached) {
            m_close->setVisible(detached);
            // Stopping first and starting from the current inset lets a reversal partway through
            // continue from where the margin stands now.
            m_insetAnimation->stop();
            m_insetAnimation->setStartValue(m_detachedInset);
            m_insetAnimation->setEndValue(detached ? detachedRoom : 0);
            m_insetAnimation->start();
        });
    }
    if (m_model)
        connect(m_model, &ContentViewModel::usersChanged, this, &ContentView::usersDidChange);
    // Runs once now to choose the first page.
    usersDidChange();
}

void ContentView::usersDidChange()
{
    const bool hasUsers = m_model && !m_model->users().isEmpty();
    // Pages are rebuilt only when the view switches between having accounts and having none; a
    // change that keeps the user list non-empty leaves the existing pages as they are.
    if (hasUsers && !m_accountPages) {
        delete m_noUser;
        m_noUser = nullptr;
        m_accountPages = new QWidget(m_column);
        auto* pages = new QVBoxLayout(m_accountPages);
        pages->setContentsMargins(0, 0, 0, 0);
        pages->setSpacing(5);
        m_picker = new MiniTovraUserPickerView(m_model, m_accountPages);
        m_selector = new MiniTovraSelectorRecentStarred(m_accountPages);
        // The kept selection is reapplied so that a rebuilt page opens on the same category.
        m_selector->setSelection(m_selection);
        m_list = new MiniTovraSelectedListView(m_model, m_selection, m_accountPages);
        pages->addWidget(m_picker);
        pages->addWidget(m_selector);
        pages->addWidget(m_list);
        connect(m_selector, &MiniTovraSelectorRecentStarred::selectionRequested, this, &ContentView::setSelection);
        // Index 0 puts the page above the footer.
        m_columnLayout->insertWidget(0, m_accountPages);
        m_accountPages->show();
    } else if (!hasUsers && !m_noUser) {
        delete m_accountPages;
        m_accountPages = nullptr;
        // The child widgets were deleted with their parent, so their pointers are cleared here to
        // avoid leaving them dangling.
        m_picker = nullptr;
        m_selector = nullptr;
        m_list = nullptr;
        m_noUser = new ContentViewNoUser(m_column);
        m_columnLayout->insertWidget(0, m_noUser);
        m_noUser->show();
    }
    // Raising after every change keeps the banners and the close button stacked above the column.
    m_errorView->raise();
    m_close->raise();
}

void ContentView::setSelection(int selection)
{
    m_selection = selection;
    // Pushed to the selector and the list only when they exist; with no accounts, the value is
    // kept here for the next time the pages are built.
    if (m_selector)
        m_selector->setSelection(selection);
    if (m_list)
        m_list->setSelection(selection);
}

void ContentView::setDetachedInset(int inset)
{
    m_detachedInset = inset;
    // Only the top margin grows, so a detached popover moves its content down by up to 10 pixels.
    m_outer->setContentsMargins(margin, margin + inset, margin, margin);
}

void ContentView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        // Left presses on the background are consumed and reported in global coordinates; other
        // buttons go to the default handler.
        emit backgroundPressed(event->globalPosition().toPoint());
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void ContentView::resizeEvent(QResizeEvent* event)
{
    // The base handler runs first, then the overlays are placed from the new size.
    QWidget::resizeEvent(event);
    placeOverlays();
}

void ContentView::placeOverlays()
{
    // The error view spans the full width and stops 12 + 30 = 42 pixels above the bottom, leaving
    // the footer uncovered; the height is clamped at 0 for tiny views.
    m_errorView->setGeometry(0, 0, width(), std::max(0, height() - margin - errorBottomMargin));
    // The banners stay within the column: 12 pixels in from the left, and 12 plus the current
    // inset from the top.
    m_errorView->setContentRect(QRect(margin, margin + m_detachedInset, contentWidth, m_errorView->height()));
    // For the 14-pixel button, left = 12 − 7 + 2 = 7, so its centre sits 2 pixels right of the
    // left margin line and it is 2 pixels from the top.
    m_close->move(margin - m_close->width() / 2 + 2, 2);
}

}  // namespace menubar

#pragma once
// The popover's root view: the no-account page or the account bar, category selector and
// list; the footer always; the banners over everything. 280 points wide with 12 around,
// and 10 more at the top while the popover is detached, where its close button sits. Made
// once by MenuBarPopover and kept, so the chosen category outlives closing.

#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <functional>

class QPropertyAnimation;
class QToolButton;
class QVBoxLayout;

namespace menubar {

class ContentViewModel;
class ContentViewErrorView;
class ContentViewNoUser;
class MenuBarPopoverAttached;
class MiniTovraGotoTovra;
class MiniTovraSelectedListView;
class MiniTovraSelectorRecentStarred;
class MiniTovraUserPickerView;

class ContentView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int detachedInset READ detachedInset WRITE setDetachedInset)

public:
    static constexpr int contentWidth = 280;
    static constexpr int margin = 12;
    static constexpr int detachedRoom = 10;
    // The error view leaves this much of the content's bottom (the footer) uncovered.
    static constexpr int errorBottomMargin = 30;

    ContentView(ContentViewModel* model, MenuBarPopoverAttached* menuBarPopoverAttached, int selection = 0,
                QWidget* parent = nullptr);

    int selection() const { return m_selection; }
    void setSelection(int selection);

    // The room above the content now, 0 to 10, animated between them.
    int detachedInset() const { return m_detachedInset; }
    void setDetachedInset(int inset);
    QPropertyAnimation* insetAnimation() const { return m_insetAnimation; }

    ContentViewNoUser* noUserPage() const { return m_noUser; }
    MiniTovraUserPickerView* picker() const { return m_picker; }
    MiniTovraSelectorRecentStarred* selector() const { return m_selector; }
    MiniTovraSelectedListView* list() const { return m_list; }
    MiniTovraGotoTovra* footer() const { return m_footer; }
    ContentViewErrorView* errorView() const { return m_errorView; }
    QToolButton* closeButton() const { return m_close; }
    // The column of pages, placed inside the margins.
    QWidget* column() const { return m_column; }

    // Opens one of the main application's addresses; the desktop's by default. Tests watch it.
    static void openURL(const QUrl& url);
    static std::function<void(const QUrl&)>& urlOpener();

signals:
    // A press on the background: the window may start a move.
    void backgroundPressed(QPoint globalPosition);
    void closeRequested();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void usersDidChange();
    void placeOverlays();

    QPointer<ContentViewModel> m_model;
    QPointer<MenuBarPopoverAttached> m_attached;
    int m_selection;
    int m_detachedInset = 0;
    QVBoxLayout* m_outer;
    QWidget* m_column;
    QVBoxLayout* m_columnLayout;
    ContentViewNoUser* m_noUser = nullptr;
    QWidget* m_accountPages = nullptr;
    MiniTovraUserPickerView* m_picker = nullptr;
    MiniTovraSelectorRecentStarred* m_selector = nullptr;
    MiniTovraSelectedListView* m_list = nullptr;
    MiniTovraGotoTovra* m_footer;
    ContentViewErrorView* m_errorView;
    QToolButton* m_close;
    QPropertyAnimation* m_insetAnimation;
};

}  // namespace menubar

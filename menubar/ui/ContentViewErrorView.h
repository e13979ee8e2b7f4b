#pragma once
// The popover's banners over its content: the orange one with Drive's last error message
// (with a Dismiss button when it stays until put away), and over it the red one while offline. While offline the whole view also takes every
// click, so nothing underneath can be used; the error banner alone never blocks.

#include <QColor>
#include <QPointer>
#include <QWidget>

class ErrorPageModel;
class QAbstractButton;
class QLabel;
class QPropertyAnimation;

namespace menubar {

class ContentViewErrorView : public QWidget {
    Q_OBJECT

public:
    // Vertical offsets of a banner from the content's top edge: shown, and out of sight.
    static constexpr int shownErrorOffset = -15;
    static constexpr int shownOfflineOffset = 0;
    static constexpr int hiddenOffset = -200;
    static inline const QColor errorColour{255, 149, 0};
    static inline const QColor offlineColour{255, 59, 48};

    explicit ContentViewErrorView(ErrorPageModel* errormodel, QWidget* parent = nullptr);

    // The content's frame inside this view; the banners span its width.
    void setContentRect(const QRect& content);

    QWidget* errorBanner() const { return m_errorBanner; }
    QLabel* errorText() const { return m_errorText; }
    // Shown on a banner that stays until the user puts it away.
    QAbstractButton* dismissButton() const { return m_dismissButton; }
    QWidget* offlineBanner() const { return m_offlineBanner; }
    bool isBlocking() const { return m_blocking; }

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    void modelDidChange();
    void place(QWidget* banner, QPropertyAnimation* slide, int offset, bool shown, bool animated);

    QPointer<ErrorPageModel> m_errormodel;
    QRect m_content;
    QWidget* m_errorBanner;
    QLabel* m_errorText;
    QAbstractButton* m_dismissButton;
    QWidget* m_offlineBanner;
    QPropertyAnimation* m_errorSlide;
    QPropertyAnimation* m_offlineSlide;
    bool m_errorShown = false;
    bool m_offlineShown = false;
    bool m_blocking = false;
};

}  // namespace menubar

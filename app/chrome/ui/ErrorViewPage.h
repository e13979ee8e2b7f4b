#pragma once
// The two banners that slide in from the top edge of a page: the orange one with the last
// Drive error (with a Dismiss button when it stays until put away), and over it the red one
// while the computer is offline. Under them, in place
// of a folder that could not be listed, a page that says why. While offline or while that
// page shows, the view also blocks the page underneath; the error banner alone never does.
// Lies over the folder page and the no-account page, on the page area's ErrorPageModel.

#include "app/chrome/ui/ErrorViewPageModalModifier.h"
#include "app/shared/ErrorPageModel.h"

#include <QColor>
#include <QPointer>

class QAbstractButton;
class QLabel;
class QPropertyAnimation;

class ErrorViewPage : public ErrorViewPageModalModifier {
    Q_OBJECT

public:
    // Vertical offsets of a banner: shown just under the top edge (its 30-point top padding
    // keeps the text in sight), hidden above it.
    static constexpr int shownOffset = -15;
    static constexpr int hiddenOffset = -200;
    static inline const QColor errorColour{255, 149, 0};
    static inline const QColor offlineColour{255, 59, 48};

    // Only the view over the folder page stands in for a folder; the one over the
    // no-account page shows the banners alone.
    explicit ErrorViewPage(ErrorPageModel* model, QWidget* parent = nullptr, bool overTheFolderPage = false);

    QWidget* errorBanner() const { return errorBanner_; }
    QLabel* errorText() const { return errorText_; }
    // Shown on a banner that stays until the user puts it away.
    QAbstractButton* dismissButton() const { return dismissButton_; }
    QWidget* offlineBanner() const { return offlineBanner_; }
    QLabel* offlineText() const { return offlineText_; }
    QWidget* folderErrorPage() const { return folderErrorPage_; }
    QLabel* folderErrorText() const { return folderErrorText_; }
    QLabel* folderWillLoadText() const { return folderWillLoadText_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void modelDidChange();
    void fit(QWidget* banner);
    void place(QWidget* banner, QPropertyAnimation* slide, bool shown, bool animated);

    QPointer<ErrorPageModel> model_;
    bool overTheFolderPage_;
    QWidget* folderErrorPage_;
    QLabel* folderErrorText_;
    QLabel* folderWillLoadText_;
    QWidget* errorBanner_;
    QLabel* errorText_;
    QAbstractButton* dismissButton_;
    QWidget* offlineBanner_;
    QLabel* offlineText_;
    QPropertyAnimation* errorSlide_;
    QPropertyAnimation* offlineSlide_;
    bool errorShown_ = false;
    bool offlineShown_ = false;
};

#pragma once
// The slide of an error or offline banner into or out of its view, shared by the main
// window's page and the popover. Main thread only.

class QAbstractButton;
class QObject;
class QPoint;
class QPropertyAnimation;
class QString;
class QWidget;

namespace BannerSlide {

// The "pos" animation of `banner`, owned by it.
QPropertyAnimation* make(QWidget* banner);

// Moves `banner` to `target` through `slide` (a "pos" animation of it), or at once when not
// `animated`. A banner slid out of sight is hidden at the end, so a long text never peeks
// below the edge. `context` owns the connection to the slide's end.
void slide(QWidget* banner, QPropertyAnimation* slide, QObject* context, const QPoint& target, bool shown,
           bool animated);

// A "Dismiss" button under the text of `banner` (a banner laid out in a column), hidden.
QAbstractButton* addDismissButton(QWidget* banner);
// Shows or hides the banner's Dismiss button. `view`, the banner's parent, lets the pointer
// through to the page underneath except, while it is offered, over the banner itself; a
// `blocking` view takes it everywhere.
void offerDismiss(QWidget* view, QWidget* banner, QAbstractButton* button, bool offered, bool blocking);

// Makes `banner` an alert to a screen reader.
void makeAlert(QWidget* banner);
// Names the alert `text` and has it read out; for a banner coming into sight or a new text.
void announce(QWidget* banner, const QString& text);

}  // namespace BannerSlide

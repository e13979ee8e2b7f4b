#pragma once
// What drag and drop needs from a view: its rows by index into the page model's sorted
// items, and its two kinds of drop feedback.

#include "datalayer/KQProviderItem.h"


class KQDataSource {
public:
    virtual ~KQDataSource() = default;

    // The row at `index`, or null outside the rows; valid until the view's rows change (a drag
    // of a thousand rows reads them without copying them).
    virtual const KQProviderItem* item(int index) const = 0;
    // True while the view marks the destination itself (drags of our own rows).
    virtual void setDestinationFeedbackActive(bool active) = 0;
    // The ring around the whole page: a drop goes into the current folder.
    virtual void setFocusRingVisible(bool visible) = 0;
};

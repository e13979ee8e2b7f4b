#pragma once
// Whether the popover has been dragged off its status item into a window of its own. Owned
// by MenuBarPopover, which writes it; the root view reads it to make room for the close
// button. Main thread only.

#include <QObject>

namespace menubar {

class MenuBarPopoverAttached : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    bool isDetached() const { return m_isDetached; }
    void setIsDetached(bool detached)
    {
        if (m_isDetached == detached)
            return;
        m_isDetached = detached;
        emit isDetachedChanged(detached);
    }

signals:
    void isDetachedChanged(bool detached);

private:
    bool m_isDetached = false;
};

}  // namespace menubar

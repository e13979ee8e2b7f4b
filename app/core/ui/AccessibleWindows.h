#pragma once
// What a screen reader finds at the program's root: every window, and a popup menu while it
// shows (Qt's own root leaves popups out, so a context menu could not be read), with the
// Settings window a dialog. Installed once, before the first window shows. Main thread only.

namespace AccessibleWindows {

void install();

}  // namespace AccessibleWindows

#pragma once
// Which window a browser sign-in is presented for: the active (key) window, else the first
// visible ordinary top-level window (the main one). Without either, a sign-in does not start.

class QWidget;

namespace KQPresentingWindow {

QWidget* presentingWindow();
// Makes the sign-in flow ask presentingWindow(). Idempotent.
void install();

}  // namespace KQPresentingWindow

#pragma once
// Tells the preview helper when a window of the main application gains or loses the focus,
// or closes, so its panel floats only while the program is in front and goes with the
// program's windows, the last main window included. Made by the first Quick Look and kept for
// the life of the process. Main thread only.

#include <QObject>
#include <QPointer>
#include <QString>

class QWindow;

class KQQuickLookServiceHelperMonitoring : public QObject {
    Q_OBJECT

public:
    static KQQuickLookServiceHelperMonitoring& shared();
    // Whether the shared instance exists yet.
    static bool exists();

    // Posts the notification when the helper runs; otherwise nothing.
    static void postIfQuickLookRunning(const QString& name);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    KQQuickLookServiceHelperMonitoring();
    void focusWindowChanged(QWindow* focus);

    QPointer<QWindow> m_focus;
};

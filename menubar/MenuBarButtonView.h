#pragma once
// The status item's picture: the program's icon, faded under a moving blue bar while a
// transfer runs, with a red triangle while offline and an orange one, drawn above it, for a
// while after a Drive error. Drawn afresh (22 and 44 pixels) on every change of its two
// models and every frame of the bar; the bar's timer runs only while the bar shows. Made by
// the program's delegate for the tray. Main thread, with a QGuiApplication.

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QObject>
#include <QPointer>

class ErrorPageModel;
class QTimer;

namespace platform {
class SystemTrayColors;
}

namespace menubar {

class ProgressViewModel;

class MenuBarButtonView : public QObject {
    Q_OBJECT

public:
    // The picture's side in points.
    static constexpr int pointSize = 22;
    // Frames of one sweep of the bar.
    static constexpr int frameCount = 24;

    MenuBarButtonView(ProgressViewModel* progressViewModel, ErrorPageModel* errormodel, QObject* parent = nullptr);

    // Milliseconds between frames of the bar; 50.
    int frameIntervalMs = 50;

    // The current picture at 22 and 44 pixels.
    QIcon icon() const { return m_icon; }
    // The current picture drawn `pixels` wide and high.
    QImage image(int pixels) const;
    bool isAnimating() const;
    int frame() const { return m_frame; }

    // The tint of the program's picture: the colour the tray asks of its icons, else the text
    // colour of the desktop's palette; drawn again when either changes. Set here, it holds
    // until the next such change.
    void setIconColor(const QColor& color);
    QColor iconColor() const { return m_iconColor; }

signals:
    void iconChanged(const QIcon& icon);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QColor panelColor() const;
    void update();
    void advanceFrame();

    QPointer<ProgressViewModel> m_progressViewModel;
    QPointer<ErrorPageModel> m_errormodel;
    QTimer* m_frameTimer = nullptr;
    platform::SystemTrayColors* m_trayColors = nullptr;
    QColor m_iconColor;
    QIcon m_icon;
    int m_frame = 0;
};

}  // namespace menubar

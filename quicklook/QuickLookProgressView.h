#pragma once
// The preview's loading spinner: turns from "WebviewDidStartLoading" until
// "WebviewDidEndLoading", over the page area, letting the pointer through. Main thread only.

#include <QTimer>
#include <QWidget>

class QuickLookProgressView : public QWidget {
    Q_OBJECT

public:
    explicit QuickLookProgressView(QWidget* parent = nullptr);

    bool isShown() const { return m_isShown; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void setShown(bool shown);

    bool m_isShown = false;
    int m_angle = 0;
    QTimer m_turn;
};

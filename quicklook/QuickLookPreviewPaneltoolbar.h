#pragma once
// The panel's top row: a close button (also Escape), the file's name as plain text, and
// "Open with <browser>". The panel has no frame, so dragging the row moves the window.
// Main thread only.

#include <QPoint>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QLPreviewButton;
class QToolButton;

class QuickLookPreviewPaneltoolbar : public QWidget {
    Q_OBJECT

public:
    static constexpr int kHeight = 24;

    explicit QuickLookPreviewPaneltoolbar(QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const;
    void setBrowserName(const QString& browserName);
    QString openButtonText() const;

    QToolButton* closeButton() const { return m_close; }
    QLPreviewButton* openButton() const { return m_open; }

    // An absent action makes its button do nothing.
    std::function<void()> actionClose;
    std::function<void()> actionOpenInBrowser;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QToolButton* m_close = nullptr;
    QLabel* m_title = nullptr;
    QLPreviewButton* m_open = nullptr;
    std::optional<QPoint> m_dragOffset;
};

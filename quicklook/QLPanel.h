#pragma once
// The preview panel's window: frameless, floating above the program's windows, shown without
// taking the focus so the main window stays active while the user moves through files. It
// never reports itself active. Tells its controller when it is about to close.

#include <QWidget>

#include <functional>

class QLabel;

class QLPanel : public QWidget {
    Q_OBJECT

public:
    explicit QLPanel(QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const;
    // Always false: the panel is never the key window.
    bool isKeyWindow() const { return false; }

    std::function<void()> willClose;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QLabel* m_title = nullptr;
};

#pragma once
// The preview panel's window: frameless, floating above the program's windows, shown without
// taking the focus so the main window stays active while the user moves through files. It
// never reports itself active. Takes the size of its content view. Tells its controller when
// it is about to close.

#include <QPointer>
#include <QWidget>

#include <functional>

class QLPanel : public QWidget {
    Q_OBJECT

public:
    explicit QLPanel(QWidget* parent = nullptr);

    // Replaces (and deletes) the former content; null detaches it.
    void setContentView(QWidget* content);
    QWidget* contentView() const { return m_content; }
    void setTitle(const QString& title);
    QString title() const;
    // Always false: the panel is never the key window.
    bool isKeyWindow() const { return false; }

    std::function<void()> willClose;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QPointer<QWidget> m_content;
};

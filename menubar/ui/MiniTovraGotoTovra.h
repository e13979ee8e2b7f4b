#pragma once
// The popover's footer: "Open Drive Tovra..." across the whole row, bringing the main
// application forward (started when it does not run).

#include <QPushButton>

namespace menubar {

class MiniTovraGotoTovra : public QPushButton {
    Q_OBJECT

public:
    explicit MiniTovraGotoTovra(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    QSize sizeHint() const override;
};

}  // namespace menubar

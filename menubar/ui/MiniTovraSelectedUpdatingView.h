#pragma once
// The list's placeholder while its category loads: a busy indicator labelled "Updating".

#include <QWidget>

namespace menubar {

class MiniTovraSelectedUpdatingView : public QWidget {
    Q_OBJECT

public:
    static constexpr int placeholderHeight = 70;
    explicit MiniTovraSelectedUpdatingView(QWidget* parent = nullptr);
};

}  // namespace menubar

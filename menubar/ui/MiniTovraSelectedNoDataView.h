#pragma once
// The list's placeholder when its category holds nothing: "No Items".

#include <QWidget>

namespace menubar {

class MiniTovraSelectedNoDataView : public QWidget {
    Q_OBJECT

public:
    static constexpr int placeholderHeight = 70;
    explicit MiniTovraSelectedNoDataView(QWidget* parent = nullptr);
};

}  // namespace menubar

#pragma once
// The account bar's reload button: stores the selection again and reloads the Recent,
// Starred and Shared lists; the search results stay.

#include <QToolButton>

namespace menubar {

class ContentViewModel;

class MiniTovraUserPickerReloadButton : public QToolButton {
    Q_OBJECT

public:
    explicit MiniTovraUserPickerReloadButton(ContentViewModel* model, QWidget* parent = nullptr);
};

}  // namespace menubar

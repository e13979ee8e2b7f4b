#pragma once
// The account bar: the selected account's e-mail as a pull-down of the signed-in accounts,
// the reload button and the new-document "+". E-mails are plain text on one line, elided
// to the room the bar has.

#include <QPointer>
#include <QToolButton>
#include <QWidget>

class QMenu;

namespace menubar {

class ContentViewModel;
class MiniTovraUserPickerReloadButton;
class MiniTovraUserPickerAddButton;

class MiniTovraUserPickerView : public QWidget {
    Q_OBJECT

public:
    explicit MiniTovraUserPickerView(ContentViewModel* model, QWidget* parent = nullptr);

    QToolButton* picker() const { return m_picker; }
    QMenu* menu() const { return m_menu; }
    // The pull-down's whole label before eliding: the selected e-mail, or one space.
    const QString& label() const { return m_label; }
    MiniTovraUserPickerReloadButton* reloadButton() const { return m_reload; }
    MiniTovraUserPickerAddButton* addButton() const { return m_add; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void modelDidChange();
    void showLabel();

    QPointer<ContentViewModel> m_model;
    QToolButton* m_picker;
    QMenu* m_menu;
    QString m_label;
    MiniTovraUserPickerReloadButton* m_reload;
    MiniTovraUserPickerAddButton* m_add;
};

}  // namespace menubar

#pragma once
// The row of icon buttons at the foot of the inspector. In the Trash: "Put Back" and a red
// "Delete", always enabled. Elsewhere: download, an export menu, duplicate, and move to the
// Trash ("Remove" in Shared With Me), each enabled by the quick-action model. Rebuilt on every
// change notice of that model, reading the current folder anew each time. Main thread only.

#include <QAbstractButton>
#include <QIcon>
#include <QPointer>
#include <QToolButton>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QuickActionsModel;

// Shows its content at full opacity and takes clicks when enabled, at half its own opacity
// and deaf to clicks when not.
namespace QuickActionsEnabledModifier {
void apply(QWidget* button, bool isEnabled, double opacity);
}

// A symbol 18 points high over a small centred label that wraps, in a 60-point column.
class FileDetailPageQuickActionsSectionButton : public QAbstractButton {
    Q_OBJECT

public:
    FileDetailPageQuickActionsSectionButton(const QString& imagename, const QString& label,
                                            std::function<void()> action, QWidget* parent = nullptr);

    const QString& imagename() const { return imagename_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString imagename_;
    QIcon symbol_;  // looked up on the first paint, again after a style or theme change
};

// The same in red, drawn a little stronger.
class FileDetailPageQuickActionsSectionButtonDelete : public FileDetailPageQuickActionsSectionButton {
    Q_OBJECT

public:
    FileDetailPageQuickActionsSectionButtonDelete(const QString& imagename, const QString& label,
                                                  std::function<void()> action, QWidget* parent = nullptr);
};

// The same look, opening a menu of the selection's export formats on press.
class FileDetailPageQuickActionsSectionMenuButton : public QToolButton {
    Q_OBJECT

public:
    FileDetailPageQuickActionsSectionMenuButton(const QString& imagename, const QString& label,
                                                QuickActionsModel* model, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    // Replaces the menu's entries with the model's export formats.
    void setMenuItems(QuickActionsModel* model);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString imagename_;
    QIcon symbol_;  // looked up on the first paint, again after a style or theme change
};

class FileDetailPageQuickActionsSection : public QWidget {
    Q_OBJECT

public:
    explicit FileDetailPageQuickActionsSection(QuickActionsModel* model, QWidget* parent = nullptr);

    // The row's buttons, left to right.
    QList<QAbstractButton*> buttons() const;
    // Builds the row anew from the model and the current folder.
    void rebuild();

private:
    enum class Form { none, trash, sharedWithMe, other };

    QPointer<QuickActionsModel> model_;
    QHBoxLayout* row_;
    Form form_ = Form::none;
};

#pragma once
// One file of a popover list: its document icon and name on a rounded, lightly tinted
// button that opens the file in the browser. The trailing 32 points belong to the row's
// actions button: clicks there never open the file, and the name is elided short of them.

#include "datalayer/KQProviderItem.h"

#include <QAbstractButton>
#include <QPointer>

namespace menubar {

class ContentViewModel;
class MiniTovraRowViewActionButton;

class MiniTovraRowView : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int actionsSlot = 32;
    static constexpr int iconSlot = 24;
    static constexpr int iconHeight = 32;
    static constexpr int leading = 6;

    MiniTovraRowView(ContentViewModel* model, KQProviderItem item, QWidget* parent = nullptr);

    const KQProviderItem& item() const { return m_item; }
    // The name as drawn at the row's current width.
    QString shownName() const;
    // Where the name is drawn.
    QRect nameRect() const;
    // The row's tint now: by appearance and press.
    QColor tint() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    MiniTovraRowViewActionButton* actionButton() const { return m_actionButton; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<ContentViewModel> m_model;
    KQProviderItem m_item;
    MiniTovraRowViewActionButton* m_actionButton = nullptr;
};

}  // namespace menubar

#pragma once
// One file of the widget: its icon and name on a rounded row, white (white at 8 % when the
// inherited scheme is dark), at most `height` high. The whole row is a link to the file on
// the Drive web root: a click, or Space or Enter once focused with Tab, opens it in the
// browser chosen in the settings.

#include "datalayer/KQProviderItem.h"

#include <QAbstractButton>
#include <QUrl>

class GDocsTovraMediumItemView : public QAbstractButton {
public:
    GDocsTovraMediumItemView(KQProviderItem item, int height, QWidget* parent = nullptr);

    const KQProviderItem item;
    const int rowHeight;  // the most the row grows to

    // Where the row leads: the file's open address; empty when none can be formed.
    static QUrl address(const KQProviderItem& item);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void open() const;

    QWidget* m_iconCell = nullptr;
};

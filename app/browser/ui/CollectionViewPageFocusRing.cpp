/*
 * Shows the drag-target ring over the folder page. The model's change notice shows or hides it and
 * raises it above its siblings when shown; paintEvent strokes the border.
 */
#include "app/browser/ui/CollectionViewPageFocusRing.h"

#include "app/browser/CollectionViewPageModel.h"

#include <QPainter>

CollectionViewPageFocusRing::CollectionViewPageFocusRing(CollectionViewPageModel* pageModel, QWidget* parent)
    : QWidget(parent), m_pageModel(pageModel)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    if (m_pageModel)
        connect(m_pageModel, &platform::ObservableModel::changed, this, &CollectionViewPageFocusRing::modelDidChange);
    // Runs once so the first visibility matches the model; with no model the ring stays hidden.
    modelDidChange();
}

void CollectionViewPageFocusRing::modelDidChange()
{
    const bool visible = m_pageModel && m_pageModel->isFocusRingVisible;
    setVisible(visible);
    if (visible)
        raise();
}

void CollectionViewPageFocusRing::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QColor colour = palette().color(QPalette::Highlight);
    colour.setAlphaF(0.5f);
    // Inside the border: the pen's middle runs half a line in.
    QPen pen(colour, kLineWidth);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    // With the 3-pixel pen, half is 1.5, so the stroke covers from 0 to 3 pixels in from each
    // edge.
    const qreal half = kLineWidth / 2.0;
    painter.drawRect(QRectF(rect()).adjusted(half, half, -half, -half));
}

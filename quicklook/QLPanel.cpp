#include "quicklook/QLPanel.h"

#include "quicklook/VisualEffectView.h"

#include <QCloseEvent>
#include <QVBoxLayout>

QLPanel::QLPanel(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint)
{
    // Shown without taking the focus; a click in it may, so Escape reaches it.
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Decided before the native window exists: only a compositor can blend it.
    if (VisualEffectView::isCompositing())
        setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void QLPanel::setContentView(QWidget* content)
{
    delete m_content;
    m_content = content;
    if (content)
        layout()->addWidget(content);
    adjustSize();
}

void QLPanel::setTitle(const QString& title)
{
    setWindowTitle(title);
    setAccessibleName(title);
}

QString QLPanel::title() const
{
    return windowTitle();
}

void QLPanel::closeEvent(QCloseEvent* event)
{
    if (willClose)
        willClose();
    QWidget::closeEvent(event);
}

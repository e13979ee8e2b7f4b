#include "app/core/ui/DownloadProgessViewContainer.h"

#include "app/chrome/ToolbarModel.h"
#include "app/core/ui/DownloadProgessView.h"

#include <QHBoxLayout>

DownloadProgessViewContainer::DownloadProgessViewContainer(ToolbarModel* model,
                                                           DownloadProgessViewModel* progressModel, QWidget* parent)
    : QWidget(parent), m_model(model), m_view(new DownloadProgessView(progressModel, this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_view);
    // The indicator's own room after its trailing edge.
    layout->addSpacing(kWidth - DownloadProgessView::kWidth);
    // Keeps its size while empty, so the toolbar does not move when a transfer starts.
    setFixedSize(kWidth, m_view->sizeHint().height());

    connect(m_model, &ToolbarModel::changed, this, &DownloadProgessViewContainer::showVisibility);
    showVisibility();
}

void DownloadProgessViewContainer::showVisibility()
{
    m_view->setVisible(m_model->isDownloadProgressVisisble);
}

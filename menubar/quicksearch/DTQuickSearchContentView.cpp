/*
 * Builds the panel's content: a backdrop lowered beneath a column holding the search row, a
 * divider and the result list, and keeps their visibility and fixed size in step with the model.
 * The constructor connects the model's changed signal to modelDidChange and calls it once, so the
 * first layout already matches the model. resizeEvent then stretches the backdrop over whatever
 * size that sets.
 */
#include "menubar/quicksearch/DTQuickSearchContentView.h"

#include "menubar/quicksearch/DTQuickSearchContentViewModel.h"
#include "menubar/quicksearch/DTQuickSearchContentViewResultsView.h"
#include "menubar/quicksearch/DTQuickSearchContentViewSearchView.h"
#include "menubar/quicksearch/VisualEffectBackground.h"

#include <QFrame>
#include <QVBoxLayout>

#include <cmath>

DTQuickSearchContentView::DTQuickSearchContentView(DTQuickSearchContentViewModel& model, QWidget* parent)
    : QWidget(parent), m_model(model)
{
    m_background = new VisualEffectBackground(this);
    // Lowered so the laid-out children paint over it. It is not in the layout, so resizeEvent has
    // to size it.
    m_background->lower();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_searchView = new DTQuickSearchContentViewSearchView(model, this);
    layout->addWidget(m_searchView);
    m_divider = new QFrame(this);
    m_divider->setFrameShape(QFrame::HLine);
    m_divider->setFrameShadow(QFrame::Plain);
    m_divider->setFixedHeight(1);
    QPalette dividerColors = m_divider->palette();
    QColor line = dividerColors.color(QPalette::WindowText);
    // The divider uses the palette's text colour at 15% opacity, so it follows light and dark
    // palettes.
    line.setAlphaF(0.15f);
    dividerColors.setColor(QPalette::WindowText, line);
    m_divider->setPalette(dividerColors);
    layout->addWidget(m_divider);
    m_resultsView = new DTQuickSearchContentViewResultsView(model, this);
    layout->addWidget(m_resultsView, 1);
    layout->addStretch(0);

    connect(&m_model, &DTQuickSearchContentViewModel::changed, this, &DTQuickSearchContentView::modelDidChange);
    modelDidChange();
}

void DTQuickSearchContentView::modelDidChange()
{
    const bool shown = m_model.isResultShown();
    m_divider->setVisible(shown);
    m_resultsView->setVisible(shown);
    // The search row is taller than the model's 28 without results: it is never clipped.
    const int height = std::max<int>(DTQuickSearchContentViewSearchView::rowHeight, int(std::lround(m_model.windowHeight())));
    // Resizes only when the size really changes, so repeated model notifications do not re-fix the
    // same size.
    if (size() != QSize(panelWidth, height)) setFixedSize(panelWidth, height);
}

void DTQuickSearchContentView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Keeps the backdrop covering the whole content at every fixed size that modelDidChange sets.
    m_background->setGeometry(rect());
}

/*
 * Builds the search row as a horizontal layout of the glass icon, the text field and the spinner
 * slot, each centred vertically. Only the field stretches, so it takes whatever width is left. The
 * model goes to the field and the spinner, and both pointers are kept for the header's accessors.
 */
#include "menubar/quicksearch/DTQuickSearchContentViewSearchView.h"

#include "menubar/quicksearch/DTQuickSearchContentViewSearchTextField.h"
#include "menubar/quicksearch/DTQuickSearchContentViewSearchViewAppIcon.h"
#include "menubar/quicksearch/DTQuickSearchContentViewSearchViewGlassIcon.h"
#include "menubar/quicksearch/QuickSearchStrings.h"

#include <QHBoxLayout>

DTQuickSearchContentViewSearchView::DTQuickSearchContentViewSearchView(DTQuickSearchContentViewModel& model,
                                                                       QWidget* parent)
    : QWidget(parent)
{
    setAccessibleName(QuickSearchStrings::searchContainer);
    // The row height is 12 + 28 + 12 = 52 pixels.
    setFixedHeight(rowHeight);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(4);
    layout->addWidget(new DTQuickSearchContentViewSearchViewGlassIcon(this), 0, Qt::AlignVCenter);
    m_field = new DTQuickSearchContentViewSearchTextField(model, this);
    m_field->setFixedHeight(slot);
    layout->addWidget(m_field, 1, Qt::AlignVCenter);
    m_appIcon = new DTQuickSearchContentViewSearchViewAppIcon(model, this);
    layout->addWidget(m_appIcon, 0, Qt::AlignVCenter);
}

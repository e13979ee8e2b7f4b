/*
 * A fixed-width layer that is modal while the model reports no network connection and see-through
 * otherwise. The state is applied once at construction, then on each change notice.
 */
#include "app/chrome/ui/ErrorViewPageDetail.h"

#include "app/shared/ErrorPageModel.h"

ErrorViewPageDetail::ErrorViewPageDetail(ErrorPageModel* model, QWidget* parent)
    : ErrorViewPageModalModifier(parent), model_(model)
{
    setFixedWidth(panelWidth);
    if (model_)
        connect(model_, &platform::ObservableModel::changed, this, &ErrorViewPageDetail::modelDidChange);
    modelDidChange();
}

void ErrorViewPageDetail::modelDidChange()
{
    // Without a model the layer keeps its last state, which is see-through from the start.
    if (model_)
        setIsModal(model_->showingNoNetworkConnection);
}

#pragma once
// The offline wall over the inspector: an empty view 350 points wide that blocks the
// inspector underneath while the computer is offline, on the page area's ErrorPageModel.

#include "app/chrome/ui/ErrorViewPageModalModifier.h"
#include "app/shared/ErrorPageModel.h"

#include <QPointer>


class ErrorViewPageDetail : public ErrorViewPageModalModifier {
    Q_OBJECT

public:
    static constexpr int panelWidth = 350;

    explicit ErrorViewPageDetail(ErrorPageModel* model, QWidget* parent = nullptr);

private:
    void modelDidChange();

    QPointer<ErrorPageModel> model_;
};

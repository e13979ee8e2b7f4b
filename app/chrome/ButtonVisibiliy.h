#pragma once
// The fold state of one foldable toolbar button (true: folded into the overflow menu), or
// for the chevron whether it shows. Owned by ToolbarWindowWidthModel; the toolbar views hold
// these objects directly. Main thread only.

#include "platform/ObservableModel.h"

class ButtonVisibiliy : public platform::ObservableModel {
    Q_OBJECT

public:
    explicit ButtonVisibiliy(QObject* parent = nullptr) : platform::ObservableModel(parent) {}

    bool isVisible() const { return m_isVisible; }
    // Stores at once; announces one main-thread turn later, only on a real change.
    void setIsVisible(bool value);

private:
    bool m_isVisible = true;
};

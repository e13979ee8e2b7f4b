#pragma once
// Base of the window's observable models. A writer changes the fields, then announces the
// change once: at once with notifyChanged(), or one main-thread turn later with
// notifyChangedLater(), which does nothing once the model is gone. Views connect to
// changed() and read the fields again. Main thread only.

#include <QObject>

namespace platform {

class ObservableModel : public QObject {
    Q_OBJECT

public:
    explicit ObservableModel(QObject* parent = nullptr) : QObject(parent) {}

    void notifyChanged() { emit changed(); }
    void notifyChangedLater();

signals:
    void changed();
};

}  // namespace platform

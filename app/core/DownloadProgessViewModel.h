#pragma once
// The overall progress of the window's uploads and downloads, shown as the toolbar's bar:
// every registered transfer is one unit of `progress`. Owned by GeneralModel. Main thread;
// progress reports from transfer threads are handed to it.

#include "platform/ObservableModel.h"

#include <memory>

namespace platform {
class Progress;
}

class DownloadProgessViewModel : public platform::ObservableModel {
    Q_OBJECT

public:
    explicit DownloadProgessViewModel(QObject* parent = nullptr);
    ~DownloadProgessViewModel() override;

    std::shared_ptr<platform::Progress> progress() const { return m_progress; }
    // The bar's value, 0 to 1.
    double progressvalue() const { return m_progressvalue; }

    // Shows the indicator; a transfer's progress becomes one unit of the overall one.
    void registerProgress(std::shared_ptr<platform::Progress> transfer);
    void reset();
    // The indicator's button: cancels every registered transfer and the selected account's queues.
    void cancel();

private:
    void setProgressvalue(double value);
    void progressDidChange(const std::shared_ptr<platform::Progress>& observed);

    std::shared_ptr<platform::Progress> m_progress;
    double m_progressvalue = 0;
    QMetaObject::Connection m_observation;
};

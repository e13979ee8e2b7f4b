#pragma once
// The overall progress of the window's uploads and downloads, shown as the toolbar's bar:
// every registered transfer is one unit of `progress`. The indicator shows while a registered
// transfer still runs; a cancelled one drops out without taking the others with it. Owned by
// GeneralModel. Main thread; progress reports from transfer threads are handed to it.

#include "platform/ObservableModel.h"

#include <memory>

class TransferProgressTracker;
namespace platform {
class Progress;
}

class DownloadProgessViewModel : public platform::ObservableModel {
    Q_OBJECT

public:
    explicit DownloadProgessViewModel(QObject* parent = nullptr);
    ~DownloadProgessViewModel() override;

    // The parent of the transfers registered since the last reset.
    std::shared_ptr<platform::Progress> progress() const;
    // The bar's value, 0 to 1.
    double progressvalue() const { return m_progressvalue; }
    // Transfers still counted (running, or finished and waiting for the rest).
    int transferCount() const;
    // One of them waits for Drive to answer again before it goes on.
    bool isWaiting() const;

    // Shows the indicator; a transfer's progress becomes one unit of the overall one. Without
    // a progress nothing shows. Callable from any thread.
    void registerTransfer(std::shared_ptr<platform::Progress> transfer);
    void reset();
    // After the data layer reported a cancelled transfer: drops the cancelled ones and hides
    // only when none is left running.
    void recheck();
    // The indicator's button: cancels every registered transfer and the selected account's queues.
    void cancel();

private:
    void setProgressvalue(double value);

    TransferProgressTracker* m_tracker = nullptr;
    double m_progressvalue = 0;
};

#pragma once
// The menu-bar program's transfer progress: every download or export started from the
// popover is one unit of `progress`; the status item's bar shows while one still runs.
// Owned by the menu-bar GeneralModel, which passes the visibility on to ProgressViewModel.
// Main thread; transfers may report from any thread.

#include <QObject>
#include <memory>

class TransferProgressTracker;

namespace platform {
class Progress;
}

namespace menubar {

class DownloadProgessViewModel : public QObject {
    Q_OBJECT

public:
    explicit DownloadProgessViewModel(QObject* parent = nullptr);
    ~DownloadProgessViewModel() override;

    // The parent of the registered transfers.
    std::shared_ptr<platform::Progress> progress() const;
    // The transfers' completed fraction, 0 to 1; no view of this program shows it.
    double progressvalue() const;
    bool isTransferring() const;

    // Without a progress nothing was started and nothing shows.
    void registerTransfer(std::shared_ptr<platform::Progress> transfer);
    // A transfer was cancelled: it drops out, the others keep the bar.
    void transferWasCancelled();
    // Forgets every transfer and starts a new parent.
    void reset();

signals:
    void progressvalueChanged();
    // On the main thread, only when it changes.
    void transferringChanged(bool transferring);

private:
    TransferProgressTracker* m_tracker = nullptr;
};

}  // namespace menubar

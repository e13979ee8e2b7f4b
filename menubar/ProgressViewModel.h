#pragma once
// Whether the status item shows its transfer bar. Owned by the menu-bar GeneralModel, read by
// MenuBarButtonView. The field is written on the main thread only; the setter may be called
// from any thread.

#include <QObject>

namespace menubar {

class ProgressViewModel : public QObject {
    Q_OBJECT

public:
    explicit ProgressViewModel(QObject* parent = nullptr);

    bool isDownloadProgressVisisble() const { return m_isDownloadProgressVisisble; }

    // Stores the value one main-thread turn later; the same value again announces nothing.
    void setDownloadProgressVisible(bool visible);

signals:
    void isDownloadProgressVisisbleChanged();

private:
    bool m_isDownloadProgressVisisble = false;
};

}  // namespace menubar

#pragma once
// The panel that picks what to upload: files and folders together, several at once, no new
// folders, "Select" to confirm. The desktop's own dialogs take either files or one folder,
// so this is Qt's dialog, and Select takes every entry selected in its list as it stands.
// Modal. Main thread only.

#include <QFileDialog>
#include <QList>
#include <QUrl>

#include <optional>

class QPushButton;

class UploadPanel : public QFileDialog {
    Q_OBJECT

public:
    static constexpr const char* kPrompt = "Select";

    explicit UploadPanel(QWidget* parent = nullptr);

    QPushButton* selectButton() const { return m_select; }
    // What Select took, local files and folders.
    QList<QUrl> chosenUrls() const { return m_chosen; }

    // Runs the panel; the chosen addresses, or nothing when cancelled.
    static std::optional<QList<QUrl>> choose(QWidget* parent = nullptr);

public slots:
    void accept() override;

private:
    QPushButton* m_select = nullptr;
    QList<QUrl> m_chosen;
};

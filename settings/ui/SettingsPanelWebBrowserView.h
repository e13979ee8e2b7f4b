#pragma once
// The pull-down of the settings pane that chooses the browser for Drive files and Google
// documents: every installed application that opens web addresses, with its icon and name.
// The list is read once, when the picker is made; the choice is read from the shared suite
// each time the picker comes on screen (the desktop's default shown when none is stored) and
// stored there only when the user picks one. Desktop entries are only read: their names are
// plain text and their icons images; nothing they name is run.

#include <QStringList>
#include <QToolButton>
#include <optional>

class SettingsPanelWebBrowserView : public QToolButton {
    Q_OBJECT

public:
    static constexpr int kIconSize = 16;

    explicit SettingsPanelWebBrowserView(QWidget* parent = nullptr);

    QStringList identifiers() const { return identifiers_; }
    std::optional<QString> selection() const { return selection_; }
    // The user's pick: shown, and stored when it differs from the stored one.
    void setSelection(const std::optional<QString>& selection);

    // The application's name and its 16-pixel icon; "Unknown" and an empty image for an
    // absent or uninstalled id.
    static QString applicationName(const std::optional<QString>& identifier);
    static QPixmap applicationIcon(const QString& identifier);

    QSize minimumSizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showSelection();

    QStringList identifiers_;
    std::optional<QString> selection_;
};

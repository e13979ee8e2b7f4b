#pragma once
// The name of a new folder typed before its editor can open: New Folder selects the folder a
// moment after the command, and keys typed meanwhile would reach the view (and be lost). From
// start() until the folder is selected, the keys of the view's window that type a name are
// held; finish() opens the editor and hands them to it, as if typed there. Owned by the
// coordinator of one view. Main thread only.

#include "datalayer/KQProviderItem.h"

#include <QObject>
#include <QSet>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <optional>
#include <vector>

class QKeyEvent;
class QWidget;

class PendingNameEdit : public QObject {
    Q_OBJECT

public:
    // Keys held longer than this are dropped: the folder was never selected.
    static constexpr int holdMs = 3000;

    explicit PendingNameEdit(QObject* parent = nullptr);
    ~PendingNameEdit() override;

    // Holds the keys of `view`'s window from now on, for the item `identifier`.
    void start(QWidget* view, const QString& identifier);
    const std::optional<QString>& identifier() const { return m_identifier; }
    // The view's selection changed to `items`: anything but the folder alone, or a view not
    // shown, ends holding. Whether the folder is what is selected.
    bool selectionChanged(const QSet<KQProviderItem>& items, bool shown);
    // Whether `selected` is the folder alone.
    bool isSelected(const QSet<KQProviderItem>& selected) const;
    // The item is selected: with keys held, `openEditor` opens its name editor, which takes the
    // focus, and the keys go to it. Without keys nothing opens.
    void finish(const std::function<bool()>& openEditor);
    // Ends holding; held keys are dropped.
    void cancel();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Key {
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
    };
    static bool typesName(const QKeyEvent& event);

    QPointer<QWidget> m_window;
    std::optional<QString> m_identifier;
    std::vector<Key> m_keys;
    QTimer m_expiry;
};

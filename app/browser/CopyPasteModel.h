#pragma once
// The window-wide availability of Copy, Paste and the Edit menu's Move. Each flag announces
// one main-thread turn after it really changed, never for a store of the same value. One
// instance, owned by the page model. Main thread only.

#include "platform/ObservableModel.h"

#include <functional>

class CopyPasteModel : public platform::ObservableModel {
    Q_OBJECT

public:
    explicit CopyPasteModel(QObject* parent = nullptr) : platform::ObservableModel(parent) {}

    bool isPasteEnabled() const { return m_isPasteEnabled; }
    bool isMoveEnabled() const { return m_isMoveEnabled; }
    bool isCopyEnabled() const { return m_isCopyEnabled; }
    void setIsPasteEnabled(bool enabled) { store(m_isPasteEnabled, enabled); }
    void setIsMoveEnabled(bool enabled) { store(m_isMoveEnabled, enabled); }
    void setIsCopyEnabled(bool enabled) { store(m_isCopyEnabled, enabled); }

    // What the application model answers about the window: whether items may be pasted into
    // the shown folder (an account with a filled buffer, not the Trash, "Shared With Me" nor
    // search results), and whether they came from another folder than this one.
    struct Conditions {
        std::function<bool()> canPasteHere;
        std::function<bool()> isSourceDifferent;
    };
    void setConditions(Conditions conditions) { m_conditions = std::move(conditions); }

    // Recompute Paste and Move; without conditions neither is offered.
    void updatePasteEnabled() { setIsPasteEnabled(canPasteHere()); }
    void updateMoveEnabled()
    {
        setIsMoveEnabled(canPasteHere() && m_conditions.isSourceDifferent && m_conditions.isSourceDifferent());
    }

private:
    bool canPasteHere() const { return m_conditions.canPasteHere && m_conditions.canPasteHere(); }
    void store(bool& field, bool value)
    {
        if (field == value)
            return;
        field = value;
        notifyChangedLater();
    }

    bool m_isPasteEnabled = false;
    bool m_isMoveEnabled = false;
    bool m_isCopyEnabled = false;
    Conditions m_conditions;
};

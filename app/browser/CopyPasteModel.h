#pragma once
// The window-wide availability of Copy, Paste and the Edit menu's Move. Each flag announces
// one main-thread turn after it really changed, never for a store of the same value. One
// instance, owned by the page model. Main thread only.

#include "platform/ObservableModel.h"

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

    // Recompute Paste and Move from the account's copy buffer; until that buffer is read
    // here both stay as they are.
    void updatePasteEnabled() {}
    void updateMoveEnabled() {}

private:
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
};

#pragma once
// Owner of the quick-search panel and its model. The host sets the search, validate and
// termination functions before the first show(); that show() hands them to the model, and
// later changes never reach the panel. shared() is the process's one instance, never
// destroyed; tests make their own. Main thread only.

#include "menubar/quicksearch/DTQuickSearchContentViewModel.h"

#include <QPointer>

#include <memory>

class DTQWindow;

class DTQuickSearchWindowManager {
public:
    static DTQuickSearchWindowManager& shared();

    DTQuickSearchWindowManager();
    ~DTQuickSearchWindowManager();
    DTQuickSearchWindowManager(const DTQuickSearchWindowManager&) = delete;
    DTQuickSearchWindowManager& operator=(const DTQuickSearchWindowManager&) = delete;

    DTQuickSearchContentViewModel& model() const { return *m_model; }
    // Absent until the first show(); then the same panel for good.
    DTQWindow* window() const { return m_window; }

    DTQuickSearchContentViewModel::ValidateAction validateAction() const { return m_validateAction; }
    void setValidateAction(DTQuickSearchContentViewModel::ValidateAction action) { m_validateAction = std::move(action); }
    DTQuickSearchContentViewModel::SearchFunction searchFunction() const { return m_searchFunction; }
    void setSearchFunction(DTQuickSearchContentViewModel::SearchFunction function)
    {
        m_searchFunction = std::move(function);
    }
    DTQuickSearchContentViewModel::Termination termination() const { return m_termination; }
    void setTermination(DTQuickSearchContentViewModel::Termination termination) { m_termination = std::move(termination); }

    // Makes the panel on the first call (centred on the screen under the pointer), then
    // brings it to the front with the keyboard focus, where it was last.
    void show();

private:
    std::unique_ptr<DTQuickSearchContentViewModel> m_model;
    QPointer<DTQWindow> m_window;
    DTQuickSearchContentViewModel::ValidateAction m_validateAction;
    DTQuickSearchContentViewModel::SearchFunction m_searchFunction;
    DTQuickSearchContentViewModel::Termination m_termination;
};

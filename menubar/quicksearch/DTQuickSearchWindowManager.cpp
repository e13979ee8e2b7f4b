/*
 * Creates the quick-search panel lazily. The first show() builds the window, passes the stored
 * host functions to the model, attaches the content view and centres the panel; every show() then
 * presents it.
 */
#include "menubar/quicksearch/DTQuickSearchWindowManager.h"

#include "menubar/quicksearch/DTQWindow.h"
#include "menubar/quicksearch/DTQuickSearchContentView.h"

DTQuickSearchWindowManager& DTQuickSearchWindowManager::shared()
{
    // Made once, even under concurrent first use, and kept past the application object:
    // destroying widgets after it would crash.
    static auto* instance = new DTQuickSearchWindowManager;
    return *instance;
}

DTQuickSearchWindowManager::DTQuickSearchWindowManager() : m_model(std::make_unique<DTQuickSearchContentViewModel>()) {}

DTQuickSearchWindowManager::~DTQuickSearchWindowManager()
{
    // The window is held by a guarded pointer, so if it was already destroyed elsewhere this
    // deletes null, which does nothing.
    delete m_window.data();
}

void DTQuickSearchWindowManager::show()
{
    // The QPointer also becomes null if the window is destroyed elsewhere, and the next show()
    // then builds a new one using the functions stored at that moment.
    if (!m_window) {
        m_window = new DTQWindow;
        m_model->setValidateAction(m_validateAction);
        m_model->setSearchFunction(m_searchFunction);
        m_model->setTermination(m_termination);
        m_window->setContentView(new DTQuickSearchContentView(*m_model));
        m_model->setSupportingWindow(m_window);
        m_window->centerOnScreenUnderPointer();
    }
    m_window->present();
}

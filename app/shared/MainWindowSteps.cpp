/*
 * Keeps the installed steps in one unowned pointer, null until install() sets it.
 */
#include "app/shared/MainWindowSteps.h"

namespace {

MainWindowSteps* g_installed = nullptr;

}  // namespace

MainWindowSteps* MainWindowSteps::installed()
{
    return g_installed;
}

void MainWindowSteps::install(MainWindowSteps* steps)
{
    g_installed = steps;
}

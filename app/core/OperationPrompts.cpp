/*
 * Keeps one process-wide pointer to the installed prompts; install only stores it and never
 * deletes it.
 */
#include "app/core/OperationPrompts.h"

namespace {

OperationPrompts* installedPrompts = nullptr;

}  // namespace

OperationPrompts* OperationPrompts::installed()
{
    return installedPrompts;
}

void OperationPrompts::install(OperationPrompts* prompts)
{
    installedPrompts = prompts;
}

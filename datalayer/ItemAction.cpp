#include "datalayer/ItemAction.h"

namespace {

template <typename T>
void clearIfSame(std::optional<T>& requested, const std::optional<T>& original)
{
    if (requested && original && *requested == *original)
        requested.reset();
}

}  // namespace

void ItemAction::clearChangesThatRestoreTheStart()
{
    // A move names the parent it leaves: one that gives back the start is dropped once that
    // start is known, never on an unsure one.
    if (!m_parentUnsure)
        clearIfSame(m_parentIdentifier, m_original_parentIdentifier);
    if (m_startUnsure)
        return;
    clearIfSame(m_trashed, m_original_trashed);
    clearIfSame(m_starred, m_original_starred);
    clearIfSame(m_newname, m_original_name);
}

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
    clearIfSame(m_trashed, m_original_trashed);
    clearIfSame(m_starred, m_original_starred);
    clearIfSame(m_newname, m_original_name);
    clearIfSame(m_parentIdentifier, m_original_parentIdentifier);
}

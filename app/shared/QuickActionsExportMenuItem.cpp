/*
 * Builds export menu entries, each stamped with a freshly generated UUID string, so no two built
 * entries ever compare equal.
 */
#include "app/shared/QuickActionsExportMenuItem.h"

#include <QUuid>

QuickActionsExportMenuItem QuickActionsExportMenuItem::make(const QString& title, const QString& mimeType,
                                                            std::function<void(const QString&)> action)
{
    return {QUuid::createUuid().toString(QUuid::WithoutBraces), title, mimeType, std::move(action)};
}

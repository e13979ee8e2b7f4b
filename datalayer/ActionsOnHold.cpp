/*
 * Makes a held action whose identity is a new braceless uppercase UUID.
 */
#include "datalayer/ActionsOnHold.h"

ActionsOnHold ActionsOnHold::make(const GData& item, Actions action, const QVariant& value)
{
    return ActionsOnHold{QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), item, action, value};
}

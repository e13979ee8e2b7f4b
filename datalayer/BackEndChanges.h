#pragma once
// Changes of one account pushed to the data layer from outside, the object expected with
// "KQBackEndDidChange": new or updated items and the identifiers of removed ones.

#include "datalayer/GData.h"
#include "platform/Error.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <optional>

struct BackEndChanges {
    std::optional<QString> user;
    QList<GData> changes;
    QStringList deleted;
    std::optional<platform::Error> error;
};

Q_DECLARE_METATYPE(BackEndChanges)

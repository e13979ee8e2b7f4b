#pragma once
// Storage figures of one account, as the about record gives them plus the My Drive root.

#include <QMetaType>
#include <QString>

#include <optional>

struct GDataUserInfo {
    QString permisionID;
    qint64 usage = 0;
    qint64 usageInDrive = 0;
    qint64 usageInDriveTrash = 0;
    QString rootID;
    std::optional<qint64> limit;  // absent when Drive reports no limit

    bool operator==(const GDataUserInfo&) const = default;
};

Q_DECLARE_METATYPE(GDataUserInfo)

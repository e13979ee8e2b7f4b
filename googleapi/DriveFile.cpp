/*
 * Parses Drive v3 JSON into the File, User, Capabilities, FileList, About and StartPageToken
 * values, and writes File and ShortcutDetails back to JSON. Each field is an optional that stays
 * empty when its member is absent or has the wrong JSON type, so a partial answer parses without
 * error. File, User and Capabilities are read by walking their members once with the *Of helpers.
 * The smaller objects look up their few keys with the *Field helpers. Times go through
 * parseRfc3339, which builds the UTC instant by hand from the civil date and the offset.
 */
#include "googleapi/DriveFile.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QTimeZone>

namespace googleapi {

namespace {

using L1 = QLatin1StringView;

// An absent key and a non-string value both answer nullopt, while an empty string is kept as an
// empty value.
std::optional<QString> textField(const QJsonObject& object, L1 key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

std::optional<bool> boolField(const QJsonObject& object, L1 key)
{
    const QJsonValue value = object.value(key);
    if (!value.isBool())
        return std::nullopt;
    return value.toBool();
}

// Drive sends int64 values as JSON strings; a plain number is taken too.
std::optional<qint64> int64Field(const QJsonObject& object, L1 key)
{
    // A string such as "1048576" gives 1048576. A string that is not a whole number, like "12.5",
    // or any other JSON type gives nullopt.
    const QJsonValue value = object.value(key);
    if (value.isString()) {
        bool ok = false;
        const qint64 number = value.toString().toLongLong(&ok);
        if (ok)
            return number;
        return std::nullopt;
    }
    if (value.isDouble())
        return value.toInteger();
    return std::nullopt;
}

std::optional<QJsonObject> objectField(const QJsonObject& object, L1 key)
{
    const QJsonValue value = object.value(key);
    if (!value.isObject())
        return std::nullopt;
    return value.toObject();
}

// The same rules for a value met while walking an object's members.
std::optional<QString> textOf(QJsonValueConstRef value)
{
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

std::optional<bool> boolOf(QJsonValueConstRef value)
{
    if (!value.isBool())
        return std::nullopt;
    return value.toBool();
}

std::optional<qint64> int64Of(QJsonValueConstRef value)
{
    // Same conversions as int64Field, applied to a member reached by iteration instead of by key.
    if (value.isString()) {
        bool ok = false;
        const qint64 number = value.toString().toLongLong(&ok);
        if (ok)
            return number;
        return std::nullopt;
    }
    if (value.isDouble())
        return QJsonValue(value).toInteger();
    return std::nullopt;
}

std::optional<QDateTime> timeOf(QJsonValueConstRef value)
{
    // A string that parseRfc3339 rejects gives nullopt rather than an invalid QDateTime.
    if (!value.isString())
        return std::nullopt;
    QDateTime time = parseRfc3339(value.toString());
    if (!time.isValid())
        return std::nullopt;
    return time;
}

// Days from 1970-01-01 of a proleptic Gregorian date (H. Hinnant's days_from_civil).
qint64 daysFromCivil(qint64 y, unsigned m, unsigned d)
{
    // The year is shifted to start in March, so months 1 and 2 count in the previous year and a
    // leap day falls at its end. Tracing 1970, 1, 1: y becomes 1969, era 4, yoe 369, doy 306, doe
    // 135080, and 4 × 146097 + 135080 − 719468 = 0.
    y -= m <= 2;
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<qint64>(doe) - 719468;
}

int digits(QStringView text, qsizetype at, qsizetype count)
{
    // Reads count ASCII digits starting at at. It answers -1 when the text is too short or any
    // character is not a digit, and that -1 then fails the range checks of the caller.
    if (at + count > text.size())
        return -1;
    int value = 0;
    for (qsizetype i = at; i < at + count; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

}  // namespace

QDateTime parseRfc3339(QStringView text)
{
    // YYYY-MM-DDTHH:MM:SS[.fraction](Z|+hh:mm|-hh:mm)
    const int year = digits(text, 0, 4), month = digits(text, 5, 2), day = digits(text, 8, 2);
    const int hour = digits(text, 11, 2), minute = digits(text, 14, 2), second = digits(text, 17, 2);
    // The digit reads come before any indexed separator check. So a text shorter than 19
    // characters fails on a -1 value before text[4] or text[16] is looked at.
    if (year < 0 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0
        || minute > 59 || second < 0 || second > 60 || text[4] != u'-' || text[7] != u'-'
        || (text[10] != u'T' && text[10] != u't' && text[10] != u' ') || text[13] != u':' || text[16] != u':')
        return {};
    qsizetype at = 19;
    int millis = 0;
    if (at < text.size() && text[at] == u'.') {
        ++at;
        int scale = 100, count = 0;
        // Each digit counts a tenth as much as the one before: ".1234" gives 100 + 20 + 3 + 0 =
        // 123 ms. Digits past the third add nothing, and a dot with no digit after it is refused.
        while (at < text.size() && text[at] >= u'0' && text[at] <= u'9') {
            millis += (text[at].unicode() - u'0') * scale;
            scale /= 10;
            ++at;
            ++count;
        }
        if (count == 0)
            return {};
    }
    // A zone is required, so a time that ends after its seconds or fraction is rejected.
    if (at >= text.size())
        return {};
    int offsetSeconds = 0;
    if (text[at] == u'Z' || text[at] == u'z') {
        ++at;
    } else if (text[at] == u'+' || text[at] == u'-') {
        const int sign = text[at] == u'-' ? -1 : 1;
        // digits() is checked before text[at + 3], so a truncated offset fails without reading
        // past the end. For example, "+02:00" gives 7200 seconds.
        const int oh = digits(text, at + 1, 2), om = digits(text, at + 4, 2);
        if (oh < 0 || om < 0 || text[at + 3] != u':')
            return {};
        // The offset is subtracted below, so 12:00:00+02:00 becomes 10:00:00 UTC.
        offsetSeconds = sign * (oh * 3600 + om * 60);
        at += 6;
    } else {
        return {};
    }
    if (at != text.size())
        return {};
    // The range checks above let through days such as 31 in a 30-day month, or 29 February in a
    // common year; QDate::isValid refuses them.
    if (!QDate::isValid(year, month, day))
        return {};
    const qint64 days = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    // A leap second (60) is counted as 59, so it lands inside its own minute instead of the next
    // one.
    const qint64 seconds = days * 86400 + hour * 3600 + minute * 60 + std::min(second, 59) - offsetSeconds;
    return QDateTime::fromMSecsSinceEpoch(seconds * 1000 + millis, Qt::UTC);
}

QString formatRfc3339(const QDateTime& time)
{
    // The value is converted to UTC first, so the text always ends in Z and carries milliseconds,
    // whatever zone the value had.
    return time.toUTC().toString(Qt::ISODateWithMs);
}

User User::fromJson(const QJsonObject& object)
{
    User user;
    // Unknown keys are ignored, and a member of the wrong type leaves its field empty.
    for (auto it = object.constBegin(), end = object.constEnd(); it != end; ++it) {
        const QString key = it.key();
        if (key == L1("displayName"))
            user.displayName = textOf(it.value());
        else if (key == L1("emailAddress"))
            user.emailAddress = textOf(it.value());
        else if (key == L1("permissionId"))
            user.permissionId = textOf(it.value());
        else if (key == L1("me"))
            user.me = boolOf(it.value());
    }
    return user;
}

ShortcutDetails ShortcutDetails::fromJson(const QJsonObject& object)
{
    return ShortcutDetails{textField(object, L1("targetId")), textField(object, L1("targetMimeType"))};
}

QJsonObject ShortcutDetails::toJson() const
{
    QJsonObject object;
    if (targetId)
        object.insert(L1("targetId"), *targetId);
    if (targetMimeType)
        object.insert(L1("targetMimeType"), *targetMimeType);
    return object;
}

QLatin1StringView Capabilities::name(Capability capability)
{
    // The table is indexed by the Capability value, so its order has to follow that enum.
    static constexpr std::array<QLatin1StringView, Count> names{
        L1("canAddChildren"),    L1("canCopy"),  L1("canDelete"),   L1("canDeleteChildren"), L1("canDownload"),
        L1("canEdit"),           L1("canListChildren"), L1("canRemoveChildren"), L1("canRename"),
        L1("canShare"),          L1("canTrash"), L1("canTrashChildren"), L1("canUntrash")};
    return names[capability];
}

Capabilities Capabilities::fromJson(const QJsonObject& object)
{
    // One walk over the members: Drive sends dozens of capabilities, and a lookup by name for
    // each one read costs more than meeting every member once.
    Capabilities capabilities;
    // Keys not in the table are skipped, and a non-boolean value leaves that capability unset.
    for (auto it = object.constBegin(), end = object.constEnd(); it != end; ++it) {
        const QString key = it.key();
        for (int i = 0; i < Count; ++i) {
            if (key == name(static_cast<Capability>(i))) {
                capabilities.values[i] = boolOf(it.value());
                break;
            }
        }
    }
    return capabilities;
}

File File::fromJson(const QJsonObject& object)
{
    // One walk over the members, each matched by its name: a listing page holds a thousand
    // files, and a lookup by name for each field read costs more than meeting every member once.
    File file;
    for (auto it = object.constBegin(), end = object.constEnd(); it != end; ++it) {
        const QString key = it.key();
        const QJsonValueConstRef value = it.value();
        // Switching on the key's length limits each member to the few names of that length. For
        // example, "trashed" is compared only with the four 7-character keys.
        switch (key.size()) {
        case 2:
            if (key == L1("id"))
                file.id = textOf(value);
            break;
        case 4:
            if (key == L1("kind"))
                file.kind = textOf(value);
            else if (key == L1("name"))
                file.name = textOf(value);
            else if (key == L1("size"))
                file.size = int64Of(value);
            break;
        case 6:
            if (key == L1("shared")) {
                file.shared = boolOf(value);
            } else if (key == L1("owners") && value.isArray()) {
                const QJsonArray array = value.toArray();
                QList<User> users;
                users.reserve(array.size());
                for (const QJsonValue& owner : array)
                    users.append(User::fromJson(owner.toObject()));
                file.owners = std::move(users);
            }
            break;
        case 7:
            if (key == L1("version")) {
                file.version = int64Of(value);
            } else if (key == L1("trashed")) {
                file.trashed = boolOf(value);
            } else if (key == L1("starred")) {
                file.starred = boolOf(value);
            } else if (key == L1("parents") && value.isArray()) {
                const QJsonArray array = value.toArray();
                QStringList list;
                list.reserve(array.size());
                for (const QJsonValue& parent : array)
                    list.append(parent.toString());
                file.parents = std::move(list);
            }
            break;
        case 8:
            if (key == L1("mimeType"))
                file.mimeType = textOf(value);
            break;
        case 11:
            if (key == L1("createdTime"))
                file.createdTime = timeOf(value);
            else if (key == L1("webViewLink"))
                file.webViewLink = textOf(value);
            else if (key == L1("sharingUser") && value.isObject())
                file.sharingUser = User::fromJson(value.toObject());
            break;
        case 12:
            if (key == L1("modifiedTime"))
                file.modifiedTime = timeOf(value);
            else if (key == L1("capabilities") && value.isObject())
                file.capabilities = Capabilities::fromJson(value.toObject());
            break;
        case 13:
            if (key == L1("fileExtension"))
                file.fileExtension = textOf(value);
            else if (key == L1("thumbnailLink"))
                file.thumbnailLink = textOf(value);
            break;
        case 14:
            if (key == L1("viewedByMeTime"))
                file.viewedByMeTime = timeOf(value);
            break;
        case 15:
            if (key == L1("shortcutDetails") && value.isObject())
                file.shortcutDetails = ShortcutDetails::fromJson(value.toObject());
            break;
        default:
            break;
        }
    }
    return file;
}

QJsonObject File::toJson() const
{
    // Only fields that are set are written, and only this subset. Fields such as kind, size,
    // version, owners and capabilities are read by fromJson but never written here.
    QJsonObject object;
    if (id)
        object.insert(L1("id"), *id);
    if (name)
        object.insert(L1("name"), *name);
    if (mimeType)
        object.insert(L1("mimeType"), *mimeType);
    if (trashed)
        object.insert(L1("trashed"), *trashed);
    if (starred)
        object.insert(L1("starred"), *starred);
    if (parents)
        object.insert(L1("parents"), QJsonArray::fromStringList(*parents));
    if (shortcutDetails)
        object.insert(L1("shortcutDetails"), shortcutDetails->toJson());
    // appProperties is copied entry by entry into a nested JSON object.
    if (appProperties) {
        QJsonObject properties;
        for (auto it = appProperties->cbegin(); it != appProperties->cend(); ++it)
            properties.insert(it.key(), it.value());
        object.insert(L1("appProperties"), properties);
    }
    // Times are written through formatRfc3339, so they always go out as UTC with milliseconds.
    if (createdTime)
        object.insert(L1("createdTime"), formatRfc3339(*createdTime));
    if (modifiedTime)
        object.insert(L1("modifiedTime"), formatRfc3339(*modifiedTime));
    return object;
}

FileList FileList::fromJson(const QJsonObject& object)
{
    FileList list;
    list.kind = textField(object, L1("kind"));
    list.nextPageToken = textField(object, L1("nextPageToken"));
    list.incompleteSearch = boolField(object, L1("incompleteSearch"));
    const QJsonValue files = object.value(L1("files"));
    // A missing or non-array files member leaves list.files as constructed. An entry that is not
    // an object parses as a File with no fields set.
    if (files.isArray()) {
        const QJsonArray array = files.toArray();
        QList<File> parsed;
        parsed.reserve(array.size());
        for (const QJsonValue& file : array)
            parsed.append(File::fromJson(file.toObject()));
        list.files = std::move(parsed);
    }
    return list;
}

About About::fromJson(const QJsonObject& object)
{
    About about;
    about.kind = textField(object, L1("kind"));
    // storageQuota is set only when the member is an object, and each amount inside it is parsed
    // like any other int64 field.
    if (auto quota = objectField(object, L1("storageQuota"))) {
        StorageQuota storage;
        storage.limit = int64Field(*quota, L1("limit"));
        storage.usage = int64Field(*quota, L1("usage"));
        storage.usageInDrive = int64Field(*quota, L1("usageInDrive"));
        storage.usageInDriveTrash = int64Field(*quota, L1("usageInDriveTrash"));
        about.storageQuota = storage;
    }
    // user stays unset unless the member is an object.
    if (auto user = objectField(object, L1("user")))
        about.user = User::fromJson(*user);
    return about;
}

StartPageToken StartPageToken::fromJson(const QJsonObject& object)
{
    return StartPageToken{textField(object, L1("kind")), textField(object, L1("startPageToken"))};
}

}  // namespace googleapi

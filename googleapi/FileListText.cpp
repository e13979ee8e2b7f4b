// files.list answers read straight from their bytes. A page holds a thousand files, and a
// QJsonDocument of it costs a node per value and a QString per member name before a single
// field is read; simdjson validates the whole text in one pass and hands out views into it,
// so only the values kept are copied. The fields follow File::fromJson's rules exactly: a
// member named twice counts as the last one, a value of the wrong type as absent.

#include "googleapi/DriveFile.h"

#include <simdjson.h>

#include <cmath>
#include <string_view>

namespace googleapi {

namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;

// Copies a view out of the parser's buffer. Views die when the thread's parser takes its next
// page, so every value a File keeps must pass through here.
QString text(std::string_view utf8)
{
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// Absent for any non-string. Because callers assign the result, a member of the wrong type clears
// the field rather than leaving an earlier value.
std::optional<QString> textOf(const element& value)
{
    std::string_view utf8;
    if (value.get_string().get(utf8) != simdjson::SUCCESS)
        return std::nullopt;
    return text(utf8);
}

std::optional<bool> boolOf(const element& value)
{
    bool flag = false;
    if (value.get_bool().get(flag) != simdjson::SUCCESS)
        return std::nullopt;
    return flag;
}

// As QJsonValue takes numbers: an integer that fits qint64 as it is, any other number only
// when it is a whole one in range, else 0; a string as QString::toLongLong reads it.
std::optional<qint64> int64Of(const element& value)
{
    // For example, "42" gives 42, "4x" absent, 3.0 gives 3, 3.5 gives 0, and true or null absent.
    switch (value.type()) {
    case element_type::STRING: {
        bool ok = false;
        const qint64 number = text(value.get_string().value_unsafe()).toLongLong(&ok);
        return ok ? std::optional<qint64>(number) : std::nullopt;
    }
    case element_type::INT64:
        return value.get_int64().value_unsafe();
    case element_type::UINT64:
        return 0;  // above qint64's range
    case element_type::DOUBLE: {
        const double number = value.get_double().value_unsafe();
        // The bounds are qint64's limits as doubles; the upper one is exclusive because that value
        // itself does not fit. NaN and infinities fail the first test and give 0.
        if (std::isfinite(number) && std::trunc(number) == number && number >= -9223372036854775808.0
            && number < 9223372036854775808.0)
            return static_cast<qint64>(number);
        return 0;
    }
    default:
        return std::nullopt;
    }
}

std::optional<QDateTime> timeOf(const element& value)
{
    // A string that parseRfc3339 cannot read is absent, just like a non-string.
    std::optional<QString> written = textOf(value);
    if (!written)
        return std::nullopt;
    QDateTime time = parseRfc3339(*written);
    if (!time.isValid())
        return std::nullopt;
    return time;
}

User userOf(const element& value)
{
    User user;
    simdjson::dom::object object;
    // A non-object yields an empty User rather than nothing, so owners keeps one entry per array
    // element.
    if (value.get_object().get(object) != simdjson::SUCCESS)
        return user;
    for (const auto field : object) {
        if (field.key == "displayName")
            user.displayName = textOf(field.value);
        else if (field.key == "emailAddress")
            user.emailAddress = textOf(field.value);
        else if (field.key == "permissionId")
            user.permissionId = textOf(field.value);
        else if (field.key == "me")
            user.me = boolOf(field.value);
    }
    return user;
}

Capabilities capabilitiesOf(const simdjson::dom::object& object)
{
    Capabilities capabilities;
    for (const auto field : object) {
        // Each member is compared with every capability name in turn. An unknown name touches no
        // slot, and a name given twice leaves its slot as the last one set it.
        for (int i = 0; i < Capabilities::Count; ++i) {
            const QLatin1StringView name = Capabilities::name(static_cast<Capabilities::Capability>(i));
            if (field.key == std::string_view(name.data(), static_cast<std::size_t>(name.size()))) {
                capabilities.values[i] = boolOf(field.value);
                break;
            }
        }
    }
    return capabilities;
}

ShortcutDetails shortcutOf(const simdjson::dom::object& object)
{
    ShortcutDetails details;
    for (const auto field : object) {
        // Members other than these two are ignored.
        if (field.key == "targetId")
            details.targetId = textOf(field.value);
        else if (field.key == "targetMimeType")
            details.targetMimeType = textOf(field.value);
    }
    return details;
}

File fileOf(const element& value)
{
    File file;
    simdjson::dom::object object;
    // A non-object element still yields a default File, so files keeps one entry per array
    // element.
    if (value.get_object().get(object) != simdjson::SUCCESS)
        return file;
    // Every known key assigns its field, resetting it on a wrong type, so a member named twice
    // ends as its last occurrence decides.
    for (const auto field : object) {
        const std::string_view key = field.key;
        const element& member = field.value;
        if (key == "id") {
            file.id = textOf(member);
        } else if (key == "kind") {
            file.kind = textOf(member);
        } else if (key == "name") {
            file.name = textOf(member);
        } else if (key == "size") {
            file.size = int64Of(member);
        } else if (key == "shared") {
            file.shared = boolOf(member);
        } else if (key == "owners") {
            simdjson::dom::array array;
            if (member.get_array().get(array) == simdjson::SUCCESS) {
                QList<User> users;
                users.reserve(static_cast<qsizetype>(array.size()));
                for (const element owner : array)
                    users.append(userOf(owner));
                file.owners = std::move(users);
            } else {
                file.owners.reset();
            }
        } else if (key == "version") {
            file.version = int64Of(member);
        } else if (key == "trashed") {
            file.trashed = boolOf(member);
        } else if (key == "starred") {
            file.starred = boolOf(member);
        } else if (key == "parents") {
            simdjson::dom::array array;
            if (member.get_array().get(array) == simdjson::SUCCESS) {
                QStringList parents;
                parents.reserve(static_cast<qsizetype>(array.size()));
                for (const element parent : array)
                    parents.append(textOf(parent).value_or(QString()));
                file.parents = std::move(parents);
            } else {
                file.parents.reset();
            }
        } else if (key == "mimeType") {
            file.mimeType = textOf(member);
        } else if (key == "createdTime") {
            file.createdTime = timeOf(member);
        } else if (key == "webViewLink") {
            file.webViewLink = textOf(member);
        } else if (key == "sharingUser") {
            // Unlike an element of owners, a non-object sharingUser is absent, not an empty User.
            file.sharingUser = member.is_object() ? std::optional<User>(userOf(member)) : std::nullopt;
        } else if (key == "modifiedTime") {
            file.modifiedTime = timeOf(member);
        } else if (key == "capabilities") {
            simdjson::dom::object capabilities;
            if (member.get_object().get(capabilities) == simdjson::SUCCESS)
                file.capabilities = capabilitiesOf(capabilities);
            else
                file.capabilities.reset();
        } else if (key == "fileExtension") {
            file.fileExtension = textOf(member);
        } else if (key == "thumbnailLink") {
            file.thumbnailLink = textOf(member);
        } else if (key == "viewedByMeTime") {
            file.viewedByMeTime = timeOf(member);
        } else if (key == "shortcutDetails") {
            simdjson::dom::object details;
            if (member.get_object().get(details) == simdjson::SUCCESS)
                file.shortcutDetails = shortcutOf(details);
            else
                file.shortcutDetails.reset();
        }
    }
    return file;
}

}  // namespace

std::optional<FileList> FileList::fromJsonText(QByteArrayView body)
{
    // One parser per thread: it keeps its buffers from page to page.
    thread_local simdjson::dom::parser parser;
    element document;
    // The third argument lets the parser make its own padded copy of the bytes, since simdjson
    // reads past the end and a QByteArrayView promises no padding. Any malformed text makes the
    // whole page absent.
    if (parser.parse(body.data(), static_cast<std::size_t>(body.size()), true).get(document) != simdjson::SUCCESS)
        return std::nullopt;
    simdjson::dom::object object;
    // Valid JSON whose top level is not an object, an array for instance, is absent too.
    if (document.get_object().get(object) != simdjson::SUCCESS)
        return std::nullopt;
    FileList list;
    // Unknown members are skipped. A page without a files member leaves files absent rather than
    // empty.
    for (const auto field : object) {
        if (field.key == "kind") {
            list.kind = textOf(field.value);
        } else if (field.key == "nextPageToken") {
            list.nextPageToken = textOf(field.value);
        } else if (field.key == "incompleteSearch") {
            list.incompleteSearch = boolOf(field.value);
        } else if (field.key == "files") {
            simdjson::dom::array array;
            if (field.value.get_array().get(array) == simdjson::SUCCESS) {
                QList<File> files;
                files.reserve(static_cast<qsizetype>(array.size()));
                for (const element file : array)
                    files.append(fileOf(file));
                list.files = std::move(files);
            } else {
                // A files value of the wrong type resets the field, so an earlier valid files
                // member does not survive a later bad one.
                list.files.reset();
            }
        }
    }
    return list;
}

}  // namespace googleapi

// libsecret (through gio) must come before Qt: gio names a struct field "signals".
#include <libsecret/secret.h>

#include "platform/SecretServiceKeychain.h"

#include <memory>

namespace platform {
namespace {

// One schema for every item, built once. The entry with a null name ends the attribute list. With
// no flags set, the schema name takes part in matching.
const SecretSchema* schema()
{
    static const SecretSchema s = {
        SecretServiceKeychain::kSchemaName,
        SECRET_SCHEMA_NONE,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"group", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &s;
}

// The deleters let unique_ptr release glib tables and errors on every return path.
struct HashTableDeleter {
    void operator()(GHashTable* t) const { g_hash_table_unref(t); }
};
using Attributes = std::unique_ptr<GHashTable, HashTableDeleter>;

struct ErrorDeleter {
    void operator()(GError* e) const { g_error_free(e); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorDeleter>;

// The group attribute is always stored (empty without a group), so a lookup without a
// group never matches an item that has one.
Attributes attributes(const QString& service, const QString* account, const QString& group)
{
    // Keys and values are g_strdup copies that the table frees itself, so the temporary UTF-8
    // buffers may go at once.
    Attributes t(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free));
    g_hash_table_insert(t.get(), g_strdup("service"), g_strdup(service.toUtf8().constData()));
    // Without an account, as when listing, the attribute is left out, so the search matches every
    // account of the service and group.
    if (account)
        g_hash_table_insert(t.get(), g_strdup("account"), g_strdup(account->toUtf8().constData()));
    g_hash_table_insert(t.get(), g_strdup("group"), g_strdup(group.toUtf8().constData()));
    return t;
}

// A missing bus or service, or a locked collection, says nothing about the item itself.
KeychainStatus statusOf(const GError* error)
{
    if (error->domain == G_DBUS_ERROR || error->domain == G_IO_ERROR)
        return KeychainStatus::unavailable;
    if (error->domain == SECRET_ERROR && error->code == SECRET_ERROR_IS_LOCKED)
        return KeychainStatus::unavailable;
    return KeychainStatus::error;
}

QString messageOf(const GError* error)
{
    return QString::fromUtf8(error->message);
}

}  // namespace

KeychainReadResult SecretServiceKeychain::read(const KeychainItemName& name)
{
    Attributes attrs = attributes(name.service, &name.account, name.group);
    GError* rawError = nullptr;
    // The lookup gives a value the caller must unref, or null with no error when no item matches.
    SecretValue* value = secret_password_lookupv_binary_sync(schema(), attrs.get(), nullptr, &rawError);
    ErrorPtr error(rawError);
    if (error)
        return {statusOf(error.get()), {}, messageOf(error.get())};
    if (!value)
        return {KeychainStatus::notFound, {}, QStringLiteral("No keychain item for this account.")};
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    // The bytes are copied into data, so releasing the secret on the next line leaves data intact.
    QByteArray data(bytes, static_cast<qsizetype>(length));
    secret_value_unref(value);
    return {KeychainStatus::ok, data, {}};
}

KeychainResult SecretServiceKeychain::write(const KeychainItemName& name, const QByteArray& value)
{
    Attributes attrs = attributes(name.service, &name.account, name.group);
    SecretValue* secret = secret_value_new(value.constData(), value.size(), "application/octet-stream");
    // The label shown in keyring tools reads "service (account)", for example "mail (user1)".
    const QByteArray label = QStringLiteral("%1 (%2)").arg(name.service, name.account).toUtf8();
    GError* rawError = nullptr;
    // Storing with the attributes of an existing item replaces that item in place.
    const gboolean stored = secret_password_storev_binary_sync(schema(), attrs.get(), SECRET_COLLECTION_DEFAULT,
                                                               label.constData(), secret, nullptr, &rawError);
    secret_value_unref(secret);
    ErrorPtr error(rawError);
    if (error)
        return {statusOf(error.get()), messageOf(error.get())};
    // A false result with no error is still reported as an error, never as ok.
    if (!stored)
        return {KeychainStatus::error, QStringLiteral("The keyring did not store the item.")};
    return {KeychainStatus::ok, {}};
}

KeychainResult SecretServiceKeychain::remove(const KeychainItemName& name)
{
    Attributes attrs = attributes(name.service, &name.account, name.group);
    GError* rawError = nullptr;
    // Clear returns false when no item matched, which is read as notFound.
    const gboolean removed = secret_password_clearv_sync(schema(), attrs.get(), nullptr, &rawError);
    ErrorPtr error(rawError);
    if (error)
        return {statusOf(error.get()), messageOf(error.get())};
    if (!removed)
        return {KeychainStatus::notFound, QStringLiteral("No keychain item for this account.")};
    return {KeychainStatus::ok, {}};
}

KeychainListResult SecretServiceKeychain::accounts(const QString& service, const QString& group)
{
    Attributes attrs = attributes(service, nullptr, group);
    GError* rawError = nullptr;
    // SECRET_SEARCH_ALL returns every match rather than only the first, and SECRET_SEARCH_UNLOCK
    // asks for locked items to be unlocked.
    GList* found = secret_password_searchv_sync(schema(), attrs.get(),
                                                static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK),
                                                nullptr, &rawError);
    ErrorPtr error(rawError);
    if (error)
        return {statusOf(error.get()), {}, messageOf(error.get())};
    KeychainListResult result{KeychainStatus::ok, {}, {}};
    for (GList* it = found; it; it = it->next) {
        // The attribute table is a new reference, released once the account is copied; items
        // without an account attribute are skipped.
        GHashTable* itemAttributes = secret_retrievable_get_attributes(SECRET_RETRIEVABLE(it->data));
        if (auto* account = static_cast<const char*>(g_hash_table_lookup(itemAttributes, "account")))
            result.accounts.append(QString::fromUtf8(account));
        g_hash_table_unref(itemAttributes);
    }
    // Frees the list and drops the reference held on each found item.
    g_list_free_full(found, g_object_unref);
    // Several items may share an account, and each one appears once in the sorted list.
    result.accounts.sort();
    result.accounts.removeDuplicates();
    return result;
}

}  // namespace platform

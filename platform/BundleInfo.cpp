/*
 * Builds each program's settings table from its identifier, the build's configuration header and
 * the environment, and keeps the process-wide main identifier behind a mutex. forProgram picks the
 * URL schemes and decides whether the program signs in; only programs that sign in get the OAuth
 * client entries. The string readers check the variant's type, so an entry of the wrong type reads
 * as absent. reversedClientId turns a client prefix into the redirect scheme that
 * isReversedClientIdScheme recognises.
 */
#include "platform/BundleInfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QMutex>
#include <algorithm>
#include <QMutexLocker>

// Written by cmake/DtBundleInfo.cmake from the build's cache options, when the build uses it.
#if __has_include("dt_bundle_config.h")
#include "dt_bundle_config.h"
#endif
#ifndef DT_GOOGLE_CLIENT_ID
// An empty default means forProgram adds no client entries unless the environment supplies them.
#define DT_GOOGLE_CLIENT_ID ""
#endif
#ifndef DT_GOOGLE_CLIENT_SECRET
#define DT_GOOGLE_CLIENT_SECRET ""
#endif
#ifndef DT_BUNDLE_VERSION
#define DT_BUNDLE_VERSION "0"
#endif

namespace platform {
namespace {

QMutex identifierMutex;
// A function-local static builds the default on first use; every read and write of it goes through
// identifierMutex.
QString& mainIdentifierSlot()
{
    static QString identifier = QString::fromLatin1(programs::kMainApplication);
    return identifier;
}

QString setting(const char* variable, const char* builtIn)
{
    // An environment value that is empty after trimming falls back to the built-in value, so a
    // variable set to spaces does not blank out the build's setting.
    const QString fromEnvironment = qEnvironmentVariable(variable).trimmed();
    return fromEnvironment.isEmpty() ? QString::fromUtf8(builtIn).trimmed() : fromEnvironment;
}

// A full identifier is accepted as well as the prefix Google's console shows before it.
QString clientIdPrefix()
{
    QString id = setting(kClientIdVariable, DT_GOOGLE_CLIENT_ID);
    const QString suffix = QString::fromLatin1(kInstalledClientIdSuffix);
    // A full identifier such as "123-abc.apps.googleusercontent.com" becomes "123-abc"; a value
    // that is already a prefix passes through unchanged.
    if (id.endsWith(suffix))
        id.chop(suffix.size());
    return id;
}

}  // namespace

BundleInfo::BundleInfo(QVariantMap entries) : entries_(std::move(entries)) {}

BundleInfo BundleInfo::forProgram(const QString& identifier)
{
    QVariantMap entries;
    entries.insert(bundlekeys::kIdentifier, identifier);
    entries.insert(bundlekeys::kAppGroupName, QString::fromLatin1(kAppGroupName));

    QStringList schemes;
    bool signsIn = false;
    // Only the three listed programs sign in; the main application alone also gets the version and
    // executable-name entries.
    if (identifier == QLatin1String(programs::kMainApplication)) {
        schemes << urlschemes::kMainApplication;
        signsIn = true;
        entries.insert(bundlekeys::kVersion, QString::fromLatin1(DT_BUNDLE_VERSION));
        entries.insert(bundlekeys::kExecutable, QString::fromLatin1(kMainApplicationName));
    } else if (identifier == QLatin1String(programs::kMenuBarApplication)) {
        schemes << urlschemes::kMenuBarApplication;
        signsIn = true;
    } else if (identifier == QLatin1String(programs::kWidget)) {
        signsIn = true;
    }
    // The quick-look helper answers no URL scheme: only the program that starts it talks to it.

    if (signsIn) {
        const QString prefix = clientIdPrefix();
        if (!prefix.isEmpty()) {
            entries.insert(bundlekeys::kClientIdPrefix, prefix);
            // Only the main application receives the browser's redirect.
            if (identifier == QLatin1String(programs::kMainApplication))
                schemes << reversedClientId(prefix);
        }
        const QString secret = setting(kClientSecretVariable, DT_GOOGLE_CLIENT_SECRET);
        if (!secret.isEmpty())
            entries.insert(bundlekeys::kClientSecret, secret);
        // Only the exact text "1", after trimming, turns the loopback redirect on; any other value
        // leaves the key out.
        if (qEnvironmentVariable(kLoopbackRedirectVariable).trimmed() == QLatin1String("1"))
            entries.insert(bundlekeys::kLoopbackRedirect, true);
    }
    // A program with no scheme gets no URL-types entry at all, and urlSchemes() then returns an
    // empty list.
    if (!schemes.isEmpty())
        entries.insert(bundlekeys::kUrlTypes, schemes);
    return BundleInfo(std::move(entries));
}

BundleInfo BundleInfo::main()
{
    // The table is rebuilt on each call, so environment changes made after start show up in later
    // calls.
    return forProgram(mainIdentifier());
}

void BundleInfo::setMainIdentifier(const QString& identifier)
{
    QMutexLocker lock(&identifierMutex);
    mainIdentifierSlot() = identifier;
}

QString BundleInfo::mainIdentifier()
{
    QMutexLocker lock(&identifierMutex);
    return mainIdentifierSlot();
}

QVariant BundleInfo::value(const QString& key) const
{
    return entries_.value(key);
}

std::optional<QString> BundleInfo::string(const QString& key) const
{
    const QVariant v = entries_.value(key);
    // A missing key gives an invalid QVariant, which fails this check and reads as absent.
    if (v.typeId() != QMetaType::QString)
        return std::nullopt;
    return v.toString();
}

std::optional<QStringList> BundleInfo::stringList(const QString& key) const
{
    const QVariant v = entries_.value(key);
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList();
    if (v.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    QStringList list;
    // A QVariantList counts only if every item is a string; one item of another type makes the
    // whole list absent.
    for (const QVariant& item : v.toList()) {
        if (item.typeId() != QMetaType::QString)
            return std::nullopt;
        list << item.toString();
    }
    return list;
}

QString BundleInfo::identifier() const
{
    return string(bundlekeys::kIdentifier).value_or(QString());
}

QStringList BundleInfo::urlSchemes() const
{
    return stringList(bundlekeys::kUrlTypes).value_or(QStringList());
}

QString reversedClientId(const QString& clientIdPrefix)
{
    // The suffix is appended before splitting, so "123-abc" gives the labels [123-abc, apps,
    // googleusercontent, com], which are reversed and joined back with dots.
    QStringList labels = (clientIdPrefix + QString::fromLatin1(kInstalledClientIdSuffix)).split(QLatin1Char('.'));
    std::reverse(labels.begin(), labels.end());
    return labels.join(QLatin1Char('.'));
}

bool isReversedClientIdScheme(const QString& scheme)
{
    const QString prefix = reversedClientId(QString());  // "com.googleusercontent.apps."
    // The strict size test needs at least one character after the prefix, and the prefix match
    // ignores case.
    return scheme.size() > prefix.size() && scheme.startsWith(prefix, Qt::CaseInsensitive);
}

bool BundleInfo::runsFrom(const QString& folder)
{
    // canonicalPath resolves links and returns empty for a path that does not exist, which the
    // checks below reject.
    const QString tree = QDir(folder).canonicalPath();
    const QString program = QDir(QCoreApplication::applicationDirPath()).canonicalPath();
    // Comparing against the tree plus a slash keeps a sibling such as "/build2" from counting as
    // inside "/build".
    return !folder.isEmpty() && !tree.isEmpty() && (program == tree || program.startsWith(tree + QLatin1Char('/')));
}

}  // namespace platform

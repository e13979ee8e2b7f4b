#pragma once
// The per-program table of settings other platforms keep in a bundle's Info.plist: the
// program's identity, the application group, the OAuth client and the URL schemes the
// program answers. The OAuth client comes from the build (DT_GOOGLE_CLIENT_ID,
// DT_GOOGLE_CLIENT_SECRET) and may be overridden by environment variables of the same
// names, for packagers and tests. Each executable names itself once, at start.

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <optional>

namespace platform {

namespace bundlekeys {
inline constexpr const char* kIdentifier = "CFBundleIdentifier";
inline constexpr const char* kAppGroupName = "KQAppGroupName";
inline constexpr const char* kClientIdPrefix = "GID";
inline constexpr const char* kClientId = "GIDClientID";
inline constexpr const char* kClientSecret = "GIDSecretID";
// true: the browser comes back over a loopback address even for a client without a secret.
inline constexpr const char* kLoopbackRedirect = "DTLoopbackRedirect";
inline constexpr const char* kUrlTypes = "CFBundleURLTypes";  // a list of URL schemes
// The main application's build version and its name, not its installed file's.
inline constexpr const char* kVersion = "CFBundleVersion";
inline constexpr const char* kExecutable = "CFBundleExecutable";
}  // namespace bundlekeys

namespace programs {
inline constexpr const char* kMainApplication = "com.quandelmorrix.drivetovra";
inline constexpr const char* kMenuBarApplication = "com.quandelmorrix.drivetovra.menubar";
inline constexpr const char* kWidget = "com.quandelmorrix.drivetovra.Widget";
inline constexpr const char* kQuickLookHelper = "com.quandelmorrix.kqquicklookhelper";
}  // namespace programs

namespace urlschemes {
inline constexpr const char* kMainApplication = "com.quandelmorrix.gtovra";
inline constexpr const char* kMenuBarApplication = "com.quandelmorrix.menubargtovra";
}  // namespace urlschemes

inline constexpr const char* kMainApplicationName = "DriveTovra";
inline constexpr const char* kAppGroupName = "Q8HW3KZ2RD.com.quandelmorrix.drivetovra";
// Google gives installed-application clients identifiers ending in this.
inline constexpr const char* kInstalledClientIdSuffix = ".apps.googleusercontent.com";

// Environment variables that override the build's OAuth client.
inline constexpr const char* kClientIdVariable = "DT_GOOGLE_CLIENT_ID";
inline constexpr const char* kClientSecretVariable = "DT_GOOGLE_CLIENT_SECRET";
// "1": sign in over a loopback redirect whatever the client.
inline constexpr const char* kLoopbackRedirectVariable = "DT_GOOGLE_LOOPBACK_REDIRECT";

class BundleInfo {
public:
    explicit BundleInfo(QVariantMap entries = {});

    // The table of a program of the suite, the OAuth client filled in from the build and the
    // environment. An unknown identifier gets the identity and the application group only.
    static BundleInfo forProgram(const QString& identifier);

    // The running program's table. Executables call setMainIdentifier() first thing in main();
    // without it the program counts as the main application.
    static BundleInfo main();
    static void setMainIdentifier(const QString& identifier);
    static QString mainIdentifier();
    // Whether the running program lies in `folder` (a build tree, say), links resolved; an
    // empty folder holds nothing.
    static bool runsFrom(const QString& folder);

    QVariant value(const QString& key) const;
    // Absent when the key is missing or not a string.
    std::optional<QString> string(const QString& key) const;
    // Absent when the key is missing or not a list of strings.
    std::optional<QStringList> stringList(const QString& key) const;

    QString identifier() const;
    QStringList urlSchemes() const;
    const QVariantMap& entries() const { return entries_; }

private:
    QVariantMap entries_;
};

// "123-abc" -> "com.googleusercontent.apps.123-abc": the scheme of the OAuth redirect.
QString reversedClientId(const QString& clientIdPrefix);
// Whether `scheme` has the form of a reversed client identifier (whichever client's).
bool isReversedClientIdScheme(const QString& scheme);

}  // namespace platform

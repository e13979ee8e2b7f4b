/*
 * Runs validatedIdTokenClaims over a table of ID tokens built from JSON claims, with a fixed
 * issuer, client and current time. Tokens that pass must yield their claims with the email intact,
 * and every refused one must report oauth::invalidIdToken. The signature segment is always the
 * same fixed text.
 */
#include "googleapi/Jwt.h"

#include "googleapi/OAuthErrors.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

using googleapi::validatedIdTokenClaims;

namespace {

const QString kIssuer = "https://accounts.google.com";
const QString kClient = "123-abc.apps.googleusercontent.com";
// A fixed instant keeps the expiry rows independent of the real clock.
const QDateTime kNow = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);

// The header and claims are written as compact JSON in unpadded base64url and joined by dots with
// a constant third segment, giving the three-part form.
QString token(const QJsonObject& claims)
{
    auto part = [](const QJsonObject& o) {
        return QString::fromLatin1(QJsonDocument(o).toJson(QJsonDocument::Compact).toBase64(
            QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    };
    return part({{"alg", "RS256"}}) + "." + part(claims) + ".c2lnbmF0dXJl";
}

// Starts from claims that pass, expiring one hour after kNow, and overwrites any key given in
// `changes`. A null QJsonValue is stored as null rather than removing the key, which is why a
// separate row removes exp outright.
QJsonObject claims(QJsonObject changes = {})
{
    QJsonObject c{{"iss", kIssuer}, {"aud", kClient}, {"exp", kNow.toSecsSinceEpoch() + 3600},
                  {"email", "alice@example.com"}};
    for (auto it = changes.begin(); it != changes.end(); ++it)
        c.insert(it.key(), it.value());
    return c;
}

}  // namespace

TEST(JwtTest, IdTokenClaimsAreChecked)
{
    struct Row {
        const char* name;
        QString idToken;
        bool valid;
    };
    const qint64 now = kNow.toSecsSinceEpoch();
    // An exp 30 seconds before kNow still passes, but one 3600 seconds before does not. The
    // remaining expiry rows are all refused: doubles beyond any integer, a time after year 9999, a
    // negative value, and numbers written as text.
    const std::vector<Row> rows = {
        {"valid", token(claims()), true},
        {"issuer without scheme, as Google writes it", token(claims({{"iss", "accounts.google.com"}})), true},
        {"our client among audiences, named by azp",
         token(claims({{"aud", QJsonArray{"other", kClient}}, {"azp", kClient}})), true},
        {"within the clock-skew minute", token(claims({{"exp", now - 30}})), true},
        {"wrong issuer", token(claims({{"iss", "https://evil.example"}})), false},
        {"issuer that only starts alike", token(claims({{"iss", "https://accounts.google.com.evil"}})), false},
        {"wrong audience", token(claims({{"aud", "other.apps.googleusercontent.com"}})), false},
        {"several audiences without azp", token(claims({{"aud", QJsonArray{"other", kClient}}})), false},
        {"expired", token(claims({{"exp", now - 3600}})), false},
        {"no expiry", token(claims({{"exp", QJsonValue()}})), false},
        {"expiry missing altogether", token([] { QJsonObject c = claims(); c.remove("exp"); return c; }()), false},
        {"expiry beyond any integer (1e300)", token(claims({{"exp", 1e300}})), false},
        {"expiry 4.44e74", token(claims({{"exp", 4.44e74}})), false},
        {"expiry after year 9999", token(claims({{"exp", 253'402'300'800.0}})), false},
        {"negative expiry", token(claims({{"exp", -5}})), false},
        {"expiry as a numeric text", token(claims({{"exp", "9223372036854775807"}})), false},
        {"expiry as a word", token(claims({{"exp", "abc"}})), false},
        {"not a JWT", "abc.def", false},
        {"payload not base64url", "eyJ.!!!.sig", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        platform::Error error;
        const auto result = validatedIdTokenClaims(row.idToken, kIssuer, kClient, kNow, &error);
        // On success the claims come back and the email must be among them. On failure the code is
        // read from the error out-parameter.
        EXPECT_EQ(result.has_value(), row.valid);
        if (row.valid)
            EXPECT_EQ(result->value("email").toString(), "alice@example.com");
        else
            EXPECT_EQ(error.code, googleapi::oauth::invalidIdToken);
    }
}

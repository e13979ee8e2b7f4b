// The web side of the fake: the preview page of a file's web view link, for the quick-look
// panel, and the page a click on a file, or its web view link, opens in the browser. Like
// Drive's, the preview page answers only a bearer token of an account that has the file; a
// browser brings no token, so the open page names any account's file.

#include "tools/fakedrive/FakeDriveServerPrivate.h"

namespace fakedrive {

namespace {

const QRegularExpression kPreviewPath(
    QStringLiteral("^/(file|document|spreadsheets|presentation|drawings|forms)/d/([A-Za-z0-9_-]+)/preview$"));
const QString kSheetPath = QStringLiteral("/preview/sheet.svg");
const QString kRedirectPath = QStringLiteral("/preview/redirect");
const QString kFramePath = QStringLiteral("/preview/frame");
const QString kScriptPath = QStringLiteral("/preview/script.js");
const QString kOpenPath = QStringLiteral("/open");
// A file's web view link as Drive gives it ("view" for files, "edit" for Google documents).
const QRegularExpression kViewPath(
    QStringLiteral("^/(file|document|spreadsheets|presentation|drawings|forms)/d/([A-Za-z0-9_-]+)/(view|edit)$"));

// A page of a document: what the same-origin image of every preview shows.
const QByteArray kSheet =
    "<svg xmlns='http://www.w3.org/2000/svg' width='480' height='560' viewBox='0 0 480 560'>"
    "<rect width='480' height='560' rx='4' fill='#ffffff' stroke='#c8ccd2'/>"
    "<rect x='48' y='56' width='260' height='18' rx='3' fill='#1a73e8'/>"
    "<g fill='#d5d9de'>"
    "<rect x='48' y='110' width='384' height='10' rx='2'/><rect x='48' y='136' width='360' height='10' rx='2'/>"
    "<rect x='48' y='162' width='384' height='10' rx='2'/><rect x='48' y='188' width='300' height='10' rx='2'/>"
    "<rect x='48' y='240' width='384' height='10' rx='2'/><rect x='48' y='266' width='340' height='10' rx='2'/>"
    "<rect x='48' y='292' width='384' height='10' rx='2'/><rect x='48' y='318' width='220' height='10' rx='2'/>"
    "</g><rect x='48' y='370' width='384' height='140' rx='3' fill='#e8f0fe'/></svg>";

// A bare redirect: only the status the caller passes and a Location holding the encoded target.
HttpResponse redirectTo(const QUrl& target, int status)
{
    HttpResponse r;
    r.status = status;
    r.setHeader("Location", target.toEncoded());
    return r;
}

// Every name, type and configured URL goes through this before it is placed into page HTML.
QString escaped(const QString& text)
{
    return text.toHtmlEscaped();
}

}  // namespace

bool FakeDriveServer::Private::isPreviewPath(const QString& path)
{
    // Must accept exactly the paths preview() answers; a path added to one needs adding to the
    // other.
    return path == kOpenPath || kViewPath.match(path).hasMatch() || path == kSheetPath || path == kRedirectPath ||
           path == kFramePath || path == kScriptPath || kPreviewPath.match(path).hasMatch();
}

HttpResponse FakeDriveServer::Private::preview(const HttpRequest& request) const
{
    // Only GET is answered; any other method gets a Drive-style 405 error.
    if (request.method != "GET")
        return googleError(405, "methodNotAllowed", "Method not allowed.");
    HttpResponse r;
    // The open page is reached by /open?id=… or by a web view link such as /document/d/ID/edit;
    // neither checks a token.
    if (request.path == kOpenPath)
        return openPage(request.queryValue(QStringLiteral("id")));
    if (const QRegularExpressionMatch view = kViewPath.match(request.path); view.hasMatch())
        return openPage(view.captured(2));
    // The page image needs no token, so the preview page can load it from its own origin.
    if (request.path == kSheetPath) {
        r.setHeader("Content-Type", "image/svg+xml");
        r.body = kSheet;
        return r;
    }
    const int redirectStatus = previewExtras.redirectStatus;
    // Each redirect path answers only when its target is set, otherwise 404; the page embeds them
    // only under the same condition.
    if (request.path == kRedirectPath || request.path == kFramePath) {
        const QUrl& target = request.path == kFramePath ? previewExtras.redirectedFrame : previewExtras.redirectedImage;
        return target.isEmpty() ? googleError(404, "notFound", "No redirect.") : redirectTo(target, redirectStatus);
    }
    if (request.path == kScriptPath) {
        r.setHeader("Content-Type", "text/javascript");
        r.body = "fetch('/preview/sheet.svg?by=fetch');";
        return r;
    }

    // Of the paths isPreviewPath accepts, only the preview form is left by here; group 2 of the
    // match is the file id.
    const QString id = kPreviewPath.match(request.path).captured(2);
    const QString email = accountOf(request.header("authorization"));
    // The token is the authorization header after its first 7 characters ("Bearer "), trimmed.
    const AccessTokenInfo token = accessTokens.value(QString::fromLatin1(request.header("authorization").mid(7).trimmed()));
    const FakeFile* file = email.isEmpty() ? nullptr : model.findFile(email, id);
    // No resolvable account, a file that account lacks, or a token past its expiry all get the
    // same 401 sign-in page with a Bearer challenge.
    if (!file || token.expiry < model.now()) {
        r.status = 401;
        r.setHeader("Content-Type", "text/html; charset=utf-8");
        r.setHeader("WWW-Authenticate", "Bearer");
        r.body = "<!doctype html><title>Sign in</title><p>You need access.</p>";
        return r;
    }
    // Checked only after access, so a configured page redirect never reaches a caller without a
    // valid token.
    if (!previewExtras.pageRedirect.isEmpty())
        return redirectTo(previewExtras.pageRedirect, redirectStatus);

    // Both %1 take the escaped file name (title and heading); %2 is the same-origin image.
    QString html = QStringLiteral(
                       "<!doctype html><html><head><meta charset='utf-8'><title>%1</title><style>"
                       "body{margin:0;font:15px sans-serif;color:#202124;background:#f1f3f4;text-align:center}"
                       "h1{font-size:18px;font-weight:600;margin:22px 0 16px}img.sheet{box-shadow:0 1px 4px #0003}"
                       "</style></head><body><h1 id='name'>%1</h1><img class='sheet' src='%2' alt=''>")
                       .arg(escaped(file->name), kSheetPath);
    // Each extra element is added only when its setting is present, with a fixed id (cross,
    // redirected, frame, away) by which the page's parts can be found.
    const PreviewPageExtras& extras = previewExtras;
    if (!extras.crossOriginImage.isEmpty())
        html += QStringLiteral("<img id='cross' src='%1' width='1' height='1' alt=''>")
                    .arg(escaped(QString::fromLatin1(extras.crossOriginImage.toEncoded())));
    if (!extras.redirectedImage.isEmpty())
        html += QStringLiteral("<img id='redirected' src='%1' width='1' height='1' alt=''>").arg(kRedirectPath);
    if (!extras.redirectedFrame.isEmpty())
        html += QStringLiteral("<iframe id='frame' src='%1' width='40' height='40'></iframe>").arg(kFramePath);
    if (!extras.crossOriginScript.isEmpty())
        html += QStringLiteral("<script src='%1'></script>")
                    .arg(escaped(QString::fromLatin1(extras.crossOriginScript.toEncoded())));
    if (extras.sameOriginScript)
        html += QStringLiteral("<script src='%1'></script>").arg(kScriptPath);
    if (!extras.link.isEmpty())
        html += QStringLiteral("<p><a id='away' href='%1'>Elsewhere</a></p>")
                    .arg(escaped(QString::fromLatin1(extras.link.toEncoded())));
    html += QStringLiteral("</body></html>");
    r.setHeader("Content-Type", "text/html; charset=utf-8");
    // Marked private and not to be stored, as the page shows an account's file name.
    r.setHeader("Cache-Control", "private, no-store");
    r.body = html.toUtf8();
    return r;
}

// Searches the accounts in the order accountEmails gives and takes the first that has the id; an
// empty id stops findFile from being called at all, so it ends in the 404 page.
HttpResponse FakeDriveServer::Private::openPage(const QString& id) const
{
    const FakeFile* file = nullptr;
    for (const QString& email : model.accountEmails()) {
        if (!id.isEmpty() && (file = model.findFile(email, id)))
            break;
    }
    HttpResponse r;
    r.setHeader("Content-Type", "text/html; charset=utf-8");
    if (!file) {
        r.status = 404;
        r.body = "<!doctype html><title>Not found</title><p>No such file.</p>";
        return r;
    }
    r.setHeader("Cache-Control", "private, no-store");
    r.body = QStringLiteral("<!doctype html><html><head><meta charset='utf-8'><title>%1</title></head>"
                            "<body><h1 id='name'>%1</h1><p id='type'>%2</p></body></html>")
                 .arg(escaped(file->name), escaped(file->mimeType))
                 .toUtf8();
    return r;
}

void FakeDriveServer::setWebOrigin(const QUrl& origin)
{
    d->model.webOrigin = origin.isEmpty() ? QString() : origin.adjusted(QUrl::StripTrailingSlash).toString();
}

QUrl FakeDriveServer::webOrigin() const
{
    return QUrl(d->model.webOrigin);
}

void FakeDriveServer::setPreviewExtras(const PreviewPageExtras& extras)
{
    // Replaces every extra at once; later preview requests read the new set.
    d->previewExtras = extras;
}

}  // namespace fakedrive

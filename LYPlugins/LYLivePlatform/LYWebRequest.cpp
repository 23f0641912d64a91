/*
 * Blocking web requests over LYCurlSimple, each ending in a Reply that holds either a body or an
 * error text. The overloads without a curl object make one for the single call; postForAnswer and
 * publicPage build on post and get, log a failure and reduce the Reply to what their callers take.
 * The login cookie is held to its site by siteCookie alone: get and post send whatever cookie they
 * are given.
 */
#include "LYWebRequest.h"

#include "LYSessionLog.h"
#include "LYSiteDomain.h"

#include <QUrl>

namespace LYWebRequest {

Reply get(LYCurlSimple &curl, const QString &url, const std::string &cookie)
{
    Reply reply;
    reply.body = curl.GetSimple(url, cookie, nullptr);
    reply.code = curl.lastError();
    // publicPage returns the body without looking at the code, so a partly received answer must
    // not outlive a failed transfer.
    if (!reply.ok()) {
        reply.body.clear();
        reply.error = curl.lastErrorString();
    }
    return reply;
}

Reply get(const QString &url, const std::string &cookie)
{
    LYCurlSimple curl;
    return get(curl, url, cookie);
}

Reply post(LYCurlSimple &curl, const QString &url, const QByteArray &body, const std::string &cookie)
{
    Reply reply;
    std::string response;
    // Zeroed, so that a failure for which nothing is written here reads as an empty text.
    char errorText[CURL_ERROR_SIZE] = {};
    reply.code = curl.PostSimple(url.toStdString(), body.toStdString(), errorText, response, cookie, nullptr);
    if (reply.ok())
        reply.body = QString::fromUtf8(response.data(), int(response.size()));
    else
        reply.error = QString::fromUtf8(errorText);
    return reply;
}

Reply post(const QString &url, const QByteArray &body, const std::string &cookie)
{
    LYCurlSimple curl;
    return post(curl, url, body, cookie);
}

bool postForAnswer(LYCurlSimple &curl, const QString &url, const QString &body, const QString &cookie,
                   const QString &what, QString *answer)
{
    const Reply reply = post(curl, url, body.toUtf8(), cookie.toUtf8().toStdString());
    if (!reply.ok())
        LY_SLOG << what << QStringLiteral("request failed, code") << QString::number(int(reply.code));
    if (answer)
        *answer = reply.ok() ? reply.body : reply.error;
    return reply.ok();
}

bool onSite(const QString &url, const QString &siteDomain)
{
    return LYSiteDomain::belongsTo(QUrl(url).host(), siteDomain);
}

std::string siteCookie(const QString &url, const QString &siteDomain, const QString &cookie)
{
    return onSite(url, siteDomain) ? cookie.toUtf8().toStdString() : std::string();
}

QString publicPage(const QString &url, const char *what)
{
    const QUrl parsed(url, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    // Text such as "example.com/1" parses as a bare path, without scheme or host, and is turned
    // away here before any request is made.
    if (!parsed.isValid() || parsed.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        LY_SLOG << QStringLiteral("%1: no http(s) address").arg(QLatin1String(what));
        return QString();
    }
    const Reply reply = get(url, std::string());
    if (!reply.ok())
        LY_SLOG << QStringLiteral("%1 request failed:").arg(QLatin1String(what)) << reply.error;
    return reply.body;
}

} // namespace LYWebRequest

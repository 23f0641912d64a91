#pragma once

#include "LYCurlSimple.h"

#include <QByteArray>
#include <QString>

#include <string>

// The blocking requests the platforms make on their web hosts, for worker
// threads: one GET or POST with the login cookie and libcurl's error text
// kept, the rule that the login cookie goes only to the platform's own site,
// and a page fetched without a cookie from an http(s) address only. What a
// request's outcome means, and what is logged of it, stays the caller's.
namespace LYWebRequest {

struct Reply
{
    CURLcode code = CURLE_OK;
    QString body;  // the answer's body when the transfer went through
    QString error; // why it did not: the transfer's error text
    bool ok() const { return code == CURLE_OK; }
};

// One GET; cookie (may be empty) goes as the Cookie header.
Reply get(LYCurlSimple &curl, const QString &url, const std::string &cookie);
Reply get(const QString &url, const std::string &cookie);
// One POST of body (a form or JSON text, its values encoded already).
Reply post(LYCurlSimple &curl, const QString &url, const QByteArray &body, const std::string &cookie);
Reply post(const QString &url, const QByteArray &body, const std::string &cookie);
// A POST of a form body with the login cookie whose *answer (when given) is
// the answer's body, or the transfer's error text when it failed (then
// false, and "<what> request failed, code <n>" in the session log). Neither
// the cookie nor the answer reaches the log.
bool postForAnswer(LYCurlSimple &curl, const QString &url, const QString &body, const QString &cookie,
                   const QString &what, QString *answer);

// url's host is the site's registrable domain (LYSiteDomain) or lies under
// it: only such a request may carry the login cookie.
bool onSite(const QString &url, const QString &siteDomain);
// The cookie to send with a request to url: the login cookie on the site,
// nothing anywhere else.
std::string siteCookie(const QString &url, const QString &siteDomain, const QString &cookie);

// One GET without a cookie of an absolute http(s) address with a host.
// Empty, with "<what>: no http(s) address" or "<what> request failed: <error>"
// in the session log, when url is no such address or the transfer failed.
QString publicPage(const QString &url, const char *what);

} // namespace LYWebRequest

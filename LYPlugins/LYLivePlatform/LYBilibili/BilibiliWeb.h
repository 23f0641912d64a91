#pragma once

#include <QJsonObject>
#include <QString>

#include <string>

// Where and how the plug-in reaches the platform's web side: its services.ini
// addresses, each reached by the scheme it names, and the blocking requests
// on them. The keys and their defaults belong to this plug-in; every function
// here registers them before it reads one, and so does the interface object.
// Only the main site has a known public address; the other hosts are set in
// services.ini.
//
//   bilibili.account  account host (web login)      (none)
//   bilibili.api      live API host                 (none)
//   bilibili.live     live site host                (none)
//   bilibili.web      main site (a finished login)  https://www.bilibili.com
namespace BilibiliWeb {

// Registers the keys above with their defaults; cheap after the first call.
void registerAddresses();

// The account host's key, registered; the login dialog builds its page on it.
QString accountKey();

// "scheme://host[:port]" + path (already percent-encoded) + "?" + query when
// one is given; empty when the host is not configured or not http(s).
QString apiUrl(const QString &path, const QString &query = QString());
QString liveUrl(const QString &path, const QString &query = QString());

// "scheme://host[:port]/" of the live site (room addresses start with it)
// and of the main site (where the login lands); empty when not configured.
QString liveRoot();
QString mainRoot();

// The platform's own site: the registrable domain of the account host; the
// login takes cookies only from it.
QString siteDomain();

// A value for a query or form: percent-encoded.
QString encoded(const QString &value);

// One GET; the cookie (may be empty) goes as the Cookie header. Empty when
// the address is empty or the transfer failed (logged under what).
QString get(const QString &url, const std::string &cookie, const char *what);
// One POST of a form body; false when the address is empty or the transfer
// failed (logged under what), the reply in *reply otherwise.
bool post(const QString &url, const QString &body, const std::string &cookie, const char *what, QString *reply);

// A reply read as one JSON object; empty when it is not one.
QJsonObject object(const QString &reply);
// Its "data" object; empty when there is none.
QJsonObject data(const QString &reply);
// "code" is there and is the number 0.
bool codeIsZero(const QJsonObject &reply);

} // namespace BilibiliWeb

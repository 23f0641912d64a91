/*
 * Gets the push address and key of the user's stream by a chain of GETs with the login cookie, and
 * returns them in a record. run first collects avatar, room address and name, then asks for an
 * open stream and opens one only if there is none. That makes three requests for an open stream
 * and five otherwise, one after the other on the calling thread. Failed steps yield empty texts
 * instead of stopping the chain; only a missing address or key makes the start fail.
 */
#include "HuyaLiveStart.h"

#include "HuyaWebAddress.h"
#include "LYJsonText.h"
#include "LYLiveDataRecord.h"
#include "LYSessionLog.h"
#include "LYWebRequest.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>

namespace HuyaLiveStart {

namespace {

// The pattern needs one group, whose text is the result; no match gives an empty string.
QString capture(const QString &text, const QString &pattern)
{
    const QRegularExpressionMatch match = QRegularExpression(pattern).match(text);
    return match.hasMatch() ? match.captured(1) : QString();
}

// A reply that is not JSON or has no "data" becomes an empty object, so the texts read from it are
// empty too.
QJsonObject dataOf(const QString &reply)
{
    return LYJsonText::readObject(reply).value(QStringLiteral("data")).toObject();
}

QString textOf(const QJsonObject &object, const char *key)
{
    return LYJsonText::text(object.value(QLatin1String(key)), 15);
}

// A GET with the login cookie. The cookie goes only to a host under the web
// root's registrable domain; any other is not asked at all.
QString get(const QString &key, const QString &path, const QString &query, const QString &cookie)
{
    const QString url = HuyaWebAddress::url(key, path, query);
    if (url.isEmpty()) {
        LY_SLOG << "live start: no address (services.ini" << key << ") for" << path;
        return QString();
    }
    if (!LYWebRequest::onSite(url, HuyaWebAddress::siteDomain())) {
        LY_SLOG << "live start:" << key << "is not under the web root's domain; not asked";
        return QString();
    }
    const LYWebRequest::Reply reply = LYWebRequest::get(url, cookie.toUtf8().toStdString());
    if (!reply.ok())
        LY_SLOG << "live start:" << path << "failed:" << reply.error;
    return reply.body;
}

QString userCentre(const QString &query, const QString &cookie)
{
    return get(HuyaWebAddress::userCentreKey(), QStringLiteral("/index.php"), query, cookie);
}

} // namespace

// The value runs up to the first semicolon, which must be there: "yyuid=123; a=1" gives 123.
QString uidOf(const QString &cookie)
{
    return capture(cookie, QStringLiteral("yyuid=(.+?);"));
}

// The brackets are the full-width ones, written as escapes: the page's "YY:123" between them gives
// 123.
QString yyOf(const QString &userCentrePage)
{
    return capture(userCentrePage, QStringLiteral("<em>\uFF08YY:(.+?)\uFF09</em>"));
}

// The class name is matched letter for letter as spelled here, so correcting it would stop the
// match. The dot does not cross a line break, so the name must stand on one line.
QString nameOf(const QString &userCentrePage)
{
    return capture(userCentrePage, QStringLiteral("uesr_n\">(.+?)</h2>"));
}

QString run(const QString &cookie, const QString &roomName, const QString &rtmpType)
{
    LYLiveDataRecord::Success found; // the six texts; empty unless the start succeeds
    bool alreadyOpen = false;

    // Checked up front so that nothing is sent, not even the user information request to its own
    // host, when the stream could not be asked for.
    if (HuyaWebAddress::origin(HuyaWebAddress::userCentreKey()).isEmpty()) {
        LY_SLOG << "live start: no user-centre host (services.ini huya.usercentre)";
    } else {
        const QString info = get(HuyaWebAddress::userInfoKey(), QStringLiteral("/user/getUserInfo"),
                                 QStringLiteral("callback=&") + HuyaWebAddress::param(QStringLiteral("uid"), uidOf(cookie)),
                                 cookie);
        const QString avatar = textOf(dataOf(info), "avatar");

        const QString page = get(HuyaWebAddress::userCentreKey(), QStringLiteral("/"), QString(), cookie);
        const QString yy = yyOf(page);
        const QString root = HuyaWebAddress::webRoot();
        // Without a web root or a YY number the room address stays empty, which does not stop the
        // start.
        const QString room = root.isEmpty() || yy.isEmpty() ? QString() : root + QString::fromLatin1(QUrl::toPercentEncoding(yy));
        const QString name = nameOf(page);

        QJsonObject data = dataOf(userCentre(QStringLiteral("m=ProfileSetting&do=ajaxQueryRtmpAddr"), cookie));
        QString addr = textOf(data, "rtmpAddr");
        QString key = textOf(data, "rtmpKey");
        // Both parts are needed to push: an address without a key counts as not open and leads to
        // the opening request.
        alreadyOpen = !addr.isEmpty() && !key.isEmpty();
        if (!alreadyOpen) {
            // Opening sends back the game and title the user centre holds now. The roomName and
            // rtmpType arguments are not used for it.
            const QJsonObject game = dataOf(userCentre(QStringLiteral("m=ProfileSetting&do=ajaxGetGameInfoNew"), cookie))
                                         .value(QStringLiteral("rtmpInfo"))
                                         .toObject();
            // One name serves as both the field read from the game information and the query
            // parameter, so the two must stay equal.
            const auto param = [&game](const char *name) {
                return HuyaWebAddress::param(QLatin1String(name), textOf(game, name));
            };
            data = dataOf(userCentre(QStringLiteral("m=ProfileSetting&do=ajaxGetOpenRtmpAddr&") + param("game_id") + '&'
                                         + param("live_desc") + '&' + param("game_name") + '&' + param("live_flag")
                                         + QStringLiteral("&read_only=0"),
                                     cookie));
            addr = textOf(data, "rtmpAddr");
            key = textOf(data, "rtmpKey");
        }
        // Push address and key are secrets: lengths only.
        LY_SLOG << QStringLiteral("live start: stream %1, push address of %2 characters, key of %3 characters")
                       .arg(alreadyOpen ? QStringLiteral("already open") : QStringLiteral("opened"))
                       .arg(addr.size())
                       .arg(key.size());
        if (addr.isEmpty() || key.isEmpty()) {
            LY_SLOG << "get stream code Fail!";
            alreadyOpen = false;
        } else {
            found.rtmp = addr;
            found.code = key;
            found.roomUrl = room;
            found.iconUrl = avatar;
            found.uname = name;
            found.cookie = cookie;
        }
    }

    QString record;
    // A failed start also returns a record, with its texts left empty, so the caller tells failure
    // by the content.
    LYLiveDataRecord::setTexts(record, found);
    // A stream opened just now is returned without "extra"; only one that was already open carries
    // the wanted title and game along.
    if (!alreadyOpen)
        return record;
    QJsonObject object = QJsonDocument::fromJson(record.toUtf8()).object();
    object.insert(QStringLiteral("extra"), QJsonObject{{"roomName", roomName}, {"rtmpType", rtmpType}});
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace HuyaLiveStart

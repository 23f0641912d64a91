/*
 * Carries one live start from the login cookie to a finished record. run does the requests in a
 * fixed order on one curl handle, and the small page readers pull the key, address, title and
 * category out of the settings page's HTML by pattern, so a change in that markup shows up as
 * empty results. A record with empty fields reports a failed or stopped start, while an empty
 * string means there is no record to deliver.
 */
#include "LongzhuLiveStart.h"

#include "LYCurlSimple.h"
#include "LYJobThread.h"
#include "LYJsonText.h"
#include "LYLiveDataRecord.h"
#include "LYResolveJson.h"
#include "LYSessionLog.h"
#include "LYWebRequest.h"
#include "LongzhuPollReply.h"
#include "LongzhuWebAddress.h"

#include <QJsonObject>
#include <QRegularExpression>

#include <string>

// Cookies, stream keys and push addresses never reach the log: steps,
// outcomes and lengths do.

namespace {

// Must match the word the channel dialog and LongzhuLive put into a closed choice; otherwise a
// closed dialog would be posted as a title and a category.
const QString kClosed = QStringLiteral("LYClose");
// The key ends at the first "&amp" after it, the escaped ampersand that separates it from its
// query in the HTML.
const QString kKeyPattern = QStringLiteral("id=\"up_stream_key\" value=(.+?)&amp");

QString regexFrom(const QString &text, const QString &pattern)
{
    return LYResolveJson::instance()->regexFrom(text, pattern);
}

QJsonObject objectOf(const QByteArray &reply)
{
    QJsonObject object;
    LYJsonText::parseObject(reply.constData(), reply.size(), &object);
    return object;
}

// A missing key, a null or a number gives an empty string, which run later treats as a missing
// value.
QString stringOf(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? value.toString() : QString();
}

QByteArray getForBrowser(LYCurlSimple &curl, const QString &url, const std::string &cookie, const char *what)
{
    const QByteArray reply = curl.GetSimpleForBrowser(url, cookie, nullptr);
    if (curl.lastError() != CURLE_OK)
        LY_SLOG << "live start:" << what << "request failed:" << curl.lastErrorString();
    return reply;
}

QString getPage(LYCurlSimple &curl, const QString &url, const std::string &cookie)
{
    const QString page = curl.GetSimple(url, cookie, nullptr);
    if (curl.lastError() != CURLE_OK)
        LY_SLOG << "live start: settings page request failed:" << curl.lastErrorString();
    return page;
}

// Returns the transport code and logs only the size of the answer. Whether a setting took effect
// shows in the page that run reads afterwards.
CURLcode post(LYCurlSimple &curl, const QString &url, const QString &body, const std::string &cookie)
{
    const LYWebRequest::Reply reply = LYWebRequest::post(curl, url, body.toUtf8(), cookie);
    if (!reply.ok())
        LY_SLOG << "live start: setting post failed, code" << int(reply.code) << reply.error;
    else
        LY_SLOG << QStringLiteral("live start: setting post answered with %1 bytes").arg(reply.body.toUtf8().size());
    return reply.code;
}

} // namespace

QString LongzhuLiveStart::streamKeyOf(const QString &page)
{
    return regexFrom(page, kKeyPattern);
}

// For id="up_stream_key" value=abc&amp;sign=1 class the key is abc, the query is sign=1 and the
// code is abc&sign=1. Without a key the result is empty; with a key but no query it is the key and
// a trailing "&".
QString LongzhuLiveStart::streamCodeOf(const QString &page)
{
    const QRegularExpressionMatch key = QRegularExpression(kKeyPattern).match(page);
    if (!key.hasMatch())
        return QString();
    // The query right after the key, not an earlier "&amp;" of the page.
    const QString query =
        QRegularExpression(QStringLiteral("&amp;(.+?) class")).match(page, key.capturedStart(0)).captured(1);
    return key.captured(1) + QLatin1Char('&') + query;
}

QString LongzhuLiveStart::pushAddressOf(const QString &page)
{
    return regexFrom(page, QStringLiteral("id=\"up_stream_host\" value=\"(.+?)/\""));
}

QString LongzhuLiveStart::titleOf(const QString &page)
{
    return regexFrom(page, QStringLiteral("class=\"plu-text-width-video\" value=\"(.+?)\">"));
}

// The pattern relies on the page's exact spacing, two spaces between the value and "checked":
// value="42"  checked gives 42.
QString LongzhuLiveStart::checkedGameOf(const QString &page)
{
    return regexFrom(page, QStringLiteral("value=\"(\\d+)\"  checked"));
}

// withLines is true for a newly chosen setting and false when the present one is posted back.
// Title abc and category 7 with lines give liveStreamType=12&BoardCastTitle=abc&lines=12&gameId=7.
QString LongzhuLiveStart::settingBody(const QString &title, const QString &gameId, bool withLines)
{
    using LongzhuWebAddress::encode;
    return QStringLiteral("liveStreamType=12&BoardCastTitle=") + encode(title)
           + (withLines ? QStringLiteral("&lines=12&gameId=") : QStringLiteral("&gameId=")) + encode(gameId);
}

QString LongzhuLiveStart::run(const QString &cookie, const QString &givenRoomName, const QString &givenRtmpType,
                              const AskChoice &ask, const Pauses &pauses)
{
    // Every exit after an error or a stop returns this record, and a successful start fills in a
    // copy of it.
    const QString failure = LYLiveDataRecord::initial(LYLiveDataRecord::Start::WithCookie);
    const std::string cookieBytes = cookie.toUtf8().toStdString();
    LYCurlSimple curl;

    // The anchor and the room.
    const QString me = LongzhuWebAddress::url(LongzhuWebAddress::userKey(),
                                              QStringLiteral("/user/getcurrentuserinfo?with=9163"));
    if (me.isEmpty()) {
        LY_SLOG << "live start: no user API host (services.ini longzhu.user)";
        return failure;
    }
    const QJsonObject user = objectOf(getForBrowser(curl, me, cookieBytes, "user"));
    const QString uid = LongzhuPollReply::integerText(user.value(QLatin1String("uid")));
    const QString username = stringOf(user, "username");
    const QString avatar = stringOf(user, "avatar");
    // Without a uid the room is asked for with "-1" and the start goes on; the address checks
    // below and the final check on the name decide whether it fails.
    const QJsonObject space = objectOf(getForBrowser(
        curl,
        LongzhuWebAddress::url(LongzhuWebAddress::userKey(),
                               QStringLiteral("/user/spaceheader?userid=")
                                   + LongzhuWebAddress::encode(uid.isEmpty() ? QStringLiteral("-1") : uid)),
        cookieBytes, "room"));
    const QString domain = stringOf(space.value(QLatin1String("room")).toObject(), "domain");
    LY_SLOG << "live start: uid" << uid << "room" << domain;

    // Both addresses are checked before the first post, so a start that could not produce a
    // complete record leaves the room's setting untouched.
    const QString roomUrl = LongzhuWebAddress::roomUrl(domain);
    const QString settingsUrl = LongzhuWebAddress::settingsUrl(domain);
    if (settingsUrl.isEmpty()) {
        LY_SLOG << "live start: no anchor-settings host (services.ini longzhu.anchor)";
        return failure;
    }
    if (roomUrl.isEmpty()) {
        LY_SLOG << "live start: no room-page host (services.ini longzhu.room)";
        return failure;
    }

    // A room with a stream key already: its present setting goes back first.
    const QString page = getPage(curl, settingsUrl, cookieBytes);
    if (!streamKeyOf(page).isEmpty()) {
        LY_SLOG << "live start: the room has a stream key; its present setting is posted";
        // The result is not used: a failed post here is logged and the start continues, unlike the
        // post of the new choice further down.
        post(curl, settingsUrl, settingBody(titleOf(page), checkedGameOf(page), false), cookieBytes);
    }

    QString roomName = givenRoomName;
    QString rtmpType = givenRtmpType;
    // One given value is enough to skip the question: a title with an empty category is posted as
    // it is.
    if (roomName.isEmpty() && rtmpType.isEmpty()) {
        // Blocks until the user has chosen, so everything below waits for the dialog.
        const QString choice = ask ? ask(settingsUrl, cookie) : QString();
        LYResolveJson *json = LYResolveJson::instance();
        roomName = json->getString(choice, QStringLiteral("roomName"));
        rtmpType = json->getString(choice, QStringLiteral("rtmpType"));
        LY_SLOG << "live start: chosen" << roomName << rtmpType;
        // Both values must be the closing word, so a room titled "LYClose" with a real category
        // still starts. Without a way to ask, the start ends like a closed dialog.
        if (!ask || (roomName == kClosed && rtmpType == kClosed)) {
            LY_SLOG << "live start: the channel dialog was closed; no record";
            return QString();
        }
    }

    const QString body = settingBody(roomName, rtmpType, true);
    LY_SLOG << body;
    // A false result means the worker is being stopped. Leaving here keeps the new setting from
    // being posted.
    if (!Rara::LYJobThread::pause(pauses.beforeSetMs)) {
        LY_SLOG << "live start: stopped before the setting was posted";
        return failure;
    }
    if (post(curl, settingsUrl, body, cookieBytes) != CURLE_OK) {
        LY_SLOG << "get stream code Fail!";
        return failure;
    }
    if (!Rara::LYJobThread::pause(pauses.beforeReadMs)) {
        LY_SLOG << "live start: stopped before the stream code was read";
        return failure;
    }
    // The page is fetched again because the first copy dates from before the post; the address and
    // the code must come from the page as it stands with the new setting.
    const QString page2 = getPage(curl, settingsUrl, cookieBytes);
    const QString rtmp = pushAddressOf(page2);
    const QString code = streamCodeOf(page2);
    LY_SLOG << QStringLiteral("live start: uname %1, icon %2, push address of %3 characters, code of %4, room %5")
                   .arg(username, avatar)
                   .arg(rtmp.size())
                   .arg(code.size())
                   .arg(roomUrl);

    // A key that was found gives at least two characters, one of the key and the "&", so a size of
    // 0 or 1 means the page showed no key.
    if (rtmp.isEmpty() || code.size() <= 1 || roomUrl.isEmpty() || username.isEmpty()) {
        LY_SLOG << "get stream code Fail!";
        return failure;
    }
    LYResolveJson *json = LYResolveJson::instance();
    QString extra;
    json->setString(extra, QStringLiteral("roomName"), roomName);
    json->setString(extra, QStringLiteral("rtmpType"), rtmpType);
    // The room's domain name serves as the room id here, not the numeric uid.
    json->setString(extra, QStringLiteral("roomId"), domain);
    QString record = failure;
    LYLiveDataRecord::Success success;
    success.rtmp = rtmp;
    success.code = code;
    success.roomUrl = roomUrl;
    success.iconUrl = avatar;
    success.uname = username;
    success.cookie = cookie;
    success.channelSetting = extra;
    LYLiveDataRecord::setSuccess(record, success);
    return record;
}

/*
 * Starts a show in a fixed order of blocking requests over one curl object: room page, anchor
 * menu, the show itself when it is not yet on, live code, then the room API for name and avatar.
 * The room page comes first because it yields the room id and the ccn value that the later posts
 * send. All exits return the same record, filled in either by the failed helper or by the success
 * block at the end.
 */
#include "DouyuLiveJob.h"

#include "DouyuWebAddress.h"
#include "LYCurlSimple.h"
#include "LYLiveDataRecord.h"
#include "LYResolveJson.h"
#include "LYSessionLog.h"

#include <QUrl>

// Cookies, the ccn value, push addresses and stream keys stay out of the log:
// it gets the step, the outcome and lengths.

namespace {

QByteArray percentEncoded(const QString &value)
{
    return QUrl::toPercentEncoding(value);
}

// Only an answer whose "error" is the number 0 opened the show.
bool answeredOk(const QString &reply)
{
    return LYResolveJson::instance()->getInt(reply, QStringLiteral("error")) == QLatin1String("0");
}

} // namespace

QString DouyuLiveJob::run(const QString &cookie, const QString &channelSettingJson)
{
    LYResolveJson *json = LYResolveJson::instance();
    m_cookie = cookie;

    QString record = LYLiveDataRecord::initial();
    // A refusal without a text of its own still reads as a failure.
    auto failed = [&](const QString &errorMsg) {
        LYLiveDataRecord::setError(record, errorMsg.isEmpty() ? failureKey() : errorMsg);
        return record;
    };

    const QString web = DouyuWebAddress::webBase();
    if (web.isEmpty()) {
        LY_SLOG << "live start: the web host address (douyu.web) is not configured";
        return failed(QString());
    }

    LYCurlSimple curl;
    // Reads the result of the last transfer on the shared curl object, so it has to be called
    // straight after the request it is about; another request in between would replace that
    // result.
    auto transferFailed = [&](const char *step) {
        if (curl.lastError() == CURLE_OK)
            return false;
        LY_SLOG << QStringLiteral("live start: %1 request failed, code %2")
                       .arg(QLatin1String(step))
                       .arg(int(curl.lastError()));
        return true;
    };
    // Captures m_cookie through the object, so each post sends the cookie as it stands at that
    // moment, including the ccn pair added after the room page. The reply is empty when nothing
    // was received.
    auto post = [&](const QString &path, const QByteArray &form) {
        std::string reply;
        curl.PostSimple((web + path).toStdString(), form.toStdString(), nullptr, reply,
                        m_cookie.toUtf8().toStdString(), nullptr, 0);
        return QString::fromUtf8(reply.data(), int(reply.size()));
    };

    // Room page: the room id, and the "acf_ccn" cookie the site sets for a valid login.
    char cookieList[1024] = {0};
    const QString page = curl.GetSimple(web + QStringLiteral("/room/my"), m_cookie.toUtf8().toStdString(),
                                        cookieList, sizeof cookieList);
    if (transferFailed("room page"))
        return failed(QString());
    const QString roomId = json->regexFrom(page, QStringLiteral("roomid: (.+?),"));
    // Each cookie line ends in "name<TAB>value;": drop the separator.
    const QString ccn =
        json->regexFrom(QString::fromUtf8(cookieList), QStringLiteral("acf_ccn(.+?);")).mid(1);
    // The ccn value goes into every post below, so without it there is no point in going on.
    if (ccn.isEmpty()) {
        LY_SLOG << "live start: no acf_ccn cookie, the login cookie is invalid or expired";
        return failed(QString());
    }
    LY_SLOG << QStringLiteral("live start: room page read, room id length %1").arg(roomId.size());
    // From here on the requests to the web host carry the ccn pair, and so does the cookie handed
    // back in the success record.
    m_cookie += QStringLiteral("acf_ccn=") + ccn + QLatin1Char(';');

    const QString menu = curl.GetSimple(web + QStringLiteral("/room/my/getAnchorMenu"),
                                        m_cookie.toUtf8().toStdString(), nullptr, 0);
    if (transferFailed("anchor menu"))
        return failed(QString());
    const QString status =
        json->getString(json->getObject(menu, QStringLiteral("data")), QStringLiteral("show_status"));

    // A status of "1" means the show is already on, so the start request is skipped and only the
    // live code is fetched. Any other value, an absent one included, leads to a start request.
    if (status != QLatin1String("1")) {
        const QString reply = post(QStringLiteral("/room/my/first_show"), "ctn=" + percentEncoded(ccn));
        if (transferFailed("start show"))
            return failed(QString());
        if (!answeredOk(reply)) {
            LY_SLOG << "loding faild!";
            // The platform's own text is passed on when it gives one; an empty text becomes the
            // general failure key.
            return failed(json->getString(reply, QStringLiteral("msg")));
        }
        LY_SLOG << "FirstShow Success!";
    }

    const QString liveCode = post(QStringLiteral("/room/my/get_live_code"),
                                  "room_id=" + percentEncoded(roomId) + "&ctn=" + percentEncoded(ccn));
    if (transferFailed("live code"))
        return failed(QString());
    const QString rtmpSend = json->getObject(liveCode, QStringLiteral("rtmp_send"));
    const QString rtmp = json->getString(rtmpSend, QStringLiteral("rtmp_url"));
    const QString code = json->getString(rtmpSend, QStringLiteral("rtmp_val"));
    LY_SLOG << QStringLiteral("live start: live code read, push address length %1, stream key length %2")
                   .arg(rtmp.size())
                   .arg(code.size());

    // Without a room id the address stays empty, since the bare site address would not lead to a
    // room.
    const QString roomUrl =
        roomId.isEmpty() ? QString() : web + QLatin1Char('/') + QString::fromLatin1(percentEncoded(roomId));

    // The show is on and the push address known: a failed look-up of the
    // anchor's name and avatar leaves those empty, it does not undo the start.
    QString data;
    const QString apiUrl = DouyuWebAddress::roomApiUrl(roomId);
    if (apiUrl.isEmpty()) {
        LY_SLOG << "live start: the open room API address (douyu.api) is not configured, no name or avatar";
    } else {
        const QString roomInfo = curl.GetSimple(apiUrl, std::string(), nullptr, 0);
        if (transferFailed("room API"))
            LY_SLOG << "live start: no name or avatar";
        else
            data = json->getObject(roomInfo, QStringLiteral("data"));
    }

    // Name and avatar are read from data, which is still empty if the look-up was skipped or
    // failed; the other fields do not depend on it.
    LYLiveDataRecord::Success success;
    success.rtmp = rtmp;
    success.code = code;
    success.roomUrl = roomUrl;
    success.iconUrl = json->getString(data, QStringLiteral("avatar"));
    success.uname = json->getString(data, QStringLiteral("owner_name"));
    success.cookie = m_cookie;
    success.channelSetting = channelSettingJson;
    LYLiveDataRecord::setSuccess(record, success);
    LY_SLOG << "live start: done";
    return record;
}

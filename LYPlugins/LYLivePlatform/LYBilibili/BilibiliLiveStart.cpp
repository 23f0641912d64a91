/*
 * Runs one live start as a fixed chain of blocking requests and packs the outcome into a record.
 * The room id from the first reply feeds the later requests: chosen category, opening the
 * broadcast, stream code. The broadcast is opened with the room's own chosen category or the
 * default; the rtmpType argument only travels into the record's extra settings.
 */
#include "BilibiliLiveStart.h"

#include "BilibiliWeb.h"
#include "LYJsonText.h"
#include "LYLiveDataRecord.h"
#include "LYResolveJson.h"
#include "LYSessionLog.h"

#include <QJsonArray>
#include <QJsonObject>

#include <string>

QString BilibiliLiveStart::run(const QString &cookie, const QString &roomName, const QString &rtmpType)
{
    using namespace BilibiliWeb;
    // The cookie only ever goes to the live API host.
    const std::string cookieHeader = cookie.toUtf8().toStdString();

    const QJsonObject user = data(get(apiUrl(QStringLiteral("/i/api/liveinfo")), cookieHeader, "anchor info"));
    const QString roomId = LYJsonText::text(user.value(QLatin1String("roomid")));
    const QJsonObject profile = user.value(QLatin1String("userInfo")).toObject();
    const QString uname = LYJsonText::text(profile.value(QLatin1String("uname")));
    const QString face = LYJsonText::text(profile.value(QLatin1String("face")));

    QString area = defaultArea();
    const QJsonArray chosen = object(get(apiUrl(QStringLiteral("/room/v1/Area/getMyChooseArea"),
                                                QStringLiteral("roomid=") + encoded(roomId)),
                                         cookieHeader, "chosen category"))
                                  .value(QLatin1String("data"))
                                  .toArray();
    // On an empty array at(0) yields an undefined value, whose object is empty, so no size check
    // is needed.
    const QString chosenId = LYJsonText::text(chosen.at(0).toObject().value(QLatin1String("id")));
    if (!chosenId.isEmpty())
        area = chosenId;

    const QString openUrl = apiUrl(QStringLiteral("/liveact/live_status_mng"));
    const QString openBody =
        QStringLiteral("status=1&roomid=") + encoded(roomId) + QStringLiteral("&area_v2=") + encoded(area);
    bool opened = false;
    for (int attempt = 1; attempt <= kOpenAttempts && !opened; ++attempt) {
        QString reply;
        // The answer is parsed only if the post succeeded. The loop ends at the first success: two
        // refusals and then a zero code make attempt 3 the last.
        opened = post(openUrl, openBody, cookieHeader, "open the broadcast", &reply) && codeIsZero(object(reply));
        LY_SLOG << QStringLiteral("open the broadcast, attempt %1: %2").arg(attempt).arg(opened ? "open" : "refused");
    }
    if (!opened)
        LY_SLOG << "open stream Fail!";

    QString reply;
    // A failure is only logged, and the fields below are read from whatever reply holds.
    if (!post(apiUrl(QStringLiteral("/liveact/getrtmp")), QStringLiteral("roomid=") + encoded(roomId), cookieHeader,
              "stream code", &reply)
        || !codeIsZero(object(reply)))
        LY_SLOG << "get stream code Fail!";
    const QJsonObject stream = data(reply);
    // This code sits inside the reply's data and is the stream code, not the result code tested
    // above.
    const QString code = LYJsonText::text(stream.value(QLatin1String("code")));
    const QString addr = LYJsonText::text(stream.value(QLatin1String("addr")));

    const QString root = liveRoot();
    // Without a room id the root alone would look like a valid room address, so the field stays
    // empty.
    const QString roomUrl = roomId.isEmpty() || root.isEmpty() ? QString() : root + roomId;
    // Never the push address, the stream code or the cookie.
    LY_SLOG << QStringLiteral("iconUrl :") + face + QStringLiteral("&uname:") + uname + QStringLiteral("&roomUrl:")
                   + roomUrl;

    // The success fields are filled in even when a step failed, so a caller may find the push
    // address or stream code empty.
    QString record = LYLiveDataRecord::initial(LYLiveDataRecord::Start::WithCookie);
    LYLiveDataRecord::Success success;
    success.rtmp = addr;
    success.code = code;
    success.roomUrl = roomUrl;
    success.iconUrl = face;
    success.uname = uname;
    success.cookie = cookie;
    QString extra;
    LYResolveJson::instance()->setString(extra, QStringLiteral("roomName"), roomName);
    LYResolveJson::instance()->setString(extra, QStringLiteral("rtmpType"), rtmpType);
    success.channelSetting = extra;
    LYLiveDataRecord::setSuccess(record, success);
    return record;
}

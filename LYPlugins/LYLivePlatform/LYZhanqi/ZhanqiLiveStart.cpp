/*
 * Asks the web host to start the stream, then asks for the user info, and puts both answers into
 * one live-start record. The push address and stream code decide the outcome: without either, the
 * initial record is returned. Missing user info does not prevent success.
 */
#include "ZhanqiLiveStart.h"

#include "LYCurlSimple.h"
#include "LYJobThread.h"
#include "LYLiveDataRecord.h"
#include "LYSessionLog.h"
#include "ZhanqiWebHost.h"

#include <QJsonObject>

#include <string>

QString ZhanqiLiveStart::run(const QString &cookie, const QString &channelSettingJson) const
{
    QString record = LYLiveDataRecord::initial(LYLiveDataRecord::Start::WithCookie);

    const QString origin = ZhanqiWebHost::origin();
    if (origin.isEmpty()) {
        LY_SLOG << "live start: no web host configured (services.ini zhanqi.web)";
        return record;
    }

    // The cookie only ever goes to the web host's own addresses below.
    const std::string cookieHeader = cookie.toUtf8().toStdString();
    LYCurlSimple curl;

    QString rtmp;
    QString code;
    const QString started = curl.GetSimple(
        ZhanqiWebHost::url(QStringLiteral("/api/anchor/live_user.startlive"), QStringLiteral("source=web")),
        cookieHeader, nullptr);
    // A failed start does not return here; both strings stay empty and the check near the end
    // returns the initial record.
    if (curl.lastError() != CURLE_OK) {
        LY_SLOG << "live start: start request failed, code" << QString::number(int(curl.lastError()));
    } else {
        const QJsonObject data = ZhanqiWebHost::data(started);
        rtmp = ZhanqiWebHost::text(data, QStringLiteral("rtmpUrl"));
        code = ZhanqiWebHost::text(data, QStringLiteral("videoId"));
    }
    // The push address and code are secrets: only their lengths are logged.
    LY_SLOG << QStringLiteral("rtmpStr: %1 chars &codeStr: %2 chars").arg(rtmp.size()).arg(code.size());

    QString roomPath;
    QString name;
    QString icon;
    // Ends at the first answer with a room path. The default timing allows three requests.
    for (int attempt = 1; roomPath.isEmpty() && attempt <= m_timing.userInfoAttempts; ++attempt) {
        const QString info = curl.GetSimple(ZhanqiWebHost::url(QStringLiteral("/api/user/user.info")),
                                            cookieHeader, nullptr);
        if (curl.lastError() != CURLE_OK) {
            LY_SLOG << "live start: user info request failed, code" << QString::number(int(curl.lastError()));
        } else {
            const QJsonObject data = ZhanqiWebHost::data(info);
            roomPath = ZhanqiWebHost::text(data, QStringLiteral("roomUrl"));
            name = ZhanqiWebHost::text(data, QStringLiteral("nickname"));
            icon = ZhanqiWebHost::text(data, QStringLiteral("avatar"));
        }
        // Pauses after a successful attempt too, so the default adds 2 seconds at best and 6 at
        // worst. A false result means the thread is stopping; the loop ends, but a push address
        // already received still gives a success record.
        if (!Rara::LYJobThread::pause(m_timing.userInfoPauseMs)) {
            LY_SLOG << "live start: stopped while asking for the user info";
            break;
        }
    }
    if (roomPath.isEmpty())
        LY_SLOG << "live start: no room in the user info";

    if (rtmp.isEmpty() || code.isEmpty()) {
        LY_SLOG << "fail get rtmpUrl and codeStr";
        return record;
    }
    LYLiveDataRecord::Success success;
    success.rtmp = rtmp;
    success.code = code;
    // roomPath is joined to the origin as it comes; when it is empty, roomUrl is the bare origin.
    success.roomUrl = origin + roomPath;
    success.iconUrl = icon;
    success.uname = name;
    success.cookie = cookie;
    success.channelSetting = channelSettingJson;
    LYLiveDataRecord::setSuccess(record, success);
    return record;
}

/*
 * Runs one live start as a fixed chain of blocking web requests and builds its record. The
 * identity taken from the cookie goes into the user information, secret key and room update
 * requests. A failed request does not end the chain: it is logged, and the fields it should have
 * given are checked together at the end. Only when all the required fields are there is the
 * initial record filled in; otherwise it is returned as it was created.
 */
#include "QuanminLiveStart.h"

#include "LYLiveDataRecord.h"
#include "LYSessionLog.h"
#include "QuanminWebAddress.h"
#include "QuanminWebApi.h"

#include <QJsonObject>

// For example, the portrait "a:b/c.jpg" gives the host followed by "/b/c.jpg", and "b/c.jpg" gives
// the same. An empty portrait gives no address, rather than the bare host.
QString QuanminLiveStart::iconUrl(const QString &portrait)
{
    const QString host = QuanminWebAddress::portraitOrigin();
    if (host.isEmpty() || portrait.isEmpty())
        return QString();
    const int colon = portrait.indexOf(QLatin1Char(':'));
    return host + QLatin1Char('/') + (colon < 0 ? portrait : portrait.mid(colon + 1));
}

QString QuanminLiveStart::run(const QString &cookie, const QString &roomName, const QString &rtmpType,
                              const QPoint &screen)
{
    using namespace QuanminWebApi;
    const Identity identity = identityOf(cookie, screen);
    // The cookie's values are secrets: their lengths only.
    LY_SLOG << QStringLiteral("live start: uid of %1, device of %2, sid of %3, view id of %4 characters")
                   .arg(identity.uid.size())
                   .arg(identity.device.size())
                   .arg(identity.sid.size())
                   .arg(identity.viewId.size());

    const Reply user = get(QStringLiteral("/shouyin_api/user/info"), userInfoQuery(identity), cookie);
    if (!user.transferred)
        LY_SLOG << "live start: user information failed:" << user.error;
    const QJsonObject userData = dataOf(user.body);
    const QString uname = textOf(userData, "nickname");
    const QString portrait = textOf(userData, "portrait");
    const QString roomNumber = textOf(userData, "no");

    const Reply secret = post(QStringLiteral("/room/viewSecretKey"),
                              pageQuery(identity, QStringLiteral("playpath"), QStringLiteral("/my/#/playpath/"), false),
                              QByteArrayLiteral("{\"m\":\"room.viewSecretKey\"}"), cookie);
    if (!secret.transferred)
        LY_SLOG << "live start: secret key failed:" << secret.error;
    const QJsonObject secretData = dataOf(secret.body);
    const QString rtmp = textOf(secretData, "domesticServer");
    const QString key = textOf(secretData, "secretKey");
    // The push address and key are secrets: their lengths only.
    LY_SLOG << QStringLiteral("live start: push address of %1, key of %2 characters").arg(rtmp.size()).arg(key.size());

    const RoomTexts texts = roomTexts(identity, cookie);
    // The update is sent before the push address and key are checked, and its result is only
    // logged. A refused title or category therefore does not fail the start.
    const Reply update = updateRoom(identity, cookie, roomName, rtmpType, texts);
    if (update.transferred)
        LY_SLOG << "live start: room update answered:" << update.body;
    else
        LY_SLOG << "live start: room update failed:" << update.error;

    QString record = LYLiveDataRecord::initial(LYLiveDataRecord::Start::WithCookie);
    const QString host = QuanminWebAddress::webHostName();
    // The portrait is not among the required fields, so a start can succeed with an empty icon
    // address.
    if (rtmp.isEmpty() || key.isEmpty() || roomNumber.isEmpty() || uname.isEmpty() || host.isEmpty()) {
        LY_SLOG << "get stream code Fail!";
        return record;
    }
    LYLiveDataRecord::Success success;
    success.rtmp = rtmp;
    // For example, uid 12 with key "ab" gives the stream code "12?key=ab".
    success.code = identity.uid + QStringLiteral("?key=") + key;
    success.roomUrl = host + QLatin1Char('/') + roomNumber;
    success.iconUrl = iconUrl(portrait);
    success.uname = uname;
    success.cookie = cookie;
    success.channelSetting = LYLiveDataRecord::channelChoice(roomName, rtmpType);
    LYLiveDataRecord::setSuccess(record, success);
    LY_SLOG << "live start: push address and stream code obtained";
    return record;
}

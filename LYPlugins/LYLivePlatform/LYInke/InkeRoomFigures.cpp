/*
 * Reduces a room address to its query, asks for the room share with it and turns two fields of the
 * reply's "file" object into the record. No state is kept between calls.
 */
#include "InkeRoomFigures.h"

#include "InkeCodec.h"
#include "InkeWebApi.h"
#include "LYDanMuRecord.h"
#include "LYJsonText.h"
#include "LYSessionLog.h"

QString InkeRoomFigures::getRoomID(const QString &room)
{
    if (room.isEmpty()) {
        LY_SLOG << "url is null!";
        return QString();
    }
    return Rara::InkeCodec::roomQueryOf(room);
}

QString InkeRoomFigures::query(const QString &room)
{
    // A failed request gives an empty object and "file" looked up in that gives another, so
    // failure needs no branch of its own: the lines below simply read missing fields.
    const QJsonObject file = InkeWebApi::liveShare(getRoomID(room), "room figures").value(QLatin1String("file")).toObject();
    const QString online = LYJsonText::integerText(file.value(QLatin1String("online_users")));
    const QString status = LYJsonText::integerText(file.value(QLatin1String("status")));
    const QString record = LYDanMuRecord::writeRoomInfo(QStringLiteral("0"), online, QStringLiteral("0"),
                                                        status == QLatin1String("0") ? QStringLiteral("0")
                                                                                     : QStringLiteral("1"));
    LY_SLOG << "room figures:" << record.simplified();
    return record;
}

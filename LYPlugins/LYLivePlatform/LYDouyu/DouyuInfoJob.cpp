/*
 * Turns one room address into a figures record: it takes the id from the address, asks the open
 * room API, and picks the figures out of the reply's "data" object. A missing address or failed
 * request is only logged, and the same parsing then runs on whatever reply there is.
 */
#include "DouyuInfoJob.h"

#include "DouyuWebAddress.h"
#include "LYCurlSimple.h"
#include "LYDanMuRecord.h"
#include "LYResolveJson.h"

#include <QDebug>

QString DouyuInfoJob::run(const QString &room)
{
    LYResolveJson *json = LYResolveJson::instance();
    // Keeping empty parts means the list has at least one entry, so last() is valid even for an
    // empty room.
    const QString roomId = room.split(QLatin1Char('/'), Qt::KeepEmptyParts).last();

    QString reply;
    const QString url = DouyuWebAddress::roomApiUrl(roomId);
    if (url.isEmpty()) {
        qDebug() << "DouyuInfo: the open room API address (douyu.api) is not configured";
    } else {
        LYCurlSimple curl;
        reply = curl.GetSimple(url, std::string(), nullptr, 0);
        if (curl.lastError() != CURLE_OK)
            qDebug() << "DouyuInfo: room API request failed:" << int(curl.lastError());
    }

    if (json->getInt(reply, QStringLiteral("error")) == QLatin1String("101"))
        qDebug() << "DouyuInfo:" << json->getString(reply, QStringLiteral("data"));

    const QString data = json->getObject(reply, QStringLiteral("data"));
    const QString attention = json->getString(data, QStringLiteral("fans_num"));
    const QString online = json->getInt(data, QStringLiteral("online"));
    const QString weight = json->getString(data, QStringLiteral("owner_weight"));
    // Only the text "2" gives "0"; any other status, an absent one included, gives "1".
    const QString isLive = json->getString(data, QStringLiteral("room_status")) == QLatin1String("2")
        ? QStringLiteral("0")
        : QStringLiteral("1");
    qDebug() << "DouyuInfo: attention" << attention << "online" << online << "weight" << weight << "isLive"
             << isLive;

    const QString record = LYDanMuRecord::writeRoomInfo(attention, online, weight, isLive);
    qDebug().noquote() << "DouyuInfo: record" << record;
    return record;
}

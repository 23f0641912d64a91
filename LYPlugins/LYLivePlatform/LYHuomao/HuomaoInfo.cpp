/*
 * Turns a room string into a room-figures record by two chained GETs: the room number gives a
 * channel id, and the id gives the channel information. A step that yields nothing leaves the
 * answer empty, and the record is built from that empty answer all the same, so a caller gets a
 * record on failure too.
 */
#include "HuomaoInfo.h"

#include "HuomaoPages.h"
#include "HuomaoWebAddress.h"
#include "LYCurlSimple.h"
#include "LYPlatformAddress.h"
#include "LYResolveJson.h"
#include "LYSessionLog.h"

namespace {

QString apiGet(const QString &path, const QString &query)
{
    const QString url = HuomaoWebAddress::url(HuomaoWebAddress::apiKey(), path, query);
    // The address is empty when no API host is set; no request is made then.
    if (url.isEmpty())
        return QString();
    LYCurlSimple curl;
    const QString reply = curl.GetSimple(url, std::string(), nullptr);
    if (curl.lastError() != CURLE_OK) {
        LY_SLOG << "room figures:" << path << "failed:" << curl.lastErrorString();
        return QString();
    }
    return reply;
}

} // namespace

QString HuomaoInfo::query(const QString &room)
{
    QString answer;
    if (HuomaoWebAddress::origin(HuomaoWebAddress::apiKey()).isEmpty()) {
        LY_SLOG << "room figures: no channel API host (services.ini huomao.api)";
    } else {
        const QString number = HuomaoPages::roomNumber(room);
        const QString cid = LYResolveJson::instance()->getString(
            apiGet(QStringLiteral("/channels/getCidbyRoomNumber"), LYPlatformAddress::param(QStringLiteral("room_number"), number)),
            QStringLiteral("data"));
        LY_SLOG << "room figures: room" << number << "channel" << cid;
        // Without an id there is nothing to ask for, so answer stays empty.
        if (!cid.isEmpty())
            answer = apiGet(QStringLiteral("/channels/channelInfo"), LYPlatformAddress::param(QStringLiteral("cid"), cid));
    }
    const QString record = HuomaoPages::roomFigures(answer);
    LY_SLOG << "room figures:" << record.simplified();
    return record;
}

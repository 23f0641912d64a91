#include "HuyaInfo.h"

#include "HuyaRoomFigures.h"
#include "HuyaWebAddress.h"
#include "LYCurlSimple.h"
#include "LYPlatformAddress.h"
#include "LYSessionLog.h"


HuyaInfo::HuyaInfo(std::function<void(QString)> callback) : Rara::LYRoomInfoWorker(std::move(callback)) {}

HuyaInfo::~HuyaInfo()
{
    stopAndJoin();
}

QString HuyaInfo::queryRoom(const QString &roomAddress)
{
    const QString address = LYPlatformAddress::roomPageUrl(roomAddress, HuyaWebAddress::webKey());
    QString page;
    if (!address.isEmpty()) {
        LYCurlSimple curl;
        page = curl.GetSimple(address, std::string(), nullptr);
        if (curl.lastError() != CURLE_OK)
            LY_SLOG << "room figures: request failed:" << curl.lastErrorString();
    } else {
        LY_SLOG << "room figures: the room is no http(s) address";
    }
    return HuyaRoomFigures::fromPage(page);
}

#include "HuyaInfo.h"

#include "HuyaRoomFigures.h"
#include "HuyaWebAddress.h"
#include "LYPlatformAddress.h"
#include "LYWebRequest.h"


HuyaInfo::HuyaInfo(std::function<void(QString)> callback) : Rara::LYRoomInfoWorker(std::move(callback)) {}

HuyaInfo::~HuyaInfo()
{
    stopAndJoin();
}

QString HuyaInfo::queryRoom(const QString &roomAddress)
{
    return HuyaRoomFigures::fromPage(LYWebRequest::publicPage(
        LYPlatformAddress::roomPageUrl(roomAddress, HuyaWebAddress::webKey()), "room figures"));
}

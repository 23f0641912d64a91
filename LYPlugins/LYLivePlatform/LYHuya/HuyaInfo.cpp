/*
 * Loads a room's public page and turns its text into one record, in a single blocking call.
 */
#include "HuyaInfo.h"

#include "HuyaRoomFigures.h"
#include "HuyaWebAddress.h"
#include "LYPlatformAddress.h"
#include "LYWebRequest.h"

QString HuyaInfo::query(const QString &roomAddress)
{
    return HuyaRoomFigures::fromPage(LYWebRequest::publicPage(
        LYPlatformAddress::roomPageUrl(roomAddress, HuyaWebAddress::webKey()), "room figures"));
}

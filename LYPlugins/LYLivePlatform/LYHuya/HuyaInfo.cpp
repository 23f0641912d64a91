#include "HuyaInfo.h"

#include "HuyaRoomFigures.h"
#include "LYCurlSimple.h"
#include "LYSessionLog.h"

#include <QUrl>

HuyaInfo::HuyaInfo(std::function<void(QString)> callback) : Rara::LYRoomInfoWorker(std::move(callback)) {}

HuyaInfo::~HuyaInfo()
{
    stopAndJoin();
}

QString HuyaInfo::queryRoom(const QString &roomAddress)
{
    const QUrl url(roomAddress, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    QString page;
    if (url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))) {
        LYCurlSimple curl;
        page = curl.GetSimple(roomAddress, std::string(), nullptr);
        if (curl.lastError() != CURLE_OK)
            LY_SLOG << "room figures: request failed:" << curl.lastErrorString();
    } else {
        LY_SLOG << "room figures: the room is no http(s) address";
    }
    return HuyaRoomFigures::fromPage(page);
}

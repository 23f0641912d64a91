#include "DouyuWebAddress.h"

#include "LYPlatformAddress.h"

namespace DouyuWebAddress {

namespace {

const char kApi[] = "douyu.api";
const char kAvatar[] = "douyu.avatar";
const char kChat[] = "douyu.chat";
const char kPassport[] = "douyu.passport";
const char kWeb[] = "douyu.web";

const LYPlatformAddress::Table addresses{
    {kApi, "https://open.douyucdn.cn"},
    {kAvatar, ""},
    {kChat, ""},
    {kPassport, "https://passport.douyu.com"},
    {kWeb, "https://www.douyu.com"},
};

} // namespace

void registerAddresses() { addresses.registerAll(); }

QString passportKey() { return addresses.key(kPassport); }

// The paths below are fixed; the setting gives scheme, host and port only,
// in any scheme.
QString webBase() { return addresses.origin(kWeb, {}); }

QUrl avatarHost() { return addresses.setting(kAvatar); }
QUrl chatServer(int defaultPort) { return addresses.setting(kChat, defaultPort); }

QString roomApiUrl(const QString &roomId)
{
    // Dot segments would move the request off the room path.
    if (roomId == QLatin1String(".") || roomId == QLatin1String(".."))
        return QString();
    return addresses.endpoint(kApi, {}, QStringLiteral("/api/RoomApi/room/") + LYPlatformAddress::encoded(roomId));
}

} // namespace DouyuWebAddress

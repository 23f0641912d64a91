#include "LYFakeWyccWeb.h"

#include <QUrlQuery>

namespace LYTest {

QByteArray LYFakeWyccWeb::roomPage(const QString &roomId, const QString &gameType, const QString &subcId,
                                   const QString &anchorId, bool plural)
{
    const QString s = plural ? QStringLiteral("s") : QString();
    return QStringLiteral("<html><head><script>\nwindow.roomData = {\n"
                          "  roomId%1: '%2',\n  gameType%1: '%3',\n  subcId%1: '%4',\n  anchorId%1: '%5'\n};\n"
                          "</script></head><body>room</body></html>")
        .arg(s, roomId, gameType, subcId, anchorId)
        .toUtf8();
}

QByteArray LYFakeWyccWeb::giftList(const QString &word)
{
    const QString prefix = word == QLatin1String("cc") ? QString() : word + QLatin1Char('-');
    return QStringLiteral("{\"code\":0,\"data\":{"
                          "\"1001\":{\"name\":\"%1火箭\",\"price\":50000,\"iconUrl\":\"https://img.test/1001.png\"},"
                          "\"1002\":{\"name\":\"%1鲜花\",\"price\":10,\"iconUrl\":\"https://img.test/1002.png\"},"
                          "\"1003\":{\"name\":\"%1星星\",\"price\":1234567,\"iconUrl\":\"\"}}}")
        .arg(prefix)
        .toUtf8();
}

LYFakeWyccWeb::LYFakeWyccWeb()
{
    m_server.setAnswer(QStringLiteral("/login/"),
                       LYHttpAnswer::make(200, QByteArray("{\"uuid\":\"") + kUuid + "\"}", "application/json"));
    m_server.setAnswer(QStringLiteral("/361433"),
                       LYHttpAnswer::make(200, roomPage(kRoomId, kGameType, kSubcId, kAnchorId, true), "text/html"));
    m_server.setAnswer(QStringLiteral("/361434"),
                       LYHttpAnswer::make(200, roomPage(kRoomId, kGameType, kSubcId, kAnchorId, false), "text/html"));
    m_server.setAnswer(QStringLiteral("/361435"),
                       LYHttpAnswer::make(200,
                                          roomPage(QStringLiteral("361435\"); stopDanMu(1e9); (\""),
                                                   kGameType, kSubcId, kAnchorId, true),
                                          "text/html"));
    m_server.setHandler([](const LYHttpRequest &request) {
        if (request.path == QLatin1String("/api/v1/platform_gift/info"))
            return LYHttpAnswer::make(200, giftList(request.queryItems().queryItemValue(QStringLiteral("platform"))),
                                      "application/json");
        return LYHttpAnswer::make(404, "not here");
    });
}

} // namespace LYTest

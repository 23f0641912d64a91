#pragma once

#include "LYFakeHttpServer.h"

#include <QByteArray>
#include <QString>

namespace LYTest {

// Loopback stand-in for CC's web side on one HTTP server: the login-
// identifier service (/login/, the "uuid"), room pages whose room-data
// script names the numbers in the plural (/361433) or the singular
// (/361434) or carries a quote in a value (/361435), and the gift-list
// service (/api/v1/platform_gift/info, tables for "cc" and "huomao").
// Every request is recorded; a route set on server() takes precedence.
class LYFakeWyccWeb
{
public:
    static constexpr const char *kUuid = "page-uuid-5e1f";
    static constexpr const char *kRoomId = "361433";
    static constexpr const char *kGameType = "3";
    static constexpr const char *kSubcId = "678";
    static constexpr const char *kAnchorId = "12345";

    LYFakeWyccWeb();

    bool listen() { return m_server.listen(); }
    LYFakeHttpServer &server() { return m_server; }
    QString origin() const { return m_server.urlText(QString()); }
    QString url(const QString &path) const { return m_server.urlText(path); }

    // A room page's room-data script with those four values.
    static QByteArray roomPage(const QString &roomId, const QString &gameType, const QString &subcId,
                               const QString &anchorId, bool plural = true);
    // The gift table of the platform word: "1001" rocket, "1002" flower, "1003" star.
    static QByteArray giftList(const QString &word);

private:
    LYFakeHttpServer m_server;
};

} // namespace LYTest

#pragma once

#include "LYFakeHttpServer.h"

#include <QByteArray>
#include <QString>

#include <atomic>

namespace LYTest {

// Loopback stand-in for CC's web side on one HTTP server: the login-
// identifier service (/login/, the "uuid"), room pages whose room-data
// script names the numbers in the plural (/361433, also the logged-in
// user's room) or the singular (/361434) or carries a quote in a value
// (/361435), the gift-list service (/api/v1/platform_gift/info, tables for
// "cc" and "huomao"), the home page "/" whose login form's "log in" goes by
// /login/foreign (another site to the browser, setting its own "userinfo")
// to /login/ok (the platform's cookies, "userinfo" last), and the account
// page /user/info/ in either anchor state. Every request is recorded; a
// route set on server() takes precedence.
class LYFakeWyccWeb
{
public:
    static constexpr const char *kUuid = "page-uuid-5e1f";
    static constexpr const char *kRoomId = "361433";
    static constexpr const char *kGameType = "3";
    static constexpr const char *kSubcId = "678";
    static constexpr const char *kAnchorId = "12345";
    static constexpr const char *kUserInfo = "ui-7f3a=b9"; // a value holding "="
    static constexpr const char *kSession = "sess-41c2";
    static constexpr const char *kNick = "CC主播";
    static constexpr const char *kAvatar = "https://img.test/avatar.png";

    LYFakeWyccWeb();

    bool listen() { return m_server.listen(); }
    LYFakeHttpServer &server() { return m_server; }
    QString origin() const { return m_server.urlText(QString()); }
    QString url(const QString &path) const { return m_server.urlText(path); }

    // The account page shows a web-certified anchor (the default) or not.
    void setAnchor(bool certified) { m_anchor = certified; }
    // The cookie text the login's platform cookies make, names in order.
    static QString cookieText();
    static QByteArray homePage();
    static QByteArray accountPage(bool certified);

    // A room page's room-data script with those four values.
    static QByteArray roomPage(const QString &roomId, const QString &gameType, const QString &subcId,
                               const QString &anchorId, bool plural = true);
    // The gift table of the platform word: "1001" rocket, "1002" flower, "1003" star.
    static QByteArray giftList(const QString &word);
    // The gift-list service's path, and the requests made to it so far.
    static QString giftListPath() { return QStringLiteral("/api/v1/platform_gift/info"); }
    QList<LYHttpRequest> giftListRequests() const;

private:
    LYHttpAnswer answer(const LYHttpRequest &request) const;

    LYFakeHttpServer m_server;
    std::atomic_bool m_anchor{true};
};

} // namespace LYTest

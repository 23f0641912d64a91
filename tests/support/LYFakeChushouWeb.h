#pragma once

#include "LYFakeHttpServer.h"

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>

namespace LYTest {

// Loopback stand-ins for the Chushou web host and API host. Every request is
// recorded by its server. Until told otherwise they answer as for a
// logged-in anchor who is not broadcasting (the k* values); a route set on a
// server takes precedence; anything else gets 404.
//
// Web host:
//   GET  /home.htm             the home page: a "$" of its own, the blocks
//                              the login script hides, and a login link
//                              "#chushou_login" that opens a box whose
//                              "log in" link leads to /login/ok
//   GET  /login/ok             goes on to /decoy on "localhost"
//   GET  /decoy                (a foreign domain) Set-Cookie _t1 and
//                              sm_test_cookie_enable, goes on to /login/done
//   GET  /login/done           Set-Cookie: the login cookies; goes back to
//                              /home.htm
//   GET  /anchor/obs.htm       the anchor page (anchorPage())
//   POST /obs-room/offline.htm {"code": 0}
//   POST /obs-room/online.htm  {"code": 0} (setOnlineAnswer)
// API host:
//   GET  /api/room/get.htm     the room's figures
class LYFakeChushouWeb
{
public:
    // The login cookies; "_a2" and "_t1" end in "=", "sid" holds one.
    static constexpr const char *kA2 = "q==";
    static constexpr const char *kT1 = "abc==";
    static constexpr const char *kSid = "x=y";
    static constexpr const char *kEnable = "1";
    // The anchor and the push data.
    static constexpr const char *kNickname = "触手小丸子";
    static constexpr const char *kAvatar = "https://img.example/anchor.png";
    static constexpr const char *kRoomId = "12345";
    static constexpr const char *kRtmp = "rtmp://127.0.0.1:1935/live";
    static constexpr const char *kStreamKey = "key-7c1e9a";
    static constexpr const char *kLiveSourceId = "src 7&7";
    // What the page shows for a running broadcast.
    static constexpr const char *kTitle = "今晚开黑";
    static constexpr const char *kGame = "英雄联盟";

    struct Tab
    {
        QString name;
        QStringList items;
    };

    LYFakeChushouWeb();

    bool listen();
    LYFakeHttpServer &web() { return m_web; }
    LYFakeHttpServer &api() { return m_api; }
    // "http://127.0.0.1:<port>": the values for "chushou.web" and "chushou.api".
    QString webOrigin() const { return m_web.urlText(QString()); }
    QString apiOrigin() const { return m_api.urlText(QString()); }
    QString roomAddress() const;
    // The login cookies as the login dialog joins them ("a=1;b=2;", name order).
    static QString cookieText();

    // The anchor page from now on.
    void setLive(bool live);
    void setTabs(const QList<Tab> &tabs);
    void setAnchorPage(const QByteArray &page);
    // The answer to each POST /obs-room/online.htm.
    void setOnlineAnswer(const LYHttpAnswer &answer);
    // The API host's figures; an undefined value leaves its member out.
    void setFigures(const QJsonValue &subscribers, const QJsonValue &online, const QJsonValue &lastLiveTimeDesc);

    static QList<Tab> defaultTabs();
    // The nickname as the page writes it: decimal references in quotes.
    static QString pageNickname(const QString &nickname);
    // An anchor page with the markup the plug-in reads.
    static QByteArray anchorPage(const QString &webOrigin, bool live, const QList<Tab> &tabs);
    static QByteArray figuresBody(const QJsonValue &subscribers, const QJsonValue &online,
                                  const QJsonValue &lastLiveTimeDesc);

    // The recorded requests of the web host for one path, in order.
    QList<LYHttpRequest> requests(const QString &path) const;

private:
    LYHttpAnswer webAnswer(const LYHttpRequest &request);

    mutable QMutex m_mutex; // guards the page state below
    bool m_live = false;
    QList<Tab> m_tabs;
    QByteArray m_anchorPage; // set by hand; empty: built from the state
    // Last, so that they go first: their threads answer until joined.
    LYFakeHttpServer m_web;
    LYFakeHttpServer m_api;
};

} // namespace LYTest

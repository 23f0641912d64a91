#pragma once

#include "LYFakeHttpServer.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

namespace LYTest {

// Loopback stand-ins for the Quanmin web host and mobile web host. Every
// request is recorded by its server. Until told otherwise they answer as for
// a logged-in anchor of a room that plays (see the k* values); anything
// else gets 404.
//
// Mobile web host:
//   GET  /json/rooms/<kRoomKey>/noinfo6.json   {"uid": kRoomUid}
// Web host:
//   GET  /                       the home page: a "$" of its own, a login
//                                box that a ".js-login" click opens, whose
//                                "log in" link leads to /login/ok
//   GET  /login/ok               goes on to /decoy on "localhost"
//   GET  /decoy                  (a foreign domain) Set-Cookie uid=666, and
//                                goes on to /login/done on 127.0.0.1
//   GET  /login/done             Set-Cookie: the login cookies, uid last
//   GET  /shouyin_api/user/info  {"data": {"nickname", "portrait", "no"}}
//   POST /room/viewSecretKey     {"data": {"domesticServer", "secretKey"}}
//   POST /room/view              {"data": {"announcement", "intro"}}
//   POST /room/update            {"error": ""}
//   GET  /json/rooms/<kRoomNumber>/noinfo4.json   the room's figures
//   GET  /json/categories/list.json               three categories
//   GET  /<kRoomNumber>          the room page with its title and category
class LYFakeQuanminWeb
{
public:
    static constexpr const char *kRoomKey = "8888";
    static constexpr int kRoomUid = 123456;
    // The login cookies, in the order they are set; uid comes last.
    static constexpr const char *kCookieUid = "9527001";
    static constexpr const char *kDevice = "di-7f3c2a";
    static constexpr const char *kSid = "sid-51ad0c9e";
    static constexpr const char *kViewId = "view-0b77";
    static constexpr const char *kToken = "tok-YWJjZA==";
    static constexpr const char *kNickname = "全民主播";
    static constexpr const char *kPortrait = "x:avatar/anchor.jpg";
    static constexpr const char *kRoomNumber = "8888";
    static constexpr const char *kRtmp = "rtmp://127.0.0.1:1935/live";
    static constexpr const char *kSecretKey = "secret-5e3a9b";
    static constexpr const char *kAnnouncement = "每晚八点";
    static constexpr const char *kIntro = "欢迎来玩";
    static constexpr const char *kTitle = "今晚开黑";
    static constexpr const char *kCategoryId = "2";

    LYFakeQuanminWeb();

    bool listen();
    LYFakeHttpServer &web() { return m_web; }
    LYFakeHttpServer &mobile() { return m_mobile; }
    // "http://127.0.0.1:<port>": the values for services.ini "quanmin.web"
    // and "quanmin.mobile".
    QString webOrigin() const;
    QString mobileOrigin() const;
    // The login cookies as the login dialog joins them ("a=1;b=2;", name order).
    static QString cookieText();

    static QString figuresPath(const QString &roomNumber);
    static QString lookUpPath(const QString &roomKey);

    // Answer bodies as the platform writes them.
    static QByteArray json(const QJsonObject &object);
    static QByteArray figuresBody(const QJsonValue &follow, const QJsonValue &view, const QJsonValue &weight,
                                  const QJsonValue &playStatus);
    static QByteArray roomPage(const QString &title, const QString &categoryId);
    static QByteArray categoriesBody();

    void setAnswer(const QString &path, const LYHttpAnswer &answer) { m_web.setAnswer(path, answer); }
    // The recorded requests of the web host for one path, in order.
    QList<LYHttpRequest> requests(const QString &path) const;

private:
    // Last, so that they go first: their threads answer until joined.
    LYFakeHttpServer m_web;
    LYFakeHttpServer m_mobile;
};

} // namespace LYTest

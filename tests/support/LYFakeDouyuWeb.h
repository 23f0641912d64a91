#pragma once

#include "LYFakeHttpServer.h"

#include <QJsonObject>
#include <QMap>
#include <QMutex>
#include <QString>

namespace LYTest {

// Douyu's web host and open room API on one loopback HTTP(S) server, as far as
// the plug-in's live start and room figures use them. It plays one logged-in
// anchor and checks the cookies and forms it is sent:
//
//   GET  /room/my                 with the login cookies: a page holding
//                                 "roomid: <id>," and Set-Cookie acf_ccn=<ccn>;
//                                 without them: 302 to the login page
//   GET  /room/my/getAnchorMenu   {"error":0,"data":{"show_status":...}}
//   POST /room/my/first_show      form ctn=<ccn>: {"error":0,...}, the room goes live
//   POST /room/my/get_live_code   form room_id=<id>&ctn=<ccn> on a live room:
//                                 {"error":0,"rtmp_send":{"rtmp_url","rtmp_val"}}
//   GET  /api/RoomApi/room/<id>   {"error":0,"data":{...}} for a known room,
//                                 {"error":101,"data":"..."} otherwise; no cookie needed
//
// The three web endpoints after the room page want the login cookies and
// acf_ccn=<ccn>; a wrong cookie or form gets {"error":<n>,"msg":...} and no
// data. Fixed answers set on server() take precedence over all of this.
//
// The passport's login, on the same server:
//   GET  /member/login            the login page: a link (target="_blank") to
//                                 /member/do_login and a closing </body>
//   GET  /member/do_login         Set-Cookie: the login cookies, acf_username,
//                                 acf_did; its page goes on to /member/unread
//   GET  /member/unread           Set-Cookie msgUnread=0: the login is complete
// Channel setting, on the web host (see categories()):
//   GET  /<room id>               the room page: <h2>title</h2> and the room's
//                                 "category_id", "cate_id" and "child_id"
//   GET  /CateList/getColumnList  the columns as data-short/data-id/data-total
//   GET  /CateList/getColumnDetail?...&column_id=<id>  {"data":[{"tag_id","tag_name"}]}
//   GET  /CateList/getchild?...&tagId=<id>             {"data":[{"id","name"}]}
//   POST /room/my/update_room_cate  form tag_id, id, ctn: {"error":0,"msg":""}
//   POST /room/my/update_room_name  form new_name, id, ctn: {"error":0,"msg":""}
// The updates want the login cookies and the form's ctn; they change the room.
class LYFakeDouyuWeb
{
public:
    struct Anchor
    {
        QMap<QString, QString> loginCookies{{QStringLiteral("acf_uid"), QStringLiteral("3141592")},
                                            {QStringLiteral("acf_auth"), QStringLiteral("auth-7f3e9b21")}};
        QString roomId = QStringLiteral("5201314");
        QString ccn = QStringLiteral("Yz1h+b/c3d4=");
        QString showStatus = QStringLiteral("2"); // "1": live
        QString rtmpUrl = QStringLiteral("rtmp://127.0.0.1/live");
        QString rtmpVal = QStringLiteral("5201314rK9xq?wsSecret=9f8e7d&wsTime=5c0a");
        // The passport's login cookies beside loginCookies.
        QString userName = QStringLiteral("fish_anchor");
        QString deviceId = QStringLiteral("d41d8cd98f00b204");
        // The room's channel as its page shows it.
        QString title = QStringLiteral("今晚开黑");
        QString categoryId = QStringLiteral("1");
        QString cateId = QStringLiteral("270");
        QString childId = QStringLiteral("33");
    };

    // One level of the category tree: id, short name (columns only), name.
    struct Category
    {
        QString id;
        QString shortName;
        QString name;
    };
    struct Categories
    {
        QList<Category> columns;
        QMap<QString, QList<Category>> tags;     // column id -> its tags
        QMap<QString, QList<Category>> children; // tag id -> its children
    };

    LYFakeDouyuWeb();
    LYFakeDouyuWeb(const LYFakeDouyuWeb &) = delete;
    LYFakeDouyuWeb &operator=(const LYFakeDouyuWeb &) = delete;

    bool listen() { return m_server.listen(); }
    bool listenTls(const QSslCertificate &cert, const QSslKey &key) { return m_server.listenTls(cert, key); }
    // "http(s)://127.0.0.1:<port>", for both "douyu.web" and "douyu.api".
    QString baseUrl() const;

    void setAnchor(const Anchor &anchor);
    Anchor anchor() const;
    // The login cookies as a cookie text, each pair followed by ";".
    QString loginCookieText() const;

    // A room of the open room API: the "data" object of its answer.
    void setRoom(const QString &id, const QJsonObject &data);

    // The category tree; a small one of three levels by default.
    void setCategories(const Categories &categories);
    Categories categories() const;

    // Every answer goes out in two halves, delayMs apart (0: at once).
    void setAnswerDelayMs(int delayMs);

    LYFakeHttpServer &server() { return m_server; }
    QList<LYHttpRequest> requests() const { return m_server.requests(); }

private:
    LYHttpAnswer answer(const LYHttpRequest &request);
    LYHttpAnswer webAnswer(const LYHttpRequest &request);
    LYHttpAnswer passportAnswer(const LYHttpRequest &request);
    LYHttpAnswer channelAnswer(const LYHttpRequest &request, bool loggedIn);

    mutable QMutex m_lock;
    Anchor m_anchor;
    QMap<QString, QJsonObject> m_rooms;
    Categories m_categories;
    int m_delayMs = 0;
    // Last, so that it goes first: its thread answers from the state above
    // until it is joined.
    LYFakeHttpServer m_server;
};

} // namespace LYTest

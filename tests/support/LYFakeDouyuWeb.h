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

    // Every answer goes out in two halves, delayMs apart (0: at once).
    void setAnswerDelayMs(int delayMs);

    LYFakeHttpServer &server() { return m_server; }
    QList<LYHttpRequest> requests() const { return m_server.requests(); }

private:
    LYHttpAnswer answer(const LYHttpRequest &request);
    LYHttpAnswer webAnswer(const LYHttpRequest &request);

    LYFakeHttpServer m_server;
    mutable QMutex m_lock;
    Anchor m_anchor;
    QMap<QString, QJsonObject> m_rooms;
    int m_delayMs = 0;
};

} // namespace LYTest

#pragma once

#include "LYFakeHttpServer.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMutex>
#include <QString>

namespace LYTest {

// Loopback stand-in for the Inke web hosts, each role on its own paths so one
// server may play them all. Every request is recorded by server(). Until
// told otherwise it answers as for a logged-in anchor who is not live (the
// k* values); a route set on server() takes precedence; anything else gets
// 404.
//
// Web API host:
//   GET  /web/live_share_pc      {"data": {"sio_ip", "sec", "nonce", "time",
//                                "file": {"online_users", "status"}}}
// Web host:
//   GET  /live_flow.html         the live-start page with a "log in" button
//                                (#log-in) that leads to /login/ok
//   GET  /login/ok               goes on to /decoy on "localhost"
//   GET  /decoy                  (a foreign domain) sets the session cookies
//                                and a trigger cookie of its own, and goes on
//                                to /login/done on 127.0.0.1
//   GET  /login/done             Set-Cookie: INKE_UUID and the three session
//                                cookies; its script then sets the trigger
//                                cookie Hm_lpvt_<id>
// Open API host:
//   POST /stream/get_stream      {"data": {"live_status": 0}}
//   POST /stream/live_stop       {"error_code": 0}
//   POST /stream/get_pull_stream the answers set with setPullAnswers, then
//                                {"error_code": 0, "msg": "success",
//                                "data": {"pull_stream_url": kPullUrl}}
// Payment host:
//   POST /user/index/login       Set-Cookie: a session cookie, then
//                                inke_uid=<kUid> and inke_token=<kPayToken>
//   GET  /Index/index/getPaymentInfoNew   {"data": {"user_info":
//                                {"nick", "portrait"}}}
class LYFakeInkeWeb
{
public:
    static constexpr const char *kSec = "sec-7c1f";
    static constexpr const char *kNonce = "nonce-3a9";
    static constexpr qint64 kTime = 1500000000;
    static constexpr int kUid = 700123;
    static constexpr const char *kUuid = "uuid-4411";
    static constexpr const char *kLoginInfo = "login-info-9d0e";
    static constexpr const char *kApiSession = "api-session-2b6f";
    static constexpr const char *kPayToken = "pay-token-58ae";
    static constexpr const char *kPaySession = "pay-sess-0c1d";
    static constexpr const char *kStream = "abc123";
    static constexpr const char *kPullUrl = "rtmp://127.0.0.1:1935/live/abc123?sign=xyz&t=9";
    static constexpr const char *kNick = "映客主播";
    static constexpr const char *kPortrait = "https://img.example/anchor.png";
    static constexpr const char *kTrigger = "Hm_lpvt_6b1c";

    LYFakeInkeWeb();

    bool listen();
    LYFakeHttpServer &server() { return m_server; }
    const LYFakeHttpServer &server() const { return m_server; }
    // "http://127.0.0.1:<port>", the value for the services.ini addresses.
    QString origin() const { return m_server.urlText(QString()); }
    // The room address of an anchor's stream, as the live start builds it.
    QString roomAddress(const QString &uid = QString::number(kUid), const QString &stream = QLatin1String(kStream)) const;

    // "sio_ip" of the room share (a JSON value, so a test may hand anything).
    void setChatServer(const QJsonValue &sioIp);
    // "data" of the room share; "sio_ip" is added unless the object names one.
    void setRoomShare(const QJsonObject &data);
    // "file" of the room share; an undefined value leaves its member out.
    void setFigures(const QJsonValue &onlineUsers, const QJsonValue &status);
    void setLiveStatus(const QJsonValue &status);
    // Bodies for the next push-stream requests, in order.
    void setPullAnswers(const QList<QByteArray> &bodies);

    // The INKEUSERINFO value: the user as percent-encoded JSON.
    static QByteArray userInfoCookie(const QJsonValue &viewId);
    // The cookie text the login dialog hands to the live start.
    static QString loginCookieText();
    static QByteArray pullAnswer(const QJsonValue &errorCode, const QString &msg, const QString &pullUrl);

    // The recorded requests for one path, in order.
    QList<LYHttpRequest> requests(const QString &path) const;

private:
    LYHttpAnswer answer(const LYHttpRequest &request);

    mutable QMutex m_mutex;
    QJsonValue m_sioIp;
    QJsonObject m_share;
    QJsonObject m_figures;
    QJsonValue m_liveStatus = 0;
    QList<QByteArray> m_pullAnswers;
    // Last, so that it goes first: its thread answers from the state above
    // until it is joined.
    LYFakeHttpServer m_server;
};

} // namespace LYTest

#pragma once

#include "LYFakeHttpServer.h"
#include "LYTempAppData.h"

#include <QJsonArray>
#include <QList>
#include <QMutex>
#include <QPair>
#include <QString>

namespace LYTest {

// The platform's four web hosts, each a loopback HTTP(S) server of its own,
// playing one logged-in anchor with one room (see the k* values). Every
// request is recorded by its host's server; fixed answers set on a server
// take precedence over what is described here.
//
// live API host, api():
//   GET  /AppRoom/index?...&room_id=<number or id>  {"code":0,"data":{"room_id":<id>}}
//   GET  /room/v1/Room/getRoomInfoMain?roomid=<id>  data.LIVE_STATUS
//   GET  /room/v1/Room/get_info?room_id=<id>        data.title, data.area_id
//   GET  /room/v1/Area/getList?show_pinyin=1        the area list (areas())
//   with the login cookie (else {"code":-101,"msg":...}):
//   GET  /i/api/liveinfo                            data.roomid (text), data.userInfo
//   GET  /room/v1/Area/getMyChooseArea?roomid=<id>  data: [{"id": kChosenArea}]
//   POST /liveact/live_status_mng  status=1&roomid=<id>&area_v2=<area>: the
//                                  first openRefusals() answers refuse
//   POST /liveact/getrtmp          roomid=<id>: data.addr, data.code
//   POST /liveact/edit_room        tags, title, description, roomid, area:
//                                  title and area change
// live site host, live():
//   GET  /api/player?id=cid:<id>                    tags naming the chat server
//   GET  /AppRoom/index?platform=android&room_id=<id>  data.attention, data.online
//   GET  /live/getInfo?roomid=<id>                  data.RCOST
// account host, account():
//   GET  /login        the login page; its link "log in" goes through another
//                      domain (localhost, which sets a cookie of its own) and
//                      comes back to set the login cookies, then on to the
//                      main site's root
// main site, main():
//   GET  /             the home page
class LYFakeBilibiliWeb
{
public:
    static constexpr const char *kRoomNumber = "5440";
    static constexpr int kRoomId = 1029;
    static constexpr const char *kUid = "2046";
    static constexpr const char *kSessData = "5a1c0e%2C1700000000%2Cb7d9=="; // a value holding "="
    static constexpr const char *kAnchorName = "主播小哔";
    static constexpr const char *kFace = "https://face.example.invalid/a.jpg";
    static constexpr const char *kRtmpAddr = "rtmp://127.0.0.1:1935/live-bvc/";
    static constexpr const char *kStreamCode = "?streamname=live_2046_9c1e&key=5f0e3c9a";
    static constexpr const char *kChosenArea = "33";
    static constexpr const char *kTitle = "今晚一起看比赛";

    LYFakeBilibiliWeb();

    bool listen();
    bool listenTls(const QSslCertificate &cert, const QSslKey &key);
    // listen(), then appData's services.ini pointed at the four hosts, with
    // the [Limits] given.
    bool start(const LYTempAppData &appData, const QList<QPair<QString, int>> &limits = {});
    LYFakeHttpServer &api() { return m_api; }
    LYFakeHttpServer &live() { return m_live; }
    LYFakeHttpServer &account() { return m_account; }
    LYFakeHttpServer &main() { return m_main; }

    // The services.ini entries that point the plug-in at the four hosts.
    QList<QPair<QString, QString>> addresses() const;
    // "http(s)://127.0.0.1:<port>/" of the live site and the main site.
    QString liveRoot() const;
    QString mainRoot() const;

    // The cookies the login sets, as the plug-in joins them.
    static QString loginCookieText();
    static QString loginCookie(const char *name);

    // The chat server the player answer names; unset: an answer naming none.
    void setChatServer(const QString &server, const QString &port);
    // Open-broadcast requests refused before one is accepted.
    void setOpenRefusals(int count);
    void setLiveStatus(const QString &status);
    void setRoom(const QString &title, const QJsonValue &areaId);
    // [{"id", "name", "list": [{"id", "name"}, ...]}, ...]
    void setAreas(const QJsonArray &areas);
    static QJsonArray standardAreas();

    QString title() const;
    QString areaId() const;

    // The recorded requests of one host for one path, in order.
    static QList<LYHttpRequest> requests(const LYFakeHttpServer &server, const QString &path);

private:
    LYHttpAnswer apiAnswer(const LYHttpRequest &request);
    LYHttpAnswer liveAnswer(const LYHttpRequest &request);
    LYHttpAnswer accountAnswer(const LYHttpRequest &request);

    mutable QMutex m_mutex; // guards the state below
    QString m_chatServer;
    QString m_chatPort;
    int m_openRefusals = 0;
    QString m_liveStatus = QStringLiteral("LIVE");
    QString m_title;
    QJsonValue m_areaId;
    QJsonArray m_areas;
    // Last, so that they go first: their threads answer from the state above
    // until they are joined.
    LYFakeHttpServer m_api;
    LYFakeHttpServer m_live;
    LYFakeHttpServer m_account;
    LYFakeHttpServer m_main;
};

} // namespace LYTest

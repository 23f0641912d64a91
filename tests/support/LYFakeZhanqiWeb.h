#pragma once

#include "LYFakeHttpServer.h"

#include <QJsonValue>
#include <QList>
#include <QMutex>
#include <QString>

namespace LYTest {

// Loopback stand-in for the Zhanqi web host: the live-start and user-info
// answers of its API, a room page that names the room id and the room
// description with the figures. Every request is recorded by server().
// Until told otherwise it answers as for a logged-in anchor with a live room
// (see the k* values); anything else gets 404.
class LYFakeZhanqiWeb
{
public:
    static constexpr const char *kRtmp = "rtmp://127.0.0.1:1935/live";
    static constexpr const char *kVideoId = "104_stream_key_5e3a";
    static constexpr const char *kRoomPath = "/9527";
    static constexpr const char *kRoomId = "9527";
    static constexpr const char *kNickname = "主播小旗";
    static constexpr const char *kAvatar = "https://img.example.invalid/a.png";

    LYFakeZhanqiWeb();

    bool listen();
    bool listenTls(const QSslCertificate &cert, const QSslKey &key);
    LYFakeHttpServer &server() { return m_server; }
    // "http(s)://127.0.0.1:<port>", the value for services.ini "zhanqi.web".
    QString origin() const;

    static QString startLivePath() { return QStringLiteral("/api/anchor/live_user.startlive"); }
    static QString userInfoPath() { return QStringLiteral("/api/user/user.info"); }
    static QString descriptionPath(const QString &roomId)
    {
        return QStringLiteral("/api/static/live.roomid/") + roomId + QStringLiteral(".json");
    }

    // Answer bodies as the platform writes them.
    static QByteArray startLiveBody(const QString &rtmpUrl, const QString &videoId);
    static QByteArray userInfoBody(const QString &roomUrl, const QString &nickname, const QString &avatar);
    // A page with the room id in its script data, as "RoomId":<roomIdText>,"ComLayer".
    static QByteArray roomPage(const QByteArray &roomIdText);
    // An undefined value leaves its member out (fight: no "anchorAttr" at all).
    // live: "status" "4" (broadcasting) or "0".
    static QByteArray descriptionBody(const QJsonValue &follows, const QJsonValue &online,
                                      const QJsonValue &fight, bool live = true);

    void setStartLive(const LYHttpAnswer &answer);
    // One answer per request in turn; the last one repeats.
    void setUserInfo(const QList<LYHttpAnswer> &answersInTurn);
    void setRoomPage(const QString &path, const LYHttpAnswer &answer);
    void setDescription(const QString &roomId, const LYHttpAnswer &answer);

    // The recorded requests for one path, in order.
    QList<LYHttpRequest> requests(const QString &path) const;

private:
    mutable QMutex m_mutex;
    QList<LYHttpAnswer> m_userInfo;
    // Last, so that it goes first: its thread answers from the state above
    // until it is joined.
    LYFakeHttpServer m_server;
};

} // namespace LYTest

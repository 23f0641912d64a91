/*
 * Seeds a loopback HTTP server with canned JSON and HTML so a client can run the whole sequence
 * from user info to room description without the real site. The setters for live start, room page
 * and description store one fixed answer per path in m_server, while user info goes through a
 * handler because its answers may change from request to request. That list is shared with the
 * server's thread, so m_mutex guards it. The static body builders need no instance, so a test can
 * build a variant and pass it to a setter.
 */
#include "LYFakeZhanqiWeb.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>

namespace LYTest {

namespace {

QByteArray json(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

LYHttpAnswer jsonAnswer(const QByteArray &body)
{
    return LYHttpAnswer::make(200, body, "application/json; charset=utf-8");
}

} // namespace

LYFakeZhanqiWeb::LYFakeZhanqiWeb()
{
    setStartLive(jsonAnswer(startLiveBody(QString::fromLatin1(kRtmp), QString::fromLatin1(kVideoId))));
    setUserInfo({jsonAnswer(userInfoBody(QString::fromLatin1(kRoomPath), QString::fromUtf8(kNickname),
                                         QString::fromLatin1(kAvatar)))});
    setRoomPage(QString::fromLatin1(kRoomPath), LYHttpAnswer::make(200, roomPage(kRoomId), "text/html; charset=utf-8"));
    // Follows goes in as a JSON string and the other two figures as numbers, so the default answer
    // covers both forms.
    setDescription(QString::fromLatin1(kRoomId), jsonAnswer(descriptionBody(QStringLiteral("1024"), 368, 77)));
    m_server.setHandler([this](const LYHttpRequest &request) {
        if (request.path != userInfoPath())
            return LYHttpAnswer::make(404, "not found");
        QMutexLocker lock(&m_mutex);
        // An empty list means 404, and the check also keeps first() below from running on an empty
        // list.
        if (m_userInfo.isEmpty())
            return LYHttpAnswer::make(404, "not found");
        // With answers A and B, the first request takes A and leaves B; from then on the size is
        // 1, so B is copied and stays for later requests.
        return m_userInfo.size() > 1 ? m_userInfo.takeFirst() : m_userInfo.first();
    });
}

bool LYFakeZhanqiWeb::listen()
{
    return m_server.listen();
}

bool LYFakeZhanqiWeb::listenTls(const QSslCertificate &cert, const QSslKey &key)
{
    return m_server.listenTls(cert, key);
}

QString LYFakeZhanqiWeb::origin() const
{
    return QStringLiteral("%1://127.0.0.1:%2").arg(m_server.isTls() ? "https" : "http").arg(m_server.port());
}

QByteArray LYFakeZhanqiWeb::startLiveBody(const QString &rtmpUrl, const QString &videoId)
{
    return json({{"code", 0},
                 {"message", ""},
                 {"data", QJsonObject{{"rtmpUrl", rtmpUrl}, {"videoId", videoId}, {"status", "4"}}}});
}

QByteArray LYFakeZhanqiWeb::userInfoBody(const QString &roomUrl, const QString &nickname, const QString &avatar)
{
    return json({{"code", 0},
                 {"data", QJsonObject{{"uid", 100234}, {"roomUrl", roomUrl}, {"nickname", nickname},
                                      {"avatar", avatar}}}});
}

QByteArray LYFakeZhanqiWeb::roomPage(const QByteArray &roomIdText)
{
    // The id is pasted in raw, without quotes or escaping: "9527" gives "RoomId":9527,"ComLayer",
    // and a caller wanting a string value must pass the quotes too.
    return "<!DOCTYPE html><html><head><title>room</title></head><body><div id=\"room\"></div>"
           "<script>window.oPageConfig = {\"oRoom\":{\"RoomId\":"
        + roomIdText + ",\"ComLayer\":\"1\",\"Title\":\"t\"}};</script></body></html>";
}

QByteArray LYFakeZhanqiWeb::descriptionBody(const QJsonValue &follows, const QJsonValue &online,
                                            const QJsonValue &fight, bool live)
{
    QJsonObject data{{"id", "9527"}, {"title", "room"}, {"status", live ? "4" : "0"}};
    // Only undefined drops the member; a null value is not undefined and is written as JSON null.
    if (!follows.isUndefined())
        data.insert("follows", follows);
    if (!online.isUndefined())
        data.insert("online", online);
    if (!fight.isUndefined())
        data.insert("anchorAttr", QJsonObject{{"hots", QJsonObject{{"level", 3}, {"fight", fight}}}});
    return json({{"code", 0}, {"data", data}});
}

void LYFakeZhanqiWeb::setStartLive(const LYHttpAnswer &answer)
{
    m_server.setAnswer("GET", startLivePath(), answer);
}

void LYFakeZhanqiWeb::setUserInfo(const QList<LYHttpAnswer> &answersInTurn)
{
    QMutexLocker lock(&m_mutex);
    // Replaces what is left of the earlier list, so the next request starts at the new first
    // answer.
    m_userInfo = answersInTurn;
}

void LYFakeZhanqiWeb::setRoomPage(const QString &path, const LYHttpAnswer &answer)
{
    m_server.setAnswer("GET", path, answer);
}

void LYFakeZhanqiWeb::setDescription(const QString &roomId, const LYHttpAnswer &answer)
{
    m_server.setAnswer("GET", descriptionPath(roomId), answer);
}

QList<LYHttpRequest> LYFakeZhanqiWeb::requests(const QString &path) const
{
    QList<LYHttpRequest> out;
    for (const LYHttpRequest &r : m_server.requests()) {
        if (r.path == path)
            out.append(r);
    }
    return out;
}

} // namespace LYTest

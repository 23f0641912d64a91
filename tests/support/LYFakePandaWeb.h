#pragma once

#include "LYFakeHttpServer.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMutex>
#include <QString>

namespace LYTest {

// Loopback stand-in for the Panda hosts, each role on its own paths so one
// server may play several (or each its own server):
//   web host     /ajax_chatroom, /ajax_get_myinfo, POST /live_status_set,
//                /setting, POST /live_set, the login page "/" with
//                /login/ok, /login/monitor and /foreign
//   chat-info    /chatroom/getinfo, naming the chat server set here
//   mobile API   /ajax_get_liveroom_baseinfo
//   room page    /<room id>
// Every request is recorded by server(). Until told otherwise it answers as
// for a logged-in anchor with a live room (the k* values); a route set on
// server() takes precedence; anything else gets 404.
class LYFakePandaWeb
{
public:
    static constexpr const char *kRoomId = "371037";
    static constexpr const char *kRid = "-77";
    static constexpr const char *kRoomSign = "room-sign-9f2b";
    static constexpr qint64 kRoomTs = 1500000000123;
    static constexpr const char *kAppid = "134224728";
    static constexpr const char *kChatSign = "chat-sign-71c4";
    static constexpr qint64 kChatTs = 1500000000456;
    static constexpr const char *kAuthType = "4";
    static constexpr const char *kToken = "token-5e1d";
    static constexpr const char *kNickname = "熊猫主播";
    static constexpr const char *kAvatar = "https://avatar.example/anchor.png";
    static constexpr const char *kRtmp = "rtmp://127.0.0.1:1935/live_panda/";
    static constexpr const char *kRoomKey = "room-key-0c8e";
    static constexpr const char *kTitle = "熊猫的直播间";
    // The login's cookies, in the order the pages set them; "monitor_count"
    // comes odd with the login and even with the page after it.
    static constexpr const char *kSessionCookie = "SESSCYPHP=sess42";

    LYFakePandaWeb();

    bool listen() { return m_server.listen(); }
    LYFakeHttpServer &server() { return m_server; }
    const LYFakeHttpServer &server() const { return m_server; }
    // "http(s)://127.0.0.1:<port>", the value for the services.ini addresses.
    QString origin() const { return m_server.urlText(QString()); }
    QString roomAddress() const { return origin() + QLatin1Char('/') + QString::fromLatin1(kRoomId); }

    // "chat_addr_list" of the chat-info answer: ["127.0.0.1:<port>"].
    void setChatServer(quint16 port);
    void setChatAddresses(const QJsonValue &list);
    // "data" of the chat-info answer; the chat server list is added unless
    // the object names its own.
    void setChatInfo(const QJsonObject &data);
    // The figures; an undefined value leaves its member out.
    void setFigures(const QJsonValue &fans, const QJsonValue &personNum, const QJsonValue &bamboos);
    // The room page's "status" ("2" live, "3" not); empty: no status at all.
    void setRoomStatus(const QString &status);
    // The live start's answer body.
    void setLiveAnswer(const QByteArray &body);
    // The categories of the settings page and the room's present one.
    void setCategories(const QJsonArray &categories, const QString &current);
    // The answer to each POST /live_set.
    void setLiveSetAnswer(const QByteArray &body);

    static QByteArray loginPage();
    static QByteArray settingsPage(const QString &title, const QJsonArray &categories, const QString &current);
    static QJsonArray defaultCategories();
    static QByteArray liveAnswer(const QJsonValue &errorNumber, const QString &rtmp, const QString &roomKey);

    // The recorded requests for one path, in order.
    QList<LYHttpRequest> requests(const QString &path) const;

private:
    LYHttpAnswer answer(const LYHttpRequest &request);

    mutable QMutex m_mutex;
    QJsonValue m_chatAddresses;
    QJsonObject m_chatInfo;
    QJsonObject m_figures;
    QString m_status = QStringLiteral("2");
    QByteArray m_liveAnswer;
    QJsonArray m_categories;
    QString m_currentCategory;
    QByteArray m_liveSetAnswer;
    // Last, so that it goes first: its thread answers from the state above
    // until it is joined.
    LYFakeHttpServer m_server;
};

} // namespace LYTest

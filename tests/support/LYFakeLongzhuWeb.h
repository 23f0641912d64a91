#pragma once

#include "LYFakeHttpServer.h"
#include "LYTempAppData.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QPair>
#include <QString>

#include <functional>

namespace LYTest {

// Loopback stand-ins for every Longzhu host, one server each, so a request
// that goes to the wrong host is seen. Every request is recorded by its
// server; until told otherwise they answer as for a logged-in anchor of a
// room that plays (see the k* values). Anything else gets 404.
//
// web       GET  /              the home page: a "tvp.$" of its own and a
//                                login box that a click on
//                                #topbar-login-button opens; its "log in"
//                                link leads to /login/ok
//           GET  /login/ok       goes on to /decoy on "localhost"
//           GET  /decoy          (a foreign domain) Set-Cookie p1u_id=decoy,
//                                goes on to /login/done on 127.0.0.1
//           GET  /login/done     Set-Cookie: the login cookies, p1u_id last
// room      GET  /form1 /form2 /form3   room pages naming kRoomId in each of
//                                the three ways; GET /<kDomain> the first
// items     GET  /item/getallitems       a JSONP gift-item list
// chat      GET  /chatroom/msgsv2/<room>/<from>/<next>/_c_1wt078i
//                                the chat (below)
// user      GET  /user/getcurrentuserinfo   {"uid", "username", "avatar"}
//           GET  /user/spaceheader          {"room": {"domain"}}
// anchor    GET  /<kDomain>/Play/Live       the anchor-settings page: title,
//                                categories and, once a setting with
//                                "lines=12" was posted (or from the start
//                                when told), the push address and stream key
//           POST /<kDomain>/Play/Live       recorded; "{}"
// roomApi   GET  /room/RoomAppStatusV2, /room/roomstatus   kRoomId's figures
//                                (an empty object for any other room)
// gifts     GET  /api/v1/platform_gift/info   the gift list (two gifts)
//
// The chat: messages pushed are numbered 1, 2, ... A poll whose "next" is n
// answers the messages after n, at most the batch size, with "from" the
// first one's number and "next" the last one's (both n when there is none).
// Polls can be made to fail.
class LYFakeLongzhuWeb
{
public:
    static constexpr const char *kRoomId = "520520";
    static constexpr const char *kDomain = "longzhu-anchor";
    static constexpr int kUid = 9527;
    static constexpr const char *kUsername = "龙珠主播";
    static constexpr const char *kAvatar = "https://img.test/anchor.png";
    static constexpr const char *kPushAddress = "rtmp://127.0.0.1:1935/live";
    static constexpr const char *kStreamKey = "key-8f2c";
    static constexpr const char *kStreamQuery = "token=abc123";
    static constexpr const char *kTitle = "今晚开黑";
    static constexpr const char *kGameId = "22";
    // The login cookies; the session's value holds "=".
    static constexpr const char *kP1uId = "p1u-7d3e";
    static constexpr const char *kSession = "c2Vzcw==";
    static constexpr const char *kVisitor = "v-77";

    // How a poll fails.
    enum class Failure {
        ServerError, // 500 with a text body
        Closed,      // the connection closed without an answer
        Garbage,     // 200 with a page that is no reply
        Empty,       // 200 without a body
        CutShort,    // 200 with a reply cut in the middle
    };

    struct Poll
    {
        QString roomId;
        QString from;
        QString next;
        QByteArray target; // as sent, encoded
        bool failed = false;
    };

    LYFakeLongzhuWeb();

    bool listen();

    LYFakeHttpServer &web() { return m_web; }
    LYFakeHttpServer &room() { return m_room; }
    LYFakeHttpServer &items() { return m_items; }
    LYFakeHttpServer &chat() { return m_chat; }
    LYFakeHttpServer &user() { return m_user; }
    LYFakeHttpServer &anchor() { return m_anchor; }
    LYFakeHttpServer &roomApi() { return m_roomApi; }
    LYFakeHttpServer &gifts() { return m_gifts; }

    // services.ini entries pointing every key at its server.
    QList<QPair<QString, QString>> addresses() const;
    // A room page address of the room host: "<room>/form<1..3>".
    QString roomAddress(int form = 1) const;
    // The login cookies as the login dialog joins them ("a=1;b=2;", name order).
    static QString cookieText();

    // The chat.
    void pushChat(const QJsonObject &message);
    void pushChat(const QList<QJsonObject> &messages);
    int pushed() const;
    void setBatchSize(int size);
    // From now on the chat has no end: after the messages pushed so far, a
    // poll gets message(0), message(1), ... (numbered on from them), each
    // made when a poll asks for it, at most the batch size a poll, until
    // stopFlood().
    void startFlood(std::function<QJsonObject(int i)> message);
    void stopFlood();
    // The next polls fail, one failure each, in order.
    void failPolls(const QList<Failure> &failures);
    // From now on every n-th poll fails, the failures taken in turn (0: none).
    void failEvery(int n);
    QList<Poll> polls() const;

    // Messages as the platform writes them.
    static QJsonObject user(int uid, const QString &name, int grade = 3);
    static QJsonObject chatMessage(const QJsonObject &user, const QString &content, qint64 ms = 1507012345678);
    static QJsonObject giftMessage(const QJsonObject &user, const QString &itemType, int number);
    static QJsonObject entryMessage(const QString &type, const QJsonObject &user);
    static QByteArray pollReply(const QJsonValue &from, const QJsonValue &next, const QJsonArray &msgs);

    // Pages.
    static QByteArray homePage();
    enum RoomForm { RoomIdJson = 1, RoomIdQuery = 2, RoomIdScript = 3 };
    static QByteArray roomPage(int form, const QString &roomId);
    // categories: the ids 21, 22, ... named 英雄联盟, 王者荣耀, 绝地求生大逃杀, ...;
    // checked: the id marked as the room's.
    static QByteArray settingsPage(const QString &title, const QString &checked, int categories, bool withKey);
    static QString settingsPath();
    // The anchor page shows the stream key from the start.
    void setStreamKeyShown(bool shown);
    void setCategories(int count);

private:
    LYHttpAnswer answerPoll(const LYHttpRequest &request);
    LYHttpAnswer answerSettings(const LYHttpRequest &request);

    mutable QMutex m_mutex;
    QList<QJsonObject> m_messages;
    QList<Poll> m_polls;
    QList<Failure> m_failures;
    int m_failEvery = 0;
    int m_failTurn = 0;
    int m_batch = 50;
    std::function<QJsonObject(int i)> m_flood;
    int m_floodFrom = 0; // the messages pushed when it began
    bool m_keyShown = false;
    int m_categories = 3;

    // Last, so that they go first: their threads answer until joined.
    LYFakeHttpServer m_web;
    LYFakeHttpServer m_room;
    LYFakeHttpServer m_items;
    LYFakeHttpServer m_chat;
    LYFakeHttpServer m_user;
    LYFakeHttpServer m_anchor;
    LYFakeHttpServer m_roomApi;
    LYFakeHttpServer m_gifts;
};

// The fakes with a fresh app-data folder whose services.ini points every
// Longzhu address and the gift list at them: one per test function.
class LYLongzhuHosts : public LYFakeLongzhuWeb
{
public:
    bool listen()
    {
        if (!LYFakeLongzhuWeb::listen())
            return false;
        m_appData.writeServices(addresses());
        return true;
    }
    LYTempAppData &appData() { return m_appData; }

private:
    LYTempAppData m_appData;
};

} // namespace LYTest

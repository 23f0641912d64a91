#pragma once

#include "LYFakeHttpServer.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <functional>

namespace LYTest {

// Loopback stand-in for the Chushou chat host: GET /chat/get.htm?&roomId=
// <id>&breakpoint=<cursor>&_=<seconds> answers {"code": 0, "data":
// {"breakpoint", "items"}}.
//
// The items pushed here are numbered from 1; the breakpoint <prefix><n>
// stands for "everything up to item n". A poll with it gets the items after
// n (at most maxItemsPerPoll) and the breakpoint of the last one it got. A
// poll with an empty or unknown breakpoint gets the last recentItems items,
// as the platform shows a new viewer the latest chat. Polls can be made to
// fail. Every poll is recorded (breakpoint and room id decoded).
class LYFakeChushouChat
{
public:
    enum class Failure {
        Close,        // the connection closes without an answer
        ServerError,  // 500 with an error page
        NotJson,      // 200 with a page that is no JSON
        // 200 with a chat item of its own (content noCursorContent()) but
        // without a breakpoint: a poll that went through, no failure.
        NoBreakpoint,
        Empty,        // 200 with an empty body
    };

    LYFakeChushouChat();

    bool listen() { return m_server.listen(); }
    LYFakeHttpServer &server() { return m_server; }
    // "http://127.0.0.1:<port>": the value for services.ini "chushou.chat".
    QString origin() const { return m_server.urlText(QString()); }

    // Appends items; returns the number of the last one.
    int push(const QJsonObject &item);
    int push(const QList<QJsonObject> &items);
    int itemCount() const;

    void setBreakpointPrefix(const QString &prefix);
    QString breakpointOf(int n) const;
    void setMaxItemsPerPoll(int n);
    void setRecentItems(int n);
    // The next count polls fail so.
    void failNext(int count, Failure how);
    // Besides, every period-th poll (counted from the first) fails, in the
    // ways given in turn; 0: none.
    void failEvery(int period, const QList<Failure> &ways);
    // The answers' second half comes ms after the first (0: at once).
    void setAnswerDelay(int ms);
    // From now on the room roomId has no end of chat: after the items pushed
    // so far, its polls get item(0), item(1), ... (numbered on from them),
    // each made when a poll asks for it, at most maxItemsPerPoll a poll.
    // Other rooms get only what is pushed. stopFlood() ends it: what a poll
    // asks for beyond the items pushed is then nothing.
    void startFlood(const QString &roomId, std::function<QJsonObject(int i)> item);
    void stopFlood();

    int pollCount() const;
    QStringList breakpointsAsked() const;
    QStringList roomIdsAsked() const;
    // The seconds value of each poll, as sent.
    QStringList stampsAsked() const;

    // Items as the platform writes them; ids, room ids and times besides.
    static QJsonObject chatItem(const QString &nickname, const QString &content,
                                const QString &avatar = QString());
    static QJsonObject specialItem(const QString &nickname, const QString &content,
                                   const QString &avatar = QString());
    // giftId and point: numbers, texts, or undefined to leave them out; an
    // empty icon is left out.
    static QJsonObject giftItem(const QString &nickname, const QString &giftName, const QJsonValue &giftId,
                                const QJsonValue &point, const QString &icon = QString(),
                                const QString &avatar = QString());
    // Any type (a number, a text, or undefined for none).
    static QJsonObject item(const QJsonValue &type, const QString &nickname, const QString &content);
    // The content of the one item a NoBreakpoint answer brings.
    static QString noCursorContent() { return QStringLiteral("without a cursor"); }
    // A whole reply body.
    static QByteArray reply(const QString &breakpoint, const QList<QJsonObject> &items);

private:
    LYHttpAnswer answer(const LYHttpRequest &request);

    mutable QMutex m_mutex; // guards everything below
    QList<QJsonObject> m_items;
    QString m_prefix = QStringLiteral("bp-");
    int m_maxPerPoll = 1000;
    int m_recent = 2;
    int m_failNext = 0;
    Failure m_failNextHow = Failure::Close;
    int m_failEvery = 0;
    QList<Failure> m_failEveryWays;
    int m_failed = 0;
    int m_delayMs = 0;
    QString m_floodRoom;
    std::function<QJsonObject(int i)> m_flood;
    int m_floodFrom = 0; // the items pushed when it began
    int m_polls = 0;
    QStringList m_breakpoints;
    QStringList m_roomIds;
    QStringList m_stamps;
    // Last, so that it goes first: its thread answers until joined.
    LYFakeHttpServer m_server;
};

} // namespace LYTest

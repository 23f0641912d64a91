#pragma once

#include "LYFakeHttpServer.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QQueue>
#include <QString>
#include <QStringList>

namespace LYTest {

// The draw centre's lottery proxy on loopback HTTP: GET /ping.txt, /verify,
// /check and POST /award, /result.
//
// Unscripted, it answers as a proxy that knows the tickets: /ping.txt
// "pong"; /verify status "0" unless the ticket was marked drawn before;
// /check exists "0" unless the code was marked known; /award code "0" with
// the ticket's prize (0 unless set); /result code "0". Every value a string,
// as the proxy sends them.
//
// Scripted answers (raw replies, silence, closed connections) are queued per
// path and used once each, in order, before the built-in answer; a fixed
// answer replaces the built-in one until cleared. Every request is recorded,
// and the picture of every /result is kept decoded. Accessors work from any
// thread.
class LYFakeLotteryProxy
{
public:
    LYFakeLotteryProxy();

    bool listen() { return m_http.listen(); }
    // "127.0.0.1:<port>", the value of the draw centre's ENV/proxy setting.
    QString address() const;
    // Writes address() into the lottery settings file of the current app-data folder.
    void writeSetting() const;

    void setPingBody(const QByteArray &body);
    void markDrawn(const QString &lotteryNo, const QString &result, const QString &msg);
    void markKnownCode(const QString &code, const QString &msg);
    void setPrize(const QString &lotteryNo, const QString &prize);

    // path: "/ping.txt", "/verify", "/check", "/award" or "/result".
    void queue(const QString &path, const LYHttpAnswer &answer);
    void queueJson(const QString &path, const QByteArray &json) { queue(path, LYHttpAnswer::make(200, json, "application/json")); }
    void setFixed(const QString &path, const LYHttpAnswer &answer);
    void clearScripts();

    // The requests to path (all when empty), oldest first.
    QList<LYHttpRequest> requests(const QString &path = QString()) const;
    int count(const QString &path) const { return requests(path).size(); }
    // The JSON body of the last request to path.
    QJsonObject lastBody(const QString &path) const;
    // The decoded "lottery_image" of every /result, oldest first.
    QList<QByteArray> pictures() const;
    LYFakeHttpServer &http() { return m_http; }

private:
    LYHttpAnswer answer(const LYHttpRequest &request);

    mutable QMutex m_lock;
    QByteArray m_pingBody = "pong";
    QHash<QString, QPair<QString, QString>> m_drawn; // lottery_no -> result, msg
    QHash<QString, QString> m_known;                 // code -> msg
    QHash<QString, QString> m_prizes;                // lottery_no -> prize
    QHash<QString, QQueue<LYHttpAnswer>> m_queued;
    QHash<QString, LYHttpAnswer> m_fixed;
    QList<LYHttpRequest> m_requests;
    QList<QByteArray> m_pictures;
    // Last, so that it is the first to go: its thread stops answering
    // before the state its handler reads is destroyed.
    LYFakeHttpServer m_http;
};

} // namespace LYTest

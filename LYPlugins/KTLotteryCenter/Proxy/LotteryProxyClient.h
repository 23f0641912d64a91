#pragma once

#include "HostShareMemChannel.h"

#include <QJsonObject>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QString>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class QEventLoop;

// The draw centre's client of the lottery proxy, the HTTP service on the
// clerk's network that knows the tickets. The draw window owns one client on
// its own thread and turns the outcomes below into boxes, table cells and
// states; the client shows nothing.
//
// Address: "http://" + group "ENV" key "proxy" of the lottery settings file
// (host or address, optionally ":port"), read afresh for every request. No
// built-in value: an empty or unusable setting fails the request at once
// (reported from the event loop, like any failure), and nothing is sent.
//
// How the window uses it:
//   start-up     checkProxyPing(); proxyPingFailed() -> box "LTips"/"LProxyError",
//                exit code 0 (the client has already logged the text).
//   next ticket  checkLotteryNo(ticket) -> verifyFinished(v):
//                  Failed       box "LTips"/"LProxyError"; state stays as it was
//                  NotDrawn     state 1
//                  DrawnBefore  box "LTips"/v.boxText(); column 3 := v.boxText();
//                               column 4 by v.prize (below 0: unchanged); close the
//                               ticket; relay drawnBeforeRelay(v); send the queue
//   number code  checkQrCode(scan, lotteryNo) -> checkFinished(c):
//                  Failed       box "LTips"/"LProxyError"; state 1
//                  Known        box "LTips"/c.message; state 1
//                  Accepted     column 3 := c.scanned; lamp 1; state 2
//   security     prize = getResultFromServer(awardRequest(ticket)) (blocks, the
//                window's events keep turning); prize -1 is every failure (after
//                a box titled and showing lastAwardMessage() when not empty).
//                A prize of 0 or more: screenshot, then
//                postLotteryResult(resultReport(ticket, prize, money, path)).
//   /result      resultUploadFailed(orderNo, text): box "LTips"/text (the proxy's
//                message or "LProxyError", a colon and the order number).
//                resultFinished(relay, orderNo, lotteryNo): relay to the anchor,
//                send the queue, close the ticket. Always comes, after the
//                upload or its last failed attempt and the relay pause.
// Every outcome names its ticket, so the window can drop one for a ticket it
// no longer draws (a relayed order may replace the queue meanwhile).
class LotteryProxyClient : public QObject
{
    Q_OBJECT

public:
    // The system's timings; tests shorten them.
    struct Options
    {
        // Each GET and each /result attempt.
        int requestTimeoutMs = 5000;
        // /award: attempts and the pause between two. Each attempt ends after
        // awardTimeoutMs (0: the blocking HTTP client's own connect and total
        // time-outs of services.ini).
        int awardAttempts = 3;
        int awardTimeoutMs = 0;
        int awardPauseMs = 4000;
        // /result: attempts and the pause between two.
        int resultAttempts = 3;
        int resultPauseMs = 4000;
        // After "showLuckyInfo", before the upload.
        int luckyWaitMs = 1000;
        // After the upload's outcome, before resultFinished.
        int relayWaitMs = 3000;
    };

    // The ticket being drawn, as the draw window holds it.
    struct DrawnTicket
    {
        QString orderNo;
        QString lotteryNo;
        QString lotteryMoney; // the order's "lottery_money", as received
        QString qrCode;       // the number code /check accepted
        QString seCode;       // the security-area code just scanned
        QString purchaserId;  // the purchaser's user id
    };

    struct VerifyVerdict
    {
        enum Outcome { Failed, NotDrawn, DrawnBefore };
        Outcome outcome = Failed;
        QString ticket; // the Ticket text as given
        QString orderNo;
        QString lotteryNo;
        int prize = -1; // DrawnBefore: the proxy's "result"; 0 when unreadable
        QString message;
        // "msg" + ":" + the order number, the text a drawn-before ticket shows.
        QString boxText() const { return message + QLatin1Char(':') + orderNo; }
    };

    struct CheckVerdict
    {
        enum Outcome { Failed, Accepted, Known };
        Outcome outcome = Failed;
        QString scanned;
        QString lotteryNo;
        QString message;
    };

    explicit LotteryProxyClient(QObject *parent = nullptr);
    LotteryProxyClient(const Options &options, QObject *parent = nullptr);
    // Stops and joins a running /award worker (an attempt under way ends at
    // once); pending replies are dropped.
    ~LotteryProxyClient() override;

    // The opener of every award and relay: "id" and "username" of the launch
    // argument (nothing else of it is kept).
    void setOpener(const QString &id, const QString &username);
    // Where "showLuckyInfo" goes; not owned, may be null or go away first
    // (nothing written then).
    void setHostChannel(HostShareMemChannel *channel);

    // "http://<proxy>" from the settings; empty (and *error set) when the
    // setting is empty or is no host with an optional port.
    static QString baseAddress(QString *error = nullptr);

    void checkProxyPing();
    void checkLotteryNo(const QString &ticket);
    void checkQrCode(const QString &scanned, const QString &lotteryNo);

    // {"act": "lotteryResult", "data": {...}} with the opener and the ticket.
    QString awardRequest(const DrawnTicket &ticket) const;
    // The prize, or -1 after every failure. Blocks its caller in a local
    // event loop while a worker thread tries the request; a second call while
    // one runs fails at once.
    int getResultFromServer(const QString &awardRequest);
    // The proxy's "msg" of the last failed /award (empty when it gave none),
    // or why no request went out.
    QString lastAwardMessage() const { return m_awardMessage; }
    // The prize of the last /award, -1 until one was received.
    int lastPrize() const { return m_prize; }

    // The argument of postLotteryResult.
    static QString resultReport(const DrawnTicket &ticket, int prize, int money, const QString &imagePath);
    // Writes "showLuckyInfo", waits, uploads the result with its picture
    // (retried), then reports as described above.
    void postLotteryResult(const QString &report);

    // The relay of a finished ticket (without its picture), and the upload
    // built from it: the relay's data plus "lottery_image", the standard
    // padded Base64 of the picture.
    QString resultRelay(const QString &report) const;
    static QString resultUpload(const QString &relay, const QByteArray &picture);
    // The relay of a ticket the proxy reports as drawn before.
    QString drawnBeforeRelay(const VerifyVerdict &verdict) const;

signals:
    void proxyPingPassed();
    // The proxy is unusable: the draw centre cannot work.
    void proxyPingFailed();
    void verifyFinished(const LotteryProxyClient::VerifyVerdict &verdict);
    void checkFinished(const LotteryProxyClient::CheckVerdict &verdict);
    // From the /award worker, when it has finished.
    void getResultFinishedSignals();
    void resultUploadFailed(const QString &orderNo, const QString &text);
    void resultFinished(const QString &relay, const QString &orderNo, const QString &lotteryNo);

private:
    struct AwardRun;
    struct Upload;
    void runAward(AwardRun *run, const QString &base, const std::string &body);
    bool stopAsked();
    // Ends the /award worker's attempt or pause at once and joins it.
    void stopWorker();
    void sendUpload(const std::shared_ptr<Upload> &upload);
    void uploadReplied(const std::shared_ptr<Upload> &upload, int status, const QByteArray &body);
    void finishUpload(const std::shared_ptr<Upload> &upload, bool uploaded, const QString &message);
    // {"act": "lotteryResult", "data": data with the opener added}.
    QString lotteryResult(QJsonObject data) const;
    enum class Method { Get, Post };
    // One request to <base><pathAndQuery>; the reply is logged after logHead
    // and handed on. Without a usable address nothing is sent and the handler
    // hears a failed transfer from the event loop.
    void send(Method method, const QString &pathAndQuery, const QString &body, const QString &tag,
              const QString &logHead, const std::function<void(int, const QByteArray &)> &handler);

    Options m_options;
    QString m_openerId;
    QString m_openerName;
    QPointer<HostShareMemChannel> m_host;
    int m_prize = -1;
    QString m_awardMessage;

    // The /award worker and how to stop it early.
    std::thread m_worker;
    std::mutex m_stopLock;
    std::condition_variable m_stopWake;
    bool m_stop = false;
    QEventLoop *m_awardLoop = nullptr;
};

Q_DECLARE_METATYPE(LotteryProxyClient::VerifyVerdict)
Q_DECLARE_METATYPE(LotteryProxyClient::CheckVerdict)

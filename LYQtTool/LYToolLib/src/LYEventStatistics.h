#pragma once

#include "LYRequestsThread.h"
#include "LYToolLibGlobal.h"

#include <QObject>
#include <QString>

#include <memory>

class QThread;
class QTimer;
class WebSocketTask;

// Reports usage events to a statistics endpoint that the caller names
// (connectHttp). Keeps one statistics record (JSON text: machine, product,
// user), stamps and signs it at every send and posts it through its own
// request queue; results only reach the debug output.
//
// Settings (services.ini): [Statistics] signKey, the signing constant the
// endpoint shares; [Addresses] ipecho.api, the service that tells the
// machine's public address. Neither has a built-in value: without the key
// nothing is sent, without the address "from_ip" stays empty; each reason is
// logged once per reporter.
//
// Public operations run on the owner's thread; the address look-up runs on a
// thread of its own and writes into the record under a lock; the websocket
// worker (connect) on a third.
class LYTOOLLIB_EXPORT LYEventStatistics : public QObject
{
    Q_OBJECT

public:
    explicit LYEventStatistics(QObject *parent = nullptr);
    // Ends the websocket worker and joins its thread.
    ~LYEventStatistics() override;

    // Opens a websocket to wsUrl on the worker thread and logs what it
    // receives. A second call after disconnect() starts no new loop.
    void connect(QString wsUrl);
    // Ends the worker's loop; the websocket stays open and its texts are
    // still logged.
    void disconnect();
    void connectHttp(QString url);
    void updateEnv(QString env, QString version, QString product);
    // json: {"anchor": {"account_id": n}, "account": {"account_name": s},
    //        "channel_id": "n", "channel_name": s, "member_id": "n", "member_name": s}
    void updateUserInfo(QString json);
    // event_data: a JSON object's text; anything else is sent as {}.
    void sendEventStatistics(QString event_type, QString event_data, QString desc);
    // Fills the caller's object with the record's identity, user and time
    // fields and posts it; the caller's other keys are kept.
    void sendEventStatisticsForWeb(QString json);
    // The machine's public address; empty until the look-up has answered.
    QString returnIP();

private slots:
    void recvBackSlots();

private:
    struct Shared;

    void initJson();
    void getIp();
    // Stamps the record; the caller holds its lock.
    void updateTime(const QString &key);
    // The signing constant, or empty (then the reason is logged once).
    QString signKey();
    void post(const QString &body);

    std::shared_ptr<Shared> m_shared; // the record, shared with the look-up thread
    QThread *workerThread;
    WebSocketTask *wsTask;
    QTimer *pingTimer;
    QString endpointUrl;
    LYRequestsThread requests;
    bool m_keyMissingLogged = false;
};

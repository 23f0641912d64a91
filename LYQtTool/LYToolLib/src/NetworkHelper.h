#pragma once

#include "LYToolLibGlobal.h"

#include <QByteArray>
#include <QObject>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

// One HTTP(S) request that does not block its caller and reports once:
// finished with the body, timed out, or failed. Fire it with one static call
// on a thread that runs an event loop; the report comes from that loop,
// never from inside the call, and the request then deletes itself. A body
// larger than services.ini [Limits] "http.maxBodyBytes" is a failure.
class LYTOOLLIB_EXPORT NetworkHelper : public QObject
{
    Q_OBJECT

public:
    // Status handed to the callback; the body is empty unless Finished.
    enum Status { Finished = 0, TimedOut = 1, Failed = 2 };

    // callback and userData must stay valid until the report; a null
    // callback is allowed and hears nothing.
    using Callback = void (*)(int status, const QByteArray &body, void *userData, QString tag);

    static void get(const QString &url, Callback callback, void *userData, QString tag, int timeoutMs);
    static void getHttps(const QString &url, Callback callback, void *userData, QString tag, int timeoutMs);
    static void post(const QString &url, const QString &data, Callback callback, void *userData,
                     QString tag, int timeoutMs);
    static void postHttps(const QString &url, const QString &data, Callback callback, void *userData,
                          QString tag, int timeoutMs);
    // The callback receives a null userData.
    static void postJson(const QString &url, const QString &data, Callback callback, QString tag,
                         int timeoutMs);
    static void postJsonHttps(const QString &url, const QString &data, Callback callback,
                              void *userData, QString tag, int timeoutMs);

    ~NetworkHelper() override;

private slots:
    void OnReplyFinished(QNetworkReply *reply);
    void OnTimer();

private:
    NetworkHelper(const QString &url, const QString &data, Callback callback, void *userData,
                  QString tag, int timeoutMs);

    void excuteGet();
    void excuteGetHttps();
    void excutePost();
    void excutePostHttps();
    void excutePostJson();
    void excutePostJsonHttps();

    void send(bool post, const QByteArray &contentType, bool explicitTls);
    void report(int status, const QByteArray &body);
    // A body past services.ini's http.maxBodyBytes fails the request.
    void refuseBody(QNetworkReply *reply);

    QNetworkAccessManager *manager;
    QTimer *timer;
    QString url;
    QString data;
    Callback callback;
    void *userData;
    QString tag;
    int timeoutMs;
    bool reported = false;
    qint64 maxBodyBytes = 0;

    friend class tst_NetworkHelper;
};

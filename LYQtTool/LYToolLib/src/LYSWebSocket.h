#pragma once

#include "LYToolLibGlobal.h"
#include "LYWebSocket.h"

#include <QList>
#include <QSslError>

// The websocket client of the lottery programs: Rara::LYWebSocket that also
// says whether each attempt succeeded (ConnectSuccess / ConnectFailure) and
// notes disconnections and TLS errors. TLS errors are never ignored: the
// attempt fails.
class LYTOOLLIB_EXPORT LYSWebSocket : public Rara::LYWebSocket
{
    Q_OBJECT

public:
    explicit LYSWebSocket(QObject *parent = nullptr);
    ~LYSWebSocket() override;

signals:
    void ConnectSuccess();
    // The socket disconnected or a wait timed out; a text that a reconnect
    // inside sendTextMsg() could not send was not sent (it returned false).
    void ConnectFailure();

protected:
    void reportConnected() override;
    void reportDisconnected() override;
    void reportReconnecting(const QString &text) override;

private slots:
    void onSslErrors(const QList<QSslError> &errors);
};

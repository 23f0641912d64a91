#pragma once

#include <QObject>
#include <QString>

class QSocketNotifier;
class QTcpSocket;
class QTimer;

// The hub's listening socket on 127.0.0.1: takes the connections waiting,
// a few a turn of the event loop (ILiveHubLimits::kAcceptsPerTurn), and
// hands each over as a socket (accepted). Out of descriptors, it refuses
// (closes) the connections waiting, with a descriptor it holds spare for
// that moment, so they are not left to wait for ever; when even that takes
// none, it pauses for retryMs rather than spin on a connection it cannot
// take. Failed accepts are counted, and logged once a minute at most.
class ILiveHubListener : public QObject
{
    Q_OBJECT

public:
    explicit ILiveHubListener(int retryMs, QObject *parent = nullptr);
    ~ILiveHubListener() override;

    // Port 0 picks a free one.
    bool listen(quint16 port);
    quint16 port() const { return m_port; }
    QString errorString() const { return m_error; }
    // Accepts that failed so far, out of descriptors or otherwise.
    int failedAccepts() const { return m_failed; }

signals:
    // A connection taken; the receiver owns it.
    void accepted(QTcpSocket *socket);

private:
    void acceptWaiting();
    // Takes the connections waiting and closes them at once; false when the
    // spare descriptor did not take one.
    bool refuseWaiting();
    void pause();
    void failed(int error);
    void log();

    int m_retryMs;
    int m_fd = -1;
    quint16 m_port = 0;
    QString m_error;
    QSocketNotifier *m_notifier = nullptr;
    QTimer *m_resume;
    QTimer *m_logPause;
    // Held for the moment descriptors run out: closed, it leaves one to take
    // a waiting connection with.
    int m_spare = -1;
    int m_failed = 0;
    // Since the last log line.
    int m_unloggedFailures = 0;
    int m_unloggedRefused = 0;
    int m_lastError = 0;
};

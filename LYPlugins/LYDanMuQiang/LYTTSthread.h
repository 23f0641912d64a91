#pragma once

#include <QList>
#include <QMutex>
#include <QPair>
#include <QString>
#include <QThread>
#include <QWaitCondition>

#include <atomic>

class LYBaiduTTS;

// The speech queue's worker: keeps at most 30 texts (kind "gift" or
// "barrage"), hands them one at a time to the speech client on the GUI
// thread and waits for each to end before the next. The GUI thread never
// waits for speech: the lock guards only the queue and the counters.
class LYTTSthread : public QThread
{
    Q_OBJECT
public:
    // Speaks through client (owned; a fresh LYBaiduTTS when null), which
    // lives on the GUI thread like this object.
    explicit LYTTSthread(LYBaiduTTS *client = nullptr, QObject *parent = nullptr);
    ~LYTTSthread() override;

    void appendText(const QString &text, const QString &kind);
    void setSkipKind(const QString &kind);
    void setPer(int per);
    void setSpd(int spd);
    void setPit(int pit);
    void setVol(int vol);

    // Speech on: the worker runs (again), or a run that is ending goes on.
    void activate();
    // Speech off: the queue empties and refuses texts, the worker leaves at once.
    void stop();
    bool isStopped() const { return m_stopped; }
    // Stops and joins the worker; false when it did not end within timeoutMs.
    bool stopAndJoin(int timeoutMs);

    // Pauses when idle and per discarded text (1 s each), and the longest
    // wait for a text's end (60 s, past the client's own bounds); tests
    // shorten them.
    void setTimings(int idleMs, int discardMs, int endWaitMs);
    QList<QPair<QString, QString>> queued() const;
    QString skipKind() const;
    LYBaiduTTS *client() const { return m_client; }

    static const int MaxQueued = 30;
    static const int DroppedWhenFull = 10;

signals:
    void getTTSSignals(QString str);

public slots:
    void getTTSSlots(QString str);

protected:
    void run() override;

private:
    void onClientEnd();

    mutable QMutex m_lock;
    QWaitCondition m_wake;
    QList<QPair<QString, QString>> m_queue;
    QString m_skip;
    std::atomic<bool> m_stopped{false};
    // All below under m_lock.
    bool m_running = false;       // a run is going and will look at m_stopped again
    quint64 m_generation = 0;     // grows with every stop
    QList<QPair<quint64, QString>> m_handed; // emitted, not yet reached the GUI thread
    quint64 m_handedCount = 0;
    quint64 m_endCount = 0;
    int m_idleMs = 1000;
    int m_discardMs = 1000;
    int m_endWaitMs = 60000;
    LYBaiduTTS *m_client;
};

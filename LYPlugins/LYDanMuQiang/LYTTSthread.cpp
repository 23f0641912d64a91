#include "LYTTSthread.h"

#include "LYBaiduTTS.h"
#include "LYSessionLog.h"

#include <QDeadlineTimer>
#include <QMutexLocker>

LYTTSthread::LYTTSthread(LYBaiduTTS *client, QObject *parent)
    : QThread(parent), m_client(client ? client : new LYBaiduTTS)
{
    connect(this, &LYTTSthread::getTTSSignals, this, &LYTTSthread::getTTSSlots, Qt::QueuedConnection);
    connect(m_client, &LYBaiduTTS::ttsEnd, this, &LYTTSthread::onClientEnd);
}

LYTTSthread::~LYTTSthread()
{
    // Every wait of the worker wakes on stop, so it leaves on its own; it is
    // never cut off, as it may hold the queue's lock.
    if (!stopAndJoin(5000)) {
        LY_SLOG << "*****TTS thread slow to end; waiting******";
        wait();
    }
    delete m_client;
}

void LYTTSthread::appendText(const QString &text, const QString &kind)
{
    QMutexLocker lock(&m_lock);
    if (m_stopped)
        return;
    if (m_queue.size() >= MaxQueued)
        m_queue.erase(m_queue.begin(), m_queue.begin() + DroppedWhenFull);
    m_queue.append({text, kind});
}

void LYTTSthread::setSkipKind(const QString &kind)
{
    QMutexLocker lock(&m_lock);
    m_skip = kind;
}

QString LYTTSthread::skipKind() const
{
    QMutexLocker lock(&m_lock);
    return m_skip;
}

QList<QPair<QString, QString>> LYTTSthread::queued() const
{
    QMutexLocker lock(&m_lock);
    return m_queue;
}

void LYTTSthread::setPer(int per)
{
    m_client->setSpeaker(per);
}

void LYTTSthread::setSpd(int spd)
{
    if (!m_stopped)
        m_client->setSpeed(spd);
}

void LYTTSthread::setPit(int pit)
{
    if (!m_stopped)
        m_client->setPitch(pit);
}

void LYTTSthread::setVol(int vol)
{
    if (!m_stopped)
        m_client->setVolume(vol);
}

void LYTTSthread::setTimings(int idleMs, int discardMs, int endWaitMs)
{
    QMutexLocker lock(&m_lock);
    m_idleMs = idleMs;
    m_discardMs = discardMs;
    m_endWaitMs = endWaitMs;
}

void LYTTSthread::activate()
{
    {
        QMutexLocker lock(&m_lock);
        m_stopped = false;
        if (m_running) {
            // The run has not left yet: it sees the flag cleared and goes on.
            m_wake.wakeAll();
            return;
        }
        m_running = true;
    }
    // A run that has just left only has to return; then start afresh.
    wait(5000);
    start();
}

void LYTTSthread::stop()
{
    m_stopped = true;
    LY_SLOG << "*****TTS thread to stop******";
    QMutexLocker lock(&m_lock);
    m_queue.clear();
    ++m_generation;
    m_wake.wakeAll();
}

bool LYTTSthread::stopAndJoin(int timeoutMs)
{
    stop();
    return wait(timeoutMs);
}

void LYTTSthread::run()
{
    LY_SLOG << "*****TTS thread to running******";
    QMutexLocker lock(&m_lock);
    for (;;) {
        if (m_stopped) {
            m_running = false;
            return;
        }
        if (m_queue.isEmpty()) {
            m_wake.wait(&m_lock, m_idleMs);
            continue;
        }
        const QPair<QString, QString> entry = m_queue.takeFirst();
        if (!m_skip.isEmpty() && entry.second == m_skip) {
            m_wake.wait(&m_lock, m_discardMs);
            continue;
        }
        const quint64 serial = ++m_handedCount;
        m_handed.append({m_generation, entry.first});
        lock.unlock();
        emit getTTSSignals(entry.first);
        lock.relock();
        QDeadlineTimer deadline(m_endWaitMs);
        while (m_endCount < serial && !m_stopped) {
            if (!m_wake.wait(&m_lock, deadline))
                break;
        }
        if (m_endCount < serial && !m_stopped) {
            // The end got lost: go on, and count it as come.
            LY_SLOG << "*****TTS end not heard; next text******";
            m_endCount = serial;
        }
    }
}

void LYTTSthread::getTTSSlots(QString str)
{
    bool speakIt = false;
    {
        QMutexLocker lock(&m_lock);
        if (m_handed.isEmpty())
            return;
        const quint64 generation = m_handed.takeFirst().first;
        // Handed over before a stop: not spoken, and nobody waits for it.
        speakIt = generation == m_generation && !m_stopped;
        if (!speakIt) {
            ++m_endCount;
            m_wake.wakeAll();
        }
    }
    if (speakIt)
        m_client->speak(str);
}

void LYTTSthread::onClientEnd()
{
    QMutexLocker lock(&m_lock);
    ++m_endCount;
    m_wake.wakeAll();
}

/*
 * Routes Qt's global message handler into the one active capture, found through s_current because
 * the handler is a plain static function. One lock covers that pointer and the capture's lines and
 * callback; the callback and the previous handler run after it is released.
 */
#include "LYLogCapture.h"

#include <QMutex>
#include <QMutexLocker>

namespace LYTest {

namespace {

// Guards s_current and the lines of the active capture.
QMutex &captureLock()
{
    static QMutex lock;
    return lock;
}

LYLogCapture *s_current = nullptr;

} // namespace

LYLogCapture::LYLogCapture(Forwarding forwarding)
    : m_forwarding(forwarding)
{
    // Held across the installation, so a message from another thread waits in handle() until
    // m_previous is set.
    QMutexLocker locker(&captureLock());
    s_current = this;
    m_previous = qInstallMessageHandler(&LYLogCapture::handle);
}

LYLogCapture::~LYLogCapture()
{
    QMutexLocker locker(&captureLock());
    qInstallMessageHandler(m_previous);
    // A handler call that was waiting for the lock now finds null and drops its message instead of
    // touching a destroyed capture.
    s_current = nullptr;
}

void LYLogCapture::handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    QtMessageHandler forwardTo = nullptr;
    std::function<void(const QString &)> onLine;
    {
        QMutexLocker locker(&captureLock());
        LYLogCapture *capture = s_current;
        if (!capture)
            return;
        capture->m_lines.append(message);
        if (capture->m_forwarding == ForwardAll
            || (capture->m_forwarding == ForwardAllButDebug && type != QtDebugMsg))
            forwardTo = capture->m_previous;
        // Copied so it can run unlocked: a callback that calls lines() or clear() would otherwise
        // deadlock on this non-recursive mutex.
        onLine = capture->m_onLine;
    }
    if (onLine)
        onLine(message);
    if (forwardTo)
        forwardTo(type, context, message);
}

QStringList LYLogCapture::lines() const
{
    QMutexLocker locker(&captureLock());
    return m_lines;
}

QString LYLogCapture::text() const
{
    return lines().join(QLatin1Char('\n'));
}

QStringList LYLogCapture::takeLines()
{
    QMutexLocker locker(&captureLock());
    QStringList out;
    out.swap(m_lines);
    return out;
}

QString LYLogCapture::take()
{
    return takeLines().join(QLatin1Char('\n'));
}

void LYLogCapture::clear()
{
    QMutexLocker locker(&captureLock());
    m_lines.clear();
}

int LYLogCapture::count(const QString &part) const
{
    // Counts lines, not occurrences: a line holding part twice adds one. Matching is
    // case-sensitive.
    return lines().filter(part).size();
}

void LYLogCapture::setOnLine(std::function<void(const QString &)> onLine)
{
    QMutexLocker locker(&captureLock());
    m_onLine = std::move(onLine);
}

} // namespace LYTest

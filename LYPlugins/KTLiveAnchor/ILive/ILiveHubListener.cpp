#include "ILiveHubListener.h"

#include "ILiveHubLimits.h"

#include <QDebug>
#include <QPointer>
#include <QSocketNotifier>
#include <QTcpSocket>
#include <QTimer>

#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int openSpare()
{
    return ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

bool outOfDescriptors(int error)
{
    return error == EMFILE || error == ENFILE;
}

} // namespace

ILiveHubListener::ILiveHubListener(int retryMs, QObject *parent)
    : QObject(parent), m_retryMs(retryMs), m_resume(new QTimer(this)), m_logPause(new QTimer(this))
{
    m_resume->setSingleShot(true);
    m_resume->setInterval(m_retryMs);
    connect(m_resume, &QTimer::timeout, this, [this] {
        // A spare given up to refuse with, and not had back then, is taken
        // again before accepting resumes, for the next time they run out.
        if (m_spare < 0)
            m_spare = openSpare();
        m_notifier->setEnabled(true);
    });
    m_logPause->setSingleShot(true);
    m_logPause->setInterval(ILiveHubLimits::kLogEveryMs);
    connect(m_logPause, &QTimer::timeout, this, &ILiveHubListener::log);
}

ILiveHubListener::~ILiveHubListener()
{
    delete m_notifier;
    if (m_fd >= 0)
        ::close(m_fd);
    if (m_spare >= 0)
        ::close(m_spare);
}

bool ILiveHubListener::listen(quint16 port)
{
    if (m_fd >= 0) {
        m_error = QStringLiteral("already listening");
        return false;
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // As Qt's own server: a port whose last connections are still closing
    // can be served again.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(fd, ILiveHubLimits::kListenBacklog) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_port = ntohs(address.sin_port);
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &ILiveHubListener::acceptWaiting);
    m_spare = openSpare();
    return true;
}

void ILiveHubListener::acceptWaiting()
{
    const QPointer<ILiveHubListener> self(this);
    // The rest wait for the next turn: the notifier calls again while any do.
    for (int taken = 0; taken < ILiveHubLimits::kAcceptsPerTurn;) {
        const int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) {
            ++taken;
            auto *socket = new QTcpSocket;
            if (!socket->setSocketDescriptor(fd)) {
                delete socket;
                ::close(fd);
                continue;
            }
            emit accepted(socket);
            if (!self)
                return;
            continue;
        }
        const int error = errno;
        if (error == EINTR || error == ECONNABORTED)
            continue;
        if (error == EAGAIN || error == EWOULDBLOCK)
            return;
        failed(error);
        // The connection stays waiting, and the notifier would call again at
        // once: refuse what waits, or give the system a pause.
        if (!outOfDescriptors(error) || !refuseWaiting())
            pause();
        log();
        return;
    }
}

bool ILiveHubListener::refuseWaiting()
{
    if (m_spare >= 0) {
        ::close(m_spare);
        m_spare = -1;
    }
    bool taken = true;
    // The listener does not block: this ends when none waits, or after a
    // batch, the rest waiting for the next turn of the event loop.
    for (int i = 0; i < ILiveHubLimits::kRefuseBatch; ++i) {
        const int peer = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (peer >= 0) {
            ::close(peer);
            ++m_unloggedRefused;
            continue;
        }
        const int error = errno;
        if (error == EINTR || error == ECONNABORTED)
            continue;
        taken = error == EAGAIN || error == EWOULDBLOCK;
        if (!taken)
            failed(error);
        break;
    }
    m_spare = openSpare();
    return taken;
}

void ILiveHubListener::pause()
{
    m_notifier->setEnabled(false);
    m_resume->start();
}

void ILiveHubListener::failed(int error)
{
    ++m_failed;
    ++m_unloggedFailures;
    m_lastError = error;
}

void ILiveHubListener::log()
{
    if (m_logPause->isActive() || (m_unloggedFailures == 0 && m_unloggedRefused == 0))
        return;
    qWarning().noquote() << QStringLiteral("room hub: %1 (%2): failed accepts %3, waiting peers refused %4, "
                                              "since the last such line")
                                .arg(outOfDescriptors(m_lastError) ? QStringLiteral("out of descriptors")
                                                                   : QStringLiteral("could not accept peers"),
                                     QString::fromLocal8Bit(std::strerror(m_lastError)))
                                .arg(m_unloggedFailures)
                                .arg(m_unloggedRefused);
    m_unloggedFailures = 0;
    m_unloggedRefused = 0;
    m_logPause->start();
}

#include "LYFakeTcpServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace LYTest {

LYFakeTcpServer::LYFakeTcpServer()
    : m_context(new QObject)
{
    m_thread.setObjectName(QStringLiteral("LYFakeTcpServer"));
    m_context->moveToThread(&m_thread);
    QObject::connect(&m_thread, &QThread::finished, m_context, &QObject::deleteLater);
}

LYFakeTcpServer::~LYFakeTcpServer()
{
    if (m_thread.isRunning()) {
        QMetaObject::invokeMethod(
            m_context,
            [this] {
                for (const QPointer<QTcpSocket> &socket : qAsConst(m_sockets)) {
                    if (socket)
                        socket->abort();
                }
                if (m_server)
                    m_server->close();
            },
            Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    } else {
        delete m_context;
    }
}

void LYFakeTcpServer::setScript(const QVector<Step> &steps)
{
    QMutexLocker lock(&m_mutex);
    m_defaultScript = steps;
}

void LYFakeTcpServer::setScript(int connection, const QVector<Step> &steps)
{
    QMutexLocker lock(&m_mutex);
    m_scripts.insert(connection, steps);
}

void LYFakeTcpServer::setHandler(Handler handler)
{
    QMutexLocker lock(&m_mutex);
    m_handler = std::move(handler);
}

bool LYFakeTcpServer::listen()
{
    if (m_thread.isRunning())
        return m_port != 0;
    m_thread.start();
    bool ok = false;
    QMetaObject::invokeMethod(
        m_context,
        [this, &ok] {
            m_server = new QTcpServer(m_context);
            QObject::connect(m_server, &QTcpServer::newConnection, m_context, [this] { acceptPending(); });
            ok = m_server->listen(QHostAddress::LocalHost, 0);
            m_port = ok ? m_server->serverPort() : 0;
        },
        Qt::BlockingQueuedConnection);
    return ok;
}

void LYFakeTcpServer::acceptPending()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        socket->setParent(m_context);
        const int index = m_sockets.size();
        m_sockets.append(socket);
        {
            QMutexLocker lock(&m_mutex);
            Record record;
            record.peerPort = socket->peerPort();
            m_records.append(record);
            m_changed.wakeAll();
        }
        QObject::connect(socket, &QTcpSocket::readyRead, m_context, [this, socket, index] {
            const QByteArray chunk = socket->readAll();
            if (chunk.isEmpty())
                return;
            Handler handler;
            {
                QMutexLocker lock(&m_mutex);
                m_records[index].received += chunk;
                m_all += chunk;
                handler = m_handler;
                m_changed.wakeAll();
            }
            if (handler) {
                const QByteArray answer = handler(index, chunk);
                if (!answer.isEmpty() && socket->state() == QAbstractSocket::ConnectedState)
                    socket->write(answer);
            }
        });
        QObject::connect(socket, &QTcpSocket::disconnected, m_context, [this, index] {
            QMutexLocker lock(&m_mutex);
            m_records[index].open = false;
            m_changed.wakeAll();
        });
        runStep(index, 0);
    }
}

void LYFakeTcpServer::runStep(int connection, int index)
{
    QVector<Step> steps;
    {
        QMutexLocker lock(&m_mutex);
        steps = m_scripts.value(connection, m_defaultScript);
    }
    for (; index < steps.size(); ++index) {
        QTcpSocket *socket = socketAt(connection);
        if (!socket || socket->state() != QAbstractSocket::ConnectedState)
            return;
        const Step &step = steps.at(index);
        switch (step.kind) {
        case Step::Write:
            socket->write(step.bytes);
            break;
        case Step::Wait:
            QTimer::singleShot(step.ms, m_context, [this, connection, index] { runStep(connection, index + 1); });
            return;
        case Step::Close:
            socket->disconnectFromHost();
            return;
        }
    }
}

QTcpSocket *LYFakeTcpServer::socketAt(int connection) const
{
    if (connection < 0)
        connection = m_sockets.size() - 1;
    if (connection < 0 || connection >= m_sockets.size())
        return nullptr;
    return m_sockets.at(connection).data();
}

void LYFakeTcpServer::send(const QByteArray &bytes, int connection)
{
    QMetaObject::invokeMethod(
        m_context,
        [this, bytes, connection] {
            if (QTcpSocket *socket = socketAt(connection))
                socket->write(bytes);
        },
        Qt::QueuedConnection);
}

void LYFakeTcpServer::closeConnection(int connection)
{
    QMetaObject::invokeMethod(
        m_context,
        [this, connection] {
            if (QTcpSocket *socket = socketAt(connection))
                socket->disconnectFromHost();
        },
        Qt::QueuedConnection);
}

int LYFakeTcpServer::connectionCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_records.size();
}

QByteArray LYFakeTcpServer::received() const
{
    QMutexLocker lock(&m_mutex);
    return m_all;
}

QByteArray LYFakeTcpServer::received(int connection) const
{
    QMutexLocker lock(&m_mutex);
    return m_records.value(connection).received;
}

bool LYFakeTcpServer::isOpen(int connection) const
{
    QMutexLocker lock(&m_mutex);
    return connection >= 0 && connection < m_records.size() && m_records.at(connection).open;
}

quint16 LYFakeTcpServer::peerPort(int connection) const
{
    QMutexLocker lock(&m_mutex);
    return m_records.value(connection).peerPort;
}

bool LYFakeTcpServer::waitUntil(const std::function<bool()> &condition, int timeoutMs) const
{
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        {
            QMutexLocker lock(&m_mutex);
            if (condition())
                return true;
            if (deadline.hasExpired())
                return false;
            // Short slices so the caller's own events keep flowing.
            m_changed.wait(&m_mutex, QDeadlineTimer(qMin<qint64>(10, deadline.remainingTime())));
            if (condition())
                return true;
        }
        QCoreApplication::processEvents();
    }
}

bool LYFakeTcpServer::waitForBytes(int count, int timeoutMs) const
{
    return waitUntil([&] { return m_all.size() >= count; }, timeoutMs);
}

bool LYFakeTcpServer::waitForReceived(const std::function<bool(const QByteArray &)> &predicate, int timeoutMs) const
{
    return waitUntil([&] { return predicate(m_all); }, timeoutMs);
}

bool LYFakeTcpServer::waitForConnections(int count, int timeoutMs) const
{
    return waitUntil([&] { return m_records.size() >= count; }, timeoutMs);
}

bool LYFakeTcpServer::waitForClosed(int connection, int timeoutMs) const
{
    return waitUntil([&] { return connection < m_records.size() && !m_records.at(connection).open; }, timeoutMs);
}

} // namespace LYTest

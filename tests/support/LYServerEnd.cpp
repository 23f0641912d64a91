#include "LYServerEnd.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

namespace LYTest {

void LYServerEnd::when(After after, QTcpSocket *socket, QObject *context, std::function<void(int held)> ended,
                       QObject *reader)
{
    const QPointer<QObject> takes(reader);
    const QPointer<QTcpSocket> alive(socket);
    if (!alive || alive->state() != QAbstractSocket::ConnectedState)
        return;
    alive->flush();
    int unsent = 0;
    if (after == After::Taken && ::ioctl(int(alive->socketDescriptor()), SIOCOUTQ, &unsent) != 0)
        unsent = 0;
    if (alive->bytesToWrite() > 0 || unsent > 0) {
        // The client has not taken it all yet: its flow control holds the rest.
        QTimer::singleShot(1, Qt::PreciseTimer, context, [after, alive, context, ended, takes] {
            when(after, alive.data(), context, ended, takes.data());
        });
        return;
    }
    // What has come by now is taken first, so that only what comes after
    // the end counts as late.
    alive->waitForReadyRead(0);
    if (takes)
        QCoreApplication::sendPostedEvents(takes, QEvent::MetaCall);
    if (!alive || alive->state() != QAbstractSocket::ConnectedState)
        return;
    int held = 0;
    if (::ioctl(int(alive->socketDescriptor()), SIOCOUTQ, &held) != 0)
        held = 0;
    // Behind Qt's back: it writes nothing more here, and keeps reading.
    ::shutdown(int(alive->socketDescriptor()), SHUT_WR);
    if (ended)
        ended(held);
}

void LYServerEnd::reset(QTcpSocket *socket)
{
    if (!socket || socket->state() != QAbstractSocket::ConnectedState)
        return;
    // Lingering for zero seconds makes the close send a reset.
    const linger noLinger{1, 0};
    ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &noLinger, sizeof noLinger);
    socket->abort();
}

} // namespace LYTest

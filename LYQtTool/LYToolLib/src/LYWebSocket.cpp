#include "LYWebSocket.h"

#include "LYServiceConfig.h"
#include "LYSessionLog.h"
#include "platform/LYPosixSocket.h"

#include <QDebug>
#include <QEventLoop>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>
#include <QWebSocketProtocol>

namespace Rara {

namespace {

// A frame's head: two bytes, a 64-bit length and a mask.
constexpr qint64 kLargestFrameHead = 14;

// The text's size in UTF-8, counted without encoding it.
qint64 utf8Bytes(const QString &text)
{
    qint64 bytes = 0;
    const QChar *p = text.constData();
    const QChar *const end = p + text.size();
    for (; p < end; ++p) {
        const ushort u = p->unicode();
        if (u < 0x80) {
            bytes += 1;
        } else if (u < 0x800) {
            bytes += 2;
        } else if (QChar::isHighSurrogate(u) && p + 1 < end && p[1].isLowSurrogate()) {
            bytes += 4;
            ++p;
        } else {
            bytes += 3;
        }
    }
    return bytes;
}

// Whether a text is over the limit in UTF-8 bytes. A UTF-16 unit is one to
// three bytes, so the length alone settles most texts without a scan.
bool overBytes(const QString &text, qint64 limit)
{
    const qint64 units = text.size();
    if (units > limit)
        return true;
    if (units * 3 <= limit)
        return false;
    return utf8Bytes(text) > limit;
}

} // namespace

QString LYWebSocket::loggableAddress() const
{
    // Tokens and keys travel in the user info and the query.
    return QUrl(url, QUrl::TolerantMode)
        .toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

qint64 LYWebSocket::maxIncomingBytes()
{
    const int v = LYServiceConfig::limit(QStringLiteral("websocket.maxMessageBytes"), int(kDefaultMaxIncomingBytes));
    return v > 0 ? v : kDefaultMaxIncomingBytes;
}

LYWebSocket::LYWebSocket(QObject *parent)
    : QObject(parent),
      socket(new QWebSocket(QString(), QWebSocketProtocol::Version13, nullptr))
{
    connect(socket, &QWebSocket::connected, this, &LYWebSocket::onConnected);
    connect(socket, &QWebSocket::disconnected, this, &LYWebSocket::onDisConnected);
    connect(socket, &QWebSocket::textMessageReceived, this, &LYWebSocket::onTextMsgReceived);
    // The socket closes by itself, with this code, when a frame or message
    // is beyond its limits; the code stays after an abort, so it is taken
    // here, where each closing handshake starts.
    connect(socket, &QWebSocket::aboutToClose, this, [this] {
        closingOverLimit = socket->closeCode() == QWebSocketProtocol::CloseCodeTooMuchData;
    });
}

LYWebSocket::~LYWebSocket()
{
    // Closing a live socket reports a disconnection; this object is no
    // longer there to hear it.
    socket->disconnect(this);
    delete socket;
}

void LYWebSocket::connectWebSocket(QString url, std::function<void(QString)> onText, int timeoutMs)
{
    this->url = std::move(url);
    qDebug().noquote() << loggableAddress();
    this->onText = std::move(onText);
    this->timeoutMs = timeoutMs;
    qDebug().noquote() << "bind func succeed!";
    openSocket();
    waitForConnection();
}

bool LYWebSocket::sendTextMsg(QString text)
{
    if (!connected) {
        if (url.isEmpty()) {
            LY_SLOG << QStringLiteral("WebSocket not connected, text not sent, length: %1")
                                  .arg(text.size());
            return false;
        }
        reportReconnecting(text);
        openSocket();
        waitForConnection();
        if (!connected) {
            // The listeners heard the failure from the wait; the text stays the caller's.
            LY_SLOG << QStringLiteral("WebSocket reconnect failed, text not sent, length: %1")
                                  .arg(text.size());
            qWarning("LYWebSocket: reconnect failed, a text of %d characters was not sent",
                     int(text.size()));
            return false;
        }
        LY_SLOG << QStringLiteral("send text, length: %1").arg(text.size());
        emit reConnecSucceedtSignal();
        socket->sendTextMessage(text);
        socket->flush();
        return true;
    }
    if (peerEnded()) {
        // A write would draw the server's reset, and the connection would
        // end under what it sent before its close and this side has not read
        // yet (a callback may be holding the reading). That is read first,
        // then the close is heard as a disconnection.
        LY_SLOG << QStringLiteral("WebSocket server has closed its side, text not sent, length: %1").arg(text.size());
        return false;
    }
    LY_SLOG << QStringLiteral("send text, length: %1").arg(text.size());
    socket->sendTextMessage(text);
    // Out now, not when the event loop comes round: a callback that holds
    // the reading keeps the loop from running.
    socket->flush();
    return true;
}

int LYWebSocket::connectedDescriptor() const
{
    // The websocket keeps its connection as a child of its own; a reopen
    // replaces it.
    const QList<QAbstractSocket *> links = socket->findChildren<QAbstractSocket *>(QString(), Qt::FindDirectChildrenOnly);
    for (const QAbstractSocket *link : links) {
        if (link->state() == QAbstractSocket::ConnectedState && link->socketDescriptor() >= 0)
            return int(link->socketDescriptor());
    }
    return -1;
}

bool LYWebSocket::peerEnded() const
{
    const int fd = connectedDescriptor();
    if (fd >= 0)
        return LYPosixSocket::peerEnded(fd);
    // Closing already (the server's close has been read): the disconnection
    // is on its way. Without a connection to ask, nothing is known.
    return !socket->findChildren<QAbstractSocket *>(QString(), Qt::FindDirectChildrenOnly).isEmpty();
}

bool LYWebSocket::receiveBacklogged() const
{
    const int fd = connectedDescriptor();
    return fd >= 0 && LYPosixSocket::receiveBacklogged(fd);
}

int LYWebSocket::backlogAtMostBytes() const
{
    const int fd = connectedDescriptor();
    return fd >= 0 ? LYPosixSocket::backlogAtMostBytes(fd) : 0;
}

void LYWebSocket::closeWebSocket()
{
    socket->close(QWebSocketProtocol::CloseCodeNormal, QString());
}

void LYWebSocket::reportConnected()
{
}

void LYWebSocket::reportDisconnected()
{
    emit ConnectFinish();
}

void LYWebSocket::reportReconnecting(const QString &)
{
}

void LYWebSocket::onConnected()
{
    connected = true;
    LY_SLOG << QStringLiteral("WebSocket connected: IP") << loggableAddress();
    qDebug().noquote() << "WebSocket connected";
    emit ConnectFinish();
    reportConnected();
}

void LYWebSocket::onDisConnected()
{
    connected = false;
    if (closingOverLimit) {
        closingOverLimit = false;
        LY_SLOG << QStringLiteral("WebSocket read failed: a message over %1 bytes, connection closed")
                              .arg(socket->maxAllowedIncomingMessageSize());
        qWarning("LYWebSocket: read failed, a message over %lld bytes closed the connection",
                 static_cast<long long>(socket->maxAllowedIncomingMessageSize()));
    }
    reportDisconnected();
}

void LYWebSocket::onTextMsgReceived(QString message)
{
    // What still comes out of a connection being closed is not handed on.
    if (overLimit)
        return;
    // The socket weighs each frame in bytes, but a message of several frames
    // by the characters decoded so far, which multi-byte text slips past;
    // the whole message is weighed here in the bytes it took on the wire.
    if (overBytes(message, qint64(socket->maxAllowedIncomingMessageSize()))) {
        overLimit = true;
        socket->close(QWebSocketProtocol::CloseCodeTooMuchData, QStringLiteral("message too big"));
        return;
    }
    if (onText)
        onText(message);
}

void LYWebSocket::timerOutSlot()
{
    connected = false;
    emit ConnectFinish();
    // The handshake goes on; should it still complete, onConnected() runs.
    emit socket->disconnected();
}

void LYWebSocket::openSocket()
{
    // Qt's own limits are about 2 GiB: a peer could make us hold that much.
    // Both are bytes; the socket's message check undercounts multi-byte text,
    // which onTextMsgReceived() completes.
    const quint64 limit = quint64(maxIncomingBytes());
    socket->setMaxAllowedIncomingFrameSize(limit);
    socket->setMaxAllowedIncomingMessageSize(limit);
    // One read takes at most the largest frame and its head: what a reading
    // the callback holds has taken in stays bounded. Never less, since a
    // frame is only decoded whole.
    socket->setReadBufferSize(qint64(limit) + kLargestFrameHead);
    closingOverLimit = false;
    overLimit = false;
    socket->open(QUrl(url, QUrl::TolerantMode));
}

void LYWebSocket::waitForConnection()
{
    QTimer timer;
    connect(&timer, SIGNAL(timeout()), this, SLOT(timerOutSlot()));
    QEventLoop loop;
    connect(this, &LYWebSocket::ConnectFinish, &loop, &QEventLoop::quit);
    timer.start(timeoutMs);
    loop.exec();
    timer.stop();
}

} // namespace Rara

#include "InkeDM.h"

#include "InkeCodec.h"
#include "InkeRecordWriter.h"
#include "InkeWebAddress.h"
#include "InkeWebApi.h"
#include "LYChatServerAddress.h"
#include "LYCurlSimple.h"
#include "LYDanMuRecord.h"
#include "LYJsonText.h"
#include "LYKeepAliveRule.h"
#include "LYSessionLog.h"
#include "LYWebSocket.h"

#include <QEventLoop>
#include <QMutexLocker>
#include <QTimer>
#include <QWebSocket>

#include <functional>
#include <string>

namespace Rara {

namespace {

// How often a wait on the socket looks whether it should give up.
constexpr int kGiveUpCheckMs = 20;

// The tool library's websocket, whose waits (a connect, a reconnect before a
// heartbeat, the close) end as soon as the chat has to give them up.
class InkeSocket : public LYWebSocket
{
public:
    InkeSocket()
    {
        m_watch.setInterval(kGiveUpCheckMs);
        // Ends whatever wait runs; with none running it changes nothing.
        connect(&m_watch, &QTimer::timeout, this, [this] {
            if (m_giveUp && m_giveUp())
                emit ConnectFinish();
        });
    }

    // From now on, a wait ends once giveUp() holds.
    void giveUpWhen(std::function<bool()> giveUp)
    {
        m_giveUp = std::move(giveUp);
        m_watch.start();
    }

    // A normal close, waiting up to waitMs for the server to confirm it, or
    // less when the chat has to give up.
    void closeAndWait(int waitMs)
    {
        if (webSocket()->state() == QAbstractSocket::UnconnectedState)
            return;
        QEventLoop loop;
        connect(webSocket(), &QWebSocket::disconnected, &loop, &QEventLoop::quit);
        connect(this, &LYWebSocket::ConnectFinish, &loop, &QEventLoop::quit);
        QTimer::singleShot(qMax(0, waitMs), &loop, &QEventLoop::quit);
        closeWebSocket();
        if (webSocket()->state() != QAbstractSocket::UnconnectedState && !(m_giveUp && m_giveUp()))
            loop.exec();
        // The close frame leaves now, whether or not the server answered.
        webSocket()->flush();
    }

private:
    QTimer m_watch;
    std::function<bool()> m_giveUp;
};

} // namespace

// One chat, on the receiver's thread: its socket, its event loop, and the
// decoder and writer that report with its session.
struct InkeDM::Chat
{
    Chat(InkeDM *dm, quint64 session)
        : writer([dm, session](const QString &text, int kind) { dm->report(session, text, kind); })
        , codec([this](InkeCodec::Event, const InkeMessage &message) { writer.write(message); })
        , rule(dm->keepAliveRule())
    {
        rule.reset();
    }

    // Sends the heartbeat that is due, if one is and the keep-alive's rule
    // lets it out (see LYKeepAliveRule).
    void heartbeat()
    {
        // A heartbeat that comes while the last one still waits for a
        // reopen has nothing to add.
        if (sending || !beatDue.exchange(false))
            return;
        rule.keepAliveFallsDue(socket.receiveBacklogged());
        if (rule.holding())
            return;
        sending = true;
        socket.sendTextMsg(InkeCodec::heartbeat());
        sending = false;
    }
    // A reading that waits for the host sends a due heartbeat itself.
    bool mustBeat() const { return beatDue.load() && !sending; }

    InkeRecordWriter writer;
    InkeCodec codec;
    QEventLoop loop;
    InkeSocket socket;
    LYKeepAliveRule &rule;
    // Chat's thread only.
    bool sending = false;
    // Set by the heartbeat clock, taken by the heartbeat that goes out.
    std::atomic<bool> beatDue{false};
};

InkeDM::InkeDM()
    : LYDanMuReceiver(kHeartbeatMs, QStringLiteral("inke.heartbeatMs"))
    , m_connectWaitMs(InkeWebAddress::timing("inke.connectWaitMs", kConnectWaitMs))
{
    InkeWebAddress::registerAddresses();
}

InkeDM::~InkeDM()
{
    shutDown();
}

void InkeDM::shutDown()
{
    closeSession();
    endChat();
    stopAndJoin();
}

void InkeDM::startChat(const QString &room)
{
    // A chat still running sees its session end and makes way for this one.
    const quint64 session = openSession(room);
    endChat();
    startKeepAlive();
    post([this, session, room] { chatJob(session, room); });
}

void InkeDM::stopChat()
{
    reportStatus(LYDanMuStatusText::prepareLeave());
    stopKeepAlive();
    closeSession();
    endChat();
    reportStatus(LYDanMuStatusText::left());
}

void InkeDM::timeroutSlots()
{
    QMutexLocker lock(&m_chatMutex);
    if (!m_chat)
        return;
    Chat *chat = m_chat;
    chat->beatDue = true;
    // A reading that waits for the host sends it from there, at once.
    wakePauses();
    // Queued to the socket: dropped with it when the chat ends first.
    QMetaObject::invokeMethod(&chat->socket, [chat] { chat->heartbeat(); }, Qt::QueuedConnection);
}

void InkeDM::endChat()
{
    QMutexLocker lock(&m_chatMutex);
    if (m_chat)
        QMetaObject::invokeMethod(&m_chat->loop, "quit", Qt::QueuedConnection);
}

void InkeDM::chatJob(quint64 session, const QString &room)
{
    if (!isCurrent(session))
        return;
    const QJsonObject share = InkeWebApi::liveShare(InkeCodec::roomQueryOf(room), "chat");
    if (!isCurrent(session) || isInterruptionRequested())
        return;
    const InkeCodec::Access access{InkeCodec::roomIdOf(room), LYJsonText::integerText(share.value(QLatin1String("time"))),
                                   LYJsonText::text(share, "nonce", 17), LYJsonText::text(share, "sec", 17)};
    // The server comes from outside: a host and a port, nothing else.
    const LYChatServerAddress server = LYChatServerAddress::fromHostPort(LYJsonText::text(share, "sio_ip", 17));
    QUrl socketUrl;
    if (!server.isValid()) {
        LY_SLOG << QStringLiteral("chat server refused:") << server.error();
    } else {
        LYCurlSimple curl;
        const QString reply = curl.GetSimple(
            InkeCodec::handshakeUrl(server, access, LYDanMuRecord::timeNow() + QStringLiteral("000"))
                .toString(QUrl::FullyEncoded),
            std::string(), nullptr);
        if (curl.lastError() != CURLE_OK)
            LY_SLOG << "chat handshake failed:" << curl.lastErrorString();
        if (!isCurrent(session) || isInterruptionRequested())
            return;
        socketUrl = InkeCodec::websocketUrl(server, InkeCodec::sessionIdOf(reply), access);
    }

    reportStatus(session, LYDanMuStatusText::prepareServer());
    Chat chat(this, session);
    // A stop or a newer start ends the connect, and a reconnect, at once.
    chat.socket.giveUpWhen([this] { return isJobStopAsked(); });
    if (socketUrl.isValid())
        chat.socket.connectWebSocket(
            socketUrl.toString(QUrl::FullyEncoded),
            [this, session, &chat](QString frame) {
                chat.codec.decode(frame);
                // A frame's characters: no more than the bytes it took.
                if (chat.rule.holding())
                    chat.rule.noteRead(chat.socket.receiveBacklogged(), frame.size(),
                                       chat.socket.backlogAtMostBytes());
                // While the host lags the socket reads nothing more, as this
                // call does not return; the heartbeat goes out from here.
                while (waitForHost(session, [&chat] { return chat.mustBeat(); }) == HostWait::Woken)
                    chat.heartbeat();
            },
            connectWait());
    reportStatus(session, LYDanMuStatusText::prepareDanMu());

    {
        QMutexLocker lock(&m_chatMutex);
        m_chat = &chat;
    }
    // A stop that came before the chat was published found nothing to end.
    if (isCurrent(session) && !isInterruptionRequested())
        chat.loop.exec();
    {
        QMutexLocker lock(&m_chatMutex);
        m_chat = nullptr;
    }
    // The session has ended by now: the close waits for the server unless
    // the receiver itself is going.
    chat.socket.giveUpWhen([this] { return isInterruptionRequested(); });
    chat.socket.closeAndWait(connectWait());
}

} // namespace Rara

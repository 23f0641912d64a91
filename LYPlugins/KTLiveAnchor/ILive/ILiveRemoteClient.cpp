/*
 * Carries the room service's calls to the hub as numbered JSON requests over one loopback socket,
 * and turns what comes back into return values and callbacks. connectToHub() has to succeed first:
 * until the hub has welcomed the program, read() hands packets only to the knock. After that
 * read() splits them: a reply, marked "re", goes to the ask() waiting for it, while events join
 * m_events and reach handle() through a posted drain(). ask() turns a nested event loop and holds
 * that drain back through m_holding, so callbacks run from the event loop and in the order the hub
 * sent them.
 */
#include "ILiveRemoteClient.h"

#include "ILiveHubDoor.h"
#include "ILiveHubKey.h"

#include <QDebug>
#include <QEventLoop>
#include <QHostAddress>
#include <QJsonArray>
#include <QTcpSocket>
#include <QTimer>

using namespace ilive;

namespace {

// A null C string becomes an empty QString, so callers may pass null ids, roles and signatures.
QString qs(const char *text)
{
    return QString::fromUtf8(text ? text : "");
}

QJsonObject named(const char *op)
{
    return {{QStringLiteral("op"), QLatin1String(op)}};
}

} // namespace

// A lost connection becomes an event of its own, with size 0, so it adds nothing to m_eventBytes
// and does not pass through the backlog's check.
ILiveRemoteClient::ILiveRemoteClient(QObject *parent)
    : QObject(parent), m_socket(new QTcpSocket(this))
{
    connect(m_socket, &QTcpSocket::readyRead, this, &ILiveRemoteClient::read);
    // After the events already read: they happened before the loss.
    connect(m_socket, &QTcpSocket::disconnected, this,
            [this] { queue({{{QStringLiteral("ev"), QStringLiteral("lost")}}, QByteArray()}); });
}

ILiveRemoteClient::~ILiveRemoteClient()
{
    // The socket is a child object, destroyed by QObject's destructor after this class's members
    // are gone. Closing then can emit disconnected(), whose handler would queue into a destroyed
    // m_events.
    m_socket->disconnect(this);
}

// Runs the whole opening in a local event loop: TCP connect, hello, the hub's proof, this side's
// proof and the welcome. The steps after the hello happen in read(), which ends the loop through
// m_connecting. What ended the wait is worked out afterwards from the flags left behind.
bool ILiveRemoteClient::connectToHub(quint16 port, const QByteArray &key, int timeoutMs)
{
    m_welcomed = m_notTheHub = false;
    m_outcome = Unreached;
    m_error.clear();
    m_knock = std::make_unique<ILiveHubDoor::Knock>(key);
    // What answers may be anyone's until it has proved that it holds the
    // key: the program takes no more of it than a packet of the door.
    m_reader.limit(ILiveHubLimits::kMaxDoorHeader, 0, ILiveHubWire::Reader::RefusesParts);
    // Bounds what Qt takes off the socket before the hub is known; read() lifts the bound at the
    // welcome.
    m_socket->setReadBufferSize(ILiveHubLimits::kDoorReadBufferBytes);
    // The hub may live on this thread: its door answers from this loop.
    QEventLoop loop;
    // One timer covers all the steps together, so a slow connect leaves less time for the proofs
    // and the welcome.
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    bool reached = false;
    // The loop is the context object of these connections, so they end with it on return, and the
    // lambda's references to locals cannot outlive the locals.
    connect(m_socket, &QTcpSocket::connected, &loop, [&] {
        reached = true;
        // Without a key, nothing there could prove that it is this user's
        // hub: it is sent nothing.
        if (key.isEmpty()) {
            loop.quit();
            return;
        }
        m_socket->write(m_knock->hello());
        // Out now: at a crowded door, a hello counts once it has arrived.
        m_socket->flush();
    });
    connect(m_socket, &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
    connect(m_socket, &QTcpSocket::errorOccurred, &loop, &QEventLoop::quit);
    m_connecting = &loop;
    m_socket->connectToHost(QHostAddress::LocalHost, port);
    // A connect that fails at once has already called quit(), which does nothing on a loop not yet
    // running; entering it then would sit out the full time-out.
    if (m_socket->state() != QAbstractSocket::UnconnectedState)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    // The pointer is to a loop on this stack frame, and read() may run again after the return.
    m_connecting = nullptr;
    // Taken before the knock is reset, since the answer lives in it. An answer that is not empty
    // means the other side's proof was accepted.
    const bool answered = !m_knock->answer().isEmpty();
    // Both are needed: a connection closed again right after the welcome is no success.
    if (m_welcomed && isConnected()) {
        m_knock.reset();
        m_outcome = Welcomed;
        return true;
    }
    m_knock.reset();
    // The cases go by how far the attempt got, and the order matters: each one relies on those
    // above it being ruled out. For example, a hello sent, no answer and a socket still open after
    // 5000 ms falls past ClosedAtTheDoor to Unanswered, while the same with the socket closed
    // stops there.
    if (!reached) {
        m_outcome = Unreached;
        m_error = QStringLiteral("no room hub answers on port %1: %2").arg(port).arg(m_socket->errorString());
    } else if (key.isEmpty()) {
        m_outcome = NoKey;
        m_error = QStringLiteral("the key of the room hub on port %1 could not be read from %2, so nothing there can "
                                 "prove that it is this user's hub; it was sent nothing")
                      .arg(port)
                      .arg(ILiveHubKey::path(port));
    } else if (m_notTheHub && !answered) {
        m_outcome = NotTheHub;
        m_error = QStringLiteral("something other than this user's room hub holds its address, port %1: it did not "
                                 "prove that it holds the key of %2, and was sent nothing but a hello")
                      .arg(port)
                      .arg(ILiveHubKey::path(port));
    } else if (!answered && !isConnected()) {
        m_outcome = ClosedAtTheDoor;
        m_error = QStringLiteral("what holds the room hub's address, port %1, closed the connection before it proved "
                                 "that it is this user's hub (as the hub does when its door is crowded or it is out of "
                                 "descriptors); it was sent nothing but a hello")
                      .arg(port);
    } else if (!answered) {
        m_outcome = Unanswered;
        m_error = QStringLiteral("what holds the room hub's address, port %1, did not answer this program's hello within "
                                 "%2 ms; it was sent nothing but a hello")
                      .arg(port)
                      .arg(timeoutMs);
    } else if (!isConnected()) {
        m_outcome = Refused;
        m_error = QStringLiteral("the room hub on port %1 proved that it holds this user's key, but refused this "
                                 "program's proof")
                      .arg(port);
    } else {
        m_outcome = NotWelcomed;
        m_error = QStringLiteral("the room hub on port %1 did not welcome this program within %2 ms").arg(port).arg(timeoutMs);
    }
    // Comes after the messages are built, because the first of them reads the socket's error text.
    m_socket->abort();
    return false;
}

bool ILiveRemoteClient::isConnected() const
{
    return m_socket->state() == QAbstractSocket::ConnectedState;
}

// Posts fn to this object's event loop. It never runs inside the call that posts it, and Qt drops
// it if the client is destroyed first.
void ILiveRemoteClient::later(std::function<void()> fn)
{
    QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}

// Numbers the request and writes it. Without a connection nothing is sent, yet a number is still
// used up and returned, so callers that need a result check isConnected() themselves.
int ILiveRemoteClient::send(QJsonObject header, const QByteArray &payload)
{
    const int req = m_nextReq++;
    header.insert(QStringLiteral("req"), req);
    if (isConnected())
        m_socket->write(ILiveHubWire::encode(header, payload));
    return req;
}

// For calls whose result comes later as an "ok" or "err" event carrying the same "req". Failure
// without a connection is posted too, so the caller sees its callback only after this has
// returned. entersRoom and leavesRoom say what an "ok" does to m_inRoom.
void ILiveRemoteClient::request(QJsonObject header, SuccessCallback onOk, ErrorCallback onErr, void *ctx,
                                bool entersRoom, bool leavesRoom)
{
    if (!isConnected()) {
        later([onErr, ctx] {
            if (onErr)
                onErr(HubUnreachable, "the room hub is not reachable", ctx);
        });
        return;
    }
    m_pending.insert(send(header), Pending{onOk, onErr, ctx, entersRoom, leavesRoom});
}

// Blocks the caller, but not the thread's event loop, until the reply with this number is in, the
// connection drops or the time-out passes; the last two give nothing. Timers and sockets go on
// running meanwhile, so another ask() may start inside this one.
std::optional<QJsonObject> ILiveRemoteClient::ask(QJsonObject header, const QByteArray &payload)
{
    if (!isConnected())
        return std::nullopt;
    const int req = send(header, payload);
    // read() drops replies whose number is not in this set, so it is entered before the loop
    // turns.
    m_asked.insert(req);
    ++m_holding;
    if (!m_replies.contains(req)) {
        QEventLoop loop;
        QTimer::singleShot(m_replyTimeoutMs, &loop, &QEventLoop::quit);
        connect(m_socket, &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
        // The outer call's loop and number are put back afterwards. If call 7 waits and call 8
        // starts inside it, read() quits only the loop of 8 until 8 is done, then that of 7 again.
        QEventLoop *outer = std::exchange(m_wait, &loop);
        const int outerReq = std::exchange(m_awaited, req);
        if (isConnected())
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        m_wait = outer;
        m_awaited = outerReq;
    }
    // queue() posts no drain while a call holds, so the last holder does it. With two nested calls
    // m_holding goes 2, 1, 0 and only the step to 0 posts. Draining here directly would run
    // callbacks before the caller has its result.
    if (--m_holding == 0 && !m_events.empty() && !m_drainPosted) {
        m_drainPosted = true;
        later([this] { drain(); });
    }
    // From here on a late reply to this number is dropped instead of staying in m_replies for
    // good.
    m_asked.remove(req);
    if (!m_replies.contains(req))
        return std::nullopt;
    return m_replies.take(req);
}

void ILiveRemoteClient::read()
{
    // A read may end inside a packet; the reader keeps the rest until more bytes arrive.
    m_reader.append(m_socket->readAll());
    while (auto packet = m_reader.next()) {
        // Nothing reaches the program before the hub proved that it is this
        // user's and let the program in.
        if (!m_welcomed) {
            // Without a knock no attempt is under way, so whatever is sent before a welcome ends
            // the connection.
            const ILiveHubDoor::Knock::Step step = m_knock ? m_knock->take(packet->header) : ILiveHubDoor::Knock::NotTheHub;
            if (step == ILiveHubDoor::Knock::NotTheHub) {
                m_notTheHub = true;
                m_socket->abort();
                return;
            }
            if (step == ILiveHubDoor::Knock::Answer) {
                m_socket->write(m_knock->answer());
                // Out now, as the hello: the door counts what has arrived.
                m_socket->flush();
                continue;
            }
            m_welcomed = true;
            // Applies from the next packet on, so packets that arrived in the same read as the
            // welcome are already taken under the full limits.
            m_reader.limit(ILiveHubWire::kMaxHeader, ILiveHubWire::kMaxPayload, ILiveHubWire::Reader::JoinsParts);
            // Zero means no bound in Qt; from here m_backlog limits the events that wait.
            m_socket->setReadBufferSize(0);
            if (m_connecting)
                m_connecting->quit();
            continue;
        }
        const QJsonValue re = packet->header.value(QStringLiteral("re"));
        // No "re" means an event. m_eventBytes counts the events not yet handed out: with 5 MiB
        // waiting a picture is skipped but a message is still queued. Past 8 MiB plus the size of
        // the last picture taken, the connection is given up.
        if (re.isUndefined()) {
            const bool frame = packet->header.value(QStringLiteral("ev")) == QLatin1String("frame");
            switch (m_backlog.admit(m_eventBytes, packet->size, frame)) {
            case ILiveHubWire::Backlog::Take:
                queue(std::move(*packet));
                break;
            case ILiveHubWire::Backlog::Skip:
                break;
            case ILiveHubWire::Backlog::GiveUp:
                qWarning() << "room hub client: the hub sent" << m_eventBytes << "bytes of events not yet taken; left";
                m_socket->abort();
                return;
            }
            continue;
        }
        // A reply nobody waits for (late, or never asked) is dropped.
        if (!m_asked.contains(re.toInt()))
            continue;
        m_replies.insert(re.toInt(), packet->header);
        // Only the innermost wait is ended; a reply for another waiting call is just stored.
        if (m_wait && re.toInt() == m_awaited)
            m_wait->quit();
    }
    // Checked after the loop, so whole packets ahead of the bad one are still handled.
    if (m_reader.broken()) {
        // Before the welcome, only what no hub sends at its door breaks the
        // reader: whatever answered is not this user's hub.
        if (!m_welcomed)
            m_notTheHub = true;
        m_socket->abort();
    }
}

// Keeps at most one drain posted, however many events one read brings.
void ILiveRemoteClient::queue(ILiveHubWire::Packet packet)
{
    m_eventBytes += packet.size;
    m_events.push_back(std::move(packet));
    if (!m_drainPosted && !m_holding) {
        m_drainPosted = true;
        later([this] { drain(); });
    }
}

// Hands out events until none are left or a call holds them. A drain that was posted before an
// ask() began finds m_holding set and does nothing; that ask() posts another when it ends.
void ILiveRemoteClient::drain()
{
    // Cleared first, so that events queued while a callback turns an event loop can post a drain
    // of their own.
    m_drainPosted = false;
    while (!m_holding && !m_events.empty()) {
        // Taken out of the queue before its callback runs: a nested drain then goes on with the
        // next event instead of repeating this one.
        const ILiveHubWire::Packet packet = std::move(m_events.front());
        m_events.pop_front();
        m_eventBytes -= packet.size;
        handle(packet);
    }
}

// Updates the room state and calls the program. Pointers given to callbacks, such as error texts
// and a frame's pixels, lead into data that lives only for the call, so a callback must copy what
// it keeps.
void ILiveRemoteClient::handle(const ILiveHubWire::Packet &packet)
{
    const QJsonObject &o = packet.header;
    const QString ev = o.value(QStringLiteral("ev")).toString();
    if (ev == QLatin1String("ok") || ev == QLatin1String("err")) {
        // An event without "req" reads as 0, which matches nothing, since numbering starts at 1.
        const auto it = m_pending.find(o.value(QStringLiteral("req")).toInt());
        if (it == m_pending.end())
            return;
        // Copied and erased before the callback, which may make new requests and so change
        // m_pending.
        const Pending p = *it;
        m_pending.erase(it);
        if (ev == QLatin1String("ok")) {
            if (p.entersRoom)
                m_inRoom = true;
            if (p.leavesRoom)
                m_inRoom = false;
            if (p.onOk)
                p.onOk(p.ctx);
        } else if (p.onErr) {
            const QByteArray text = o.value(QStringLiteral("text")).toString().toUtf8();
            p.onErr(o.value(QStringLiteral("code")).toInt(), text.constData(), p.ctx);
        }
    } else if (ev == QLatin1String("message")) {
        if (m_message)
            m_message(ILiveHubWire::message(o), m_messageCtx);
    } else if (ev == QLatin1String("frame")) {
        if (m_video)
            m_video(ILiveHubWire::frame(o, packet.payload), m_videoCtx);
    } else if (ev == QLatin1String("device")) {
        if (m_device)
            m_device(o.value(QStringLiteral("op")).toInt(), o.value(QStringLiteral("code")).toInt(), m_deviceCtx);
    } else if (ev == QLatin1String("status")) {
        std::vector<std::string> ids;
        for (const QJsonValue &v : o.value(QStringLiteral("ids")).toArray())
            ids.push_back(ILiveHubWire::text(v));
        if (m_option.memberStatus)
            m_option.memberStatus(o.value(QStringLiteral("event")).toInt(), ids, m_option.ctx);
    } else if (ev == QLatin1String("disconnect")) {
        // Cleared here so that losing the connection later does not report the end of the same
        // room a second time.
        m_inRoom = false;
        const QByteArray text = o.value(QStringLiteral("text")).toString().toUtf8();
        if (m_option.roomDisconnect)
            m_option.roomDisconnect(o.value(QStringLiteral("code")).toInt(), text.constData(), m_option.ctx);
    } else if (ev == QLatin1String("offline")) {
        m_inRoom = false;
        if (m_forceOffline)
            m_forceOffline();
    } else if (ev == QLatin1String("lost")) {
        // The table is emptied first, so requests made by these error callbacks do not disturb the
        // loop. The calls fail in no particular order, as QHash keeps none.
        const QHash<int, Pending> pending = std::exchange(m_pending, {});
        for (const Pending &p : pending)
            if (p.onErr)
                p.onErr(HubGone, "the room hub went away", p.ctx);
        // The room's callback runs only if the member was in a room, and after the pending calls
        // have failed.
        if (std::exchange(m_inRoom, false) && m_option.roomDisconnect)
            m_option.roomDisconnect(HubGone, "the room hub went away", m_option.ctx);
    }
}

// Waits for no reply and reports nothing: without a connection the format is simply not sent, and
// it is not kept for a later one.
void ILiveRemoteClient::setCameraFormat(int width, int height, int rotation)
{
    QJsonObject o = named("cameraFormat");
    o.insert(QStringLiteral("width"), width);
    o.insert(QStringLiteral("height"), height);
    o.insert(QStringLiteral("rotate"), rotation);
    send(o);
}

int ILiveRemoteClient::iLiveInit(int appId, int accountType, int flag)
{
    QJsonObject o = named("iLiveInit");
    o.insert(QStringLiteral("appId"), appId);
    o.insert(QStringLiteral("accountType"), accountType);
    o.insert(QStringLiteral("flag"), flag);
    const auto reply = ask(o);
    // The hub's own code when it answered; HubUnreachable stands for no connection, a lost one and
    // a time-out alike.
    return reply ? reply->value(QStringLiteral("code")).toInt() : int(HubUnreachable);
}

void ILiveRemoteClient::iLiveRelease(SuccessCallback onOk, ErrorCallback onErr, void *ctx)
{
    request(named("iLiveRelease"), onOk, onErr, ctx, false, true);
}

void ILiveRemoteClient::iLiveLogin(const char *id, const char *userSig, SuccessCallback onOk, ErrorCallback onErr, void *ctx)
{
    QJsonObject o = named("iLiveLogin");
    o.insert(QStringLiteral("id"), qs(id));
    o.insert(QStringLiteral("sig"), qs(userSig));
    request(o, onOk, onErr, ctx);
}

void ILiveRemoteClient::iLiveLogout(SuccessCallback onOk, ErrorCallback onErr, void *ctx)
{
    request(named("iLiveLogout"), onOk, onErr, ctx, false, true);
}

// Shared by createRoom() and joinRoom(), which differ only in the operation's name. The option is
// stored before the hub answers, so its callbacks are in place for events that come early; a
// refused attempt replaces the earlier option as well.
void ILiveRemoteClient::enterRoom(const char *operation, const RoomOption &option, SuccessCallback onOk,
                                  ErrorCallback onErr, void *ctx)
{
    // The callbacks stay here; the hub gets what it needs to seat the member.
    m_option = option;
    QJsonObject o = named(operation);
    o.insert(QStringLiteral("room"), double(option.roomId));
    o.insert(QStringLiteral("role"), QString::fromStdString(option.controlRole));
    // Sent as decimal text: a JSON number held as a double is exact only up to 2^53, and a rounded
    // value would change permission bits.
    o.insert(QStringLiteral("auth"), QString::number(option.authBits));
    request(o, onOk, onErr, ctx, true);
}

void ILiveRemoteClient::createRoom(const RoomOption &option, SuccessCallback onOk, ErrorCallback onErr, void *ctx)
{
    enterRoom("createRoom", option, onOk, onErr, ctx);
}

void ILiveRemoteClient::joinRoom(const RoomOption &option, SuccessCallback onOk, ErrorCallback onErr, void *ctx)
{
    enterRoom("joinRoom", option, onOk, onErr, ctx);
}

void ILiveRemoteClient::quitRoom(SuccessCallback onOk, ErrorCallback onErr, void *ctx)
{
    request(named("quitRoom"), onOk, onErr, ctx, false, true);
}

void ILiveRemoteClient::sendC2CMessage(const char *userId, const Message &message, SuccessCallback onOk, ErrorCallback onErr, void *ctx)
{
    QJsonObject o = ILiveHubWire::message(message);
    // Added after the message's own fields, because insert() replaces a key of the same name.
    o.insert(QStringLiteral("op"), QStringLiteral("sendC2CMessage"));
    o.insert(QStringLiteral("to"), qs(userId));
    request(o, onOk, onErr, ctx);
}

void ILiveRemoteClient::sendGroupMessage(const Message &message, SuccessCallback onOk, ErrorCallback onErr, void *ctx)
{
    QJsonObject o = ILiveHubWire::message(message);
    o.insert(QStringLiteral("op"), QStringLiteral("sendGroupMessage"));
    request(o, onOk, onErr, ctx);
}

void ILiveRemoteClient::changeRole(const char *role, SuccessCallback onOk, ErrorCallback onErr, void *ctx)
{
    QJsonObject o = named("changeRole");
    o.insert(QStringLiteral("role"), qs(role));
    request(o, onOk, onErr, ctx);
}

// Returns the hub's code and fills out only when that is 0; on failure the caller's list keeps
// what it had.
int ILiveRemoteClient::deviceList(const char *operation, std::vector<Device> &out)
{
    const auto reply = ask(named(operation));
    if (!reply)
        return HubUnreachable;
    const int code = reply->value(QStringLiteral("code")).toInt();
    if (code == 0) {
        out.clear();
        for (const QJsonValue &v : reply->value(QStringLiteral("devices")).toArray()) {
            // A device travels as an array of two texts. An element that is not there reads as an
            // undefined value, not as an access out of range.
            const QJsonArray pair = v.toArray();
            out.push_back(Device{ILiveHubWire::text(pair.at(0)), ILiveHubWire::text(pair.at(1))});
        }
    }
    return code;
}

int ILiveRemoteClient::getCameraList(std::vector<Device> &out)
{
    return deviceList("getCameraList", out);
}

int ILiveRemoteClient::getMicList(std::vector<Device> &out)
{
    return deviceList("getMicList", out);
}

int ILiveRemoteClient::getPlayerList(std::vector<Device> &out)
{
    return deviceList("getPlayerList", out);
}

// Waits for the hub's reply to each picture, so a caller sends no faster than the hub answers.
int ILiveRemoteClient::fillExternalCaptureFrame(const VideoFrame &frame)
{
    QJsonObject o = ILiveHubWire::frameHeader(frame);
    o.insert(QStringLiteral("op"), QStringLiteral("fillExternalCaptureFrame"));
    // A null pointer or a size of 0 or less sends no pixels. A negative length must not reach
    // QByteArray, which would then look for a terminating zero in the pixels.
    const int size = frame.data && frame.dataSize > 0 ? frame.dataSize : 0;
    const auto reply = ask(o, QByteArray(reinterpret_cast<const char *>(frame.data), size));
    return reply ? reply->value(QStringLiteral("code")).toInt() : int(HubUnreachable);
}

namespace {

QJsonObject withId(const char *op, const char *id)
{
    QJsonObject o = named(op);
    o.insert(QStringLiteral("id"), qs(id));
    return o;
}

} // namespace

// Device operations have no callback of their own: the result arrives as a "device" event for
// m_device. The operation number is used here only for the result made up when there is no
// connection; the hub goes by the name in the header.
void ILiveRemoteClient::deviceCall(int operation, const QJsonObject &header)
{
    if (isConnected()) {
        send(header);
        return;
    }
    // The result a hub would have sent, so the caller's wait ends.
    later([this, operation] {
        // Looked up when the posted call runs, so a callback set or changed in the meantime is the
        // one called.
        if (m_device)
            m_device(operation, HubUnreachable, m_deviceCtx);
    });
}

void ILiveRemoteClient::openCamera(const char *id)
{
    // The number and the name have to mean the same operation, or a failure without a connection
    // would be reported for another one; this holds for the device calls below too.
    deviceCall(OpenCamera, withId("openCamera", id));
}

void ILiveRemoteClient::closeCamera()
{
    deviceCall(CloseCamera, named("closeCamera"));
}

void ILiveRemoteClient::openMic(const char *id)
{
    deviceCall(OpenMic, withId("openMic", id));
}

void ILiveRemoteClient::closeMic()
{
    deviceCall(CloseMic, named("closeMic"));
}

void ILiveRemoteClient::openPlayer(const char *id)
{
    // A null id goes out as an empty string, as it does for the camera and the microphone.
    deviceCall(OpenPlayer, withId("openPlayer", id));
}

void ILiveRemoteClient::closePlayer()
{
    deviceCall(ClosePlayer, named("closePlayer"));
}

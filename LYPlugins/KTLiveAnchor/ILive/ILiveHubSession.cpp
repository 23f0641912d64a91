/*
 * Runs the calls of one remote program on a client of the hub and sends the results back as
 * packets. receive() feeds bytes to the reader and passes each whole packet to handle(), which
 * checks the request number and arguments before it makes the call. Answers that come by callback
 * carry a handle into a table shared by all sessions, through which they find their session and
 * request number, or nothing. Once m_refused is set it stays set, and reading, sending and
 * offering pictures stop.
 */
#include "ILiveHubSession.h"

#include "ILiveFakeHub.h"

#include <QJsonArray>
#include <QSet>

#include <cmath>
#include <limits>
#include <optional>
#include <unordered_map>

using namespace ilive;

namespace {

QString text(const QJsonObject &o, const char *key)
{
    // A missing key or a value that is not a string gives an empty string, so callers cannot tell
    // these from an empty value.
    return o.value(QLatin1String(key)).toString();
}

QByteArray utf8(const QJsonObject &o, const char *key)
{
    return text(o, key).toUtf8();
}

// A whole number within [low, high], as our clients write numbers; nothing
// for anything else, a missing value included.
std::optional<double> wholeNumber(const QJsonObject &o, const char *key, double low, double high)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    // The range is tested before the fraction, and in a negated form that also turns away a NaN.
    // Within [0, 3], 2 passes, 2.5 fails the trunc() test and 4 fails the range.
    if (!(d >= low && d <= high) || d != std::trunc(d))
        return std::nullopt;
    return d;
}

// The operations answered to the peer under its request number.
bool answered(const QString &name)
{
    // A name not listed here needs no request number: handle() passes it to device(), where an
    // unknown one matches no branch and is ignored.
    static const QSet<QString> names{
        QStringLiteral("iLiveInit"),     QStringLiteral("iLiveRelease"),     QStringLiteral("iLiveLogin"),
        QStringLiteral("iLiveLogout"),   QStringLiteral("createRoom"),       QStringLiteral("joinRoom"),
        QStringLiteral("quitRoom"),      QStringLiteral("sendC2CMessage"),   QStringLiteral("sendGroupMessage"),
        QStringLiteral("changeRole"),    QStringLiteral("getCameraList"),    QStringLiteral("getMicList"),
        QStringLiteral("getPlayerList"), QStringLiteral("fillExternalCaptureFrame")};
    return names.contains(name);
}

// The session is not owned. The pointer holds because the destructor of the session erases its
// entries from the table.
struct Call
{
    ILiveHubSession *session;
    int req;
};

// The calls in flight of every session, by handle. A handle is never given
// out twice and a session takes its own out when it goes, so an answer that
// comes late finds nothing rather than memory that was freed.
std::unordered_map<quintptr, Call> &calls()
{
    // No lock guards the map, so call(), the callbacks and the destructor must run on one thread.
    static std::unordered_map<quintptr, Call> map;
    return map;
}

} // namespace

ILiveHubSession::ILiveHubSession(ILiveFakeHub *hub, Output *output, QObject *parent)
    : QObject(parent), m_output(output), m_client(new ILiveFakeClient(hub, this)),
      m_reader(ILiveHubWire::Reader::RefusesParts)
{
    m_client->setMessageCallback(&ILiveHubSession::onMessage, this);
    m_client->setPictureHandler([this](const VideoFrame &f, const QByteArray &pixels) {
        if (m_refused)
            return;
        QJsonObject o = ILiveHubWire::frameHeader(f);
        o.insert(QStringLiteral("ev"), QStringLiteral("frame"));
        // Replaces the size frameHeader() took from the frame with the length of the bytes really
        // offered, the figure a reader checks the parts against.
        o.insert(QStringLiteral("size"), pixels.size());
        // The sender is keyed by the bytes of its identifier here and by toUtf8() in the withdraw
        // handler below. Both must give the same bytes for a withdrawal to find its pictures.
        m_output->offer(QByteArray::fromStdString(f.identifier), ILiveHubWire::partPrefix(o), pixels);
    });
    m_client->setWithdrawHandler([this](const QString &sender) { m_output->withdraw(sender.toUtf8()); });
    m_client->setMessageGate({[this](const Message &m) { return !m_refused && m_output->take(messageBytes(m), sourceOf(m)); },
                              [this](const Message &m) { m_output->giveBack(messageBytes(m), sourceOf(m)); }});
    m_client->setDeviceOperationCallback(&ILiveHubSession::onDevice, this);
    m_client->setForceOfflineHandler([this] { send({{QStringLiteral("ev"), QStringLiteral("offline")}}); });
}

ILiveHubSession::~ILiveHubSession()
{
    // The handles go before the client does, so that an answer given while it is being destroyed
    // finds no session. The client is also a child of this object, but ~QObject() would delete it
    // only after the members its handlers use are gone.
    for (const auto &c : m_calls)
        calls().erase(c.second);
    // Its callbacks still queued go with it.
    delete m_client;
}

bool ILiveHubSession::receive(const QByteArray &bytes)
{
    if (m_refused)
        return false;
    m_reader.append(bytes);
    // The flag is tested on each pass because a call can refuse the peer by itself: a reply sent
    // from within handle() sets it when the output returns false.
    while (!m_refused) {
        const std::optional<ILiveHubWire::Packet> packet = m_reader.next();
        if (!packet)
            break;
        if (!handle(packet->header, packet->payload))
            m_refused = true;
    }
    // next() returns nothing both for a packet still on its way and for a broken stream; broken()
    // tells the two apart.
    if (m_reader.broken())
        m_refused = true;
    return !m_refused;
}

void ILiveHubSession::send(const QJsonObject &header, const QByteArray &payload, Source source)
{
    if (!m_refused && !m_output->write(ILiveHubWire::head(header, payload.size()), payload, source))
        m_refused = true;
}

QJsonObject ILiveHubSession::messageEvent(const Message &m)
{
    QJsonObject o = ILiveHubWire::message(m);
    o.insert(QStringLiteral("ev"), QStringLiteral("message"));
    return o;
}

ILiveHubSession::Source ILiveHubSession::sourceOf(const Message &m) const
{
    return QString::fromStdString(m.sender) == m_client->userId() ? Source::Itself : Source::Others;
}

qint64 ILiveHubSession::messageBytes(const Message &m) const
{
    // Measures the packet by building it. onMessage() sends the same event with an empty payload,
    // so the room taken matches the bytes written: 8 for the two lengths plus the JSON text.
    return ILiveHubWire::head(messageEvent(m), 0).size();
}

void ILiveHubSession::reply(int req, const QJsonObject &fields)
{
    QJsonObject o = fields;
    // Answers known at once go out under "re" and never enter m_calls. Those that come by callback
    // go out through finish() under "req".
    o.insert(QStringLiteral("re"), req);
    send(o);
}

void ILiveHubSession::finish(int req, const QJsonObject &event)
{
    // The number is freed before the answer goes out, so the peer may use it again as soon as it
    // has read the answer.
    m_calls.erase(req);
    QJsonObject o = event;
    o.insert(QStringLiteral("req"), req);
    send(o);
}

void *ILiveHubSession::call(int req)
{
    // Counts up from 1 across all sessions, so no two sessions share a handle and the context is
    // not null. Both maps are filled before the client is called, because call() is evaluated as
    // one of its arguments; even an answer given within that call finds its entry.
    static quintptr last = 0;
    const quintptr handle = ++last;
    calls().emplace(handle, Call{this, req});
    m_calls.emplace(req, handle);
    return reinterpret_cast<void *>(handle);
}

void ILiveHubSession::onOk(void *ctx)
{
    const auto it = calls().find(reinterpret_cast<quintptr>(ctx));
    if (it == calls().end())
        return;
    // Copied because the entry is erased before finish() runs. A second answer with the same
    // handle then finds nothing and is dropped.
    const Call c = it->second;
    calls().erase(it);
    c.session->finish(c.req, {{QStringLiteral("ev"), QStringLiteral("ok")}});
}

void ILiveHubSession::onErr(int code, const char *text, void *ctx)
{
    const auto it = calls().find(reinterpret_cast<quintptr>(ctx));
    if (it == calls().end())
        return;
    // The same order as in onOk(). A null text reaches the peer as an empty string.
    const Call c = it->second;
    calls().erase(it);
    c.session->finish(c.req, {{QStringLiteral("ev"), QStringLiteral("err")},
                              {QStringLiteral("code"), code},
                              {QStringLiteral("text"), QString::fromUtf8(text ? text : "")}});
}

void ILiveHubSession::onMessage(const Message &m, void *ctx)
{
    // Its room was taken as it was sent.
    auto *self = static_cast<ILiveHubSession *>(ctx);
    self->send(messageEvent(m), QByteArray(), self->sourceOf(m));
}

void ILiveHubSession::onDevice(int operation, int code, void *ctx)
{
    static_cast<ILiveHubSession *>(ctx)->send({{QStringLiteral("ev"), QStringLiteral("device")},
                                               {QStringLiteral("op"), operation},
                                               {QStringLiteral("code"), code}});
}

void ILiveHubSession::onDisconnect(int code, const char *text, void *ctx)
{
    static_cast<ILiveHubSession *>(ctx)->send({{QStringLiteral("ev"), QStringLiteral("disconnect")},
                                               {QStringLiteral("code"), code},
                                               {QStringLiteral("text"), QString::fromUtf8(text ? text : "")}});
}

void ILiveHubSession::onStatus(int event, const std::vector<std::string> &ids, void *ctx)
{
    QJsonArray list;
    for (const std::string &id : ids)
        list.append(ILiveHubWire::bytes(id));
    static_cast<ILiveHubSession *>(ctx)->send({{QStringLiteral("ev"), QStringLiteral("status")},
                                               {QStringLiteral("event"), event},
                                               {QStringLiteral("ids"), list}});
}

// False makes receive() refuse the peer, and is kept for input that breaks the rules. A call that
// merely fails returns true here, and its failure travels in the answer.
bool ILiveHubSession::handle(const QJsonObject &o, const QByteArray &payload)
{
    const QString name = text(o, "op");
    if (name == QLatin1String("cameraFormat"))
        return cameraFormat(o);
    if (!answered(name)) {
        device(name, o);
        return true;
    }
    // An answer finds its call by this number: it must be there and free.
    const std::optional<double> number = wholeNumber(o, "req", std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max());
    // The number must be free because m_calls keeps one handle for each: emplace() in call() would
    // leave the old handle in place and the new call untracked. The range asked for above makes
    // the conversion to int exact.
    if (!number || m_calls.count(int(*number)))
        return false;
    const int req = int(*number);
    if (name == QLatin1String("iLiveInit")) {
        reply(req, {{QStringLiteral("code"), m_client->iLiveInit(o.value(QStringLiteral("appId")).toInt(),
                                                                  o.value(QStringLiteral("accountType")).toInt(),
                                                                  o.value(QStringLiteral("flag")).toInt())}});
    } else if (name == QLatin1String("iLiveRelease")) {
        m_client->iLiveRelease(&onOk, &onErr, call(req));
    } else if (name == QLatin1String("iLiveLogin")) {
        const QByteArray id = utf8(o, "id");
        // Checked before call(), as is the room number below, so that a refused request leaves no
        // handle behind for a call that was not made.
        if (id.size() > ILiveHubWire::kMaxIdentifier)
            return false;
        // The signature lives in a temporary that ends with this statement, so the pointers passed
        // are good only while the call runs. The same holds for the other utf8() arguments passed
        // this way.
        m_client->iLiveLogin(id.constData(), utf8(o, "sig").constData(), &onOk, &onErr, call(req));
    } else if (name == QLatin1String("iLiveLogout")) {
        m_client->iLiveLogout(&onOk, &onErr, call(req));
    } else if (name == QLatin1String("createRoom") || name == QLatin1String("joinRoom")) {
        // Bounded so that the cast below keeps the value: 4294967295 passes, 4294967296 is
        // refused.
        const std::optional<double> room = wholeNumber(o, "room", 0, std::numeric_limits<std::uint32_t>::max());
        if (!room)
            return false;
        RoomOption option;
        option.roomId = std::uint32_t(*room);
        option.controlRole = utf8(o, "role").toStdString();
        // Sent as text because a JSON number read as a double is exact only up to 2^53, too few
        // bits for 64 flags. Text that is not a number gives 0.
        option.authBits = std::uint64_t(text(o, "auth").toULongLong());
        option.roomDisconnect = &ILiveHubSession::onDisconnect;
        option.memberStatus = &ILiveHubSession::onStatus;
        // Room events belong to no single request and can come many times, so they get the session
        // itself as context. The answer to the call gets a handle from call(), which serves once.
        option.ctx = this;
        if (name == QLatin1String("createRoom"))
            m_client->createRoom(option, &onOk, &onErr, call(req));
        else
            m_client->joinRoom(option, &onOk, &onErr, call(req));
    } else if (name == QLatin1String("quitRoom")) {
        m_client->quitRoom(&onOk, &onErr, call(req));
    } else if (name == QLatin1String("sendC2CMessage")) {
        m_client->sendC2CMessage(utf8(o, "to").constData(), ILiveHubWire::message(o), &onOk, &onErr, call(req));
    } else if (name == QLatin1String("sendGroupMessage")) {
        m_client->sendGroupMessage(ILiveHubWire::message(o), &onOk, &onErr, call(req));
    } else if (name == QLatin1String("changeRole")) {
        m_client->changeRole(utf8(o, "role").constData(), &onOk, &onErr, call(req));
    } else if (name == QLatin1String("fillExternalCaptureFrame")) {
        // The frame points into payload without copying it. The bytes belong to the packet
        // receive() is working on, so they last for this call but not beyond that packet.
        reply(req, {{QStringLiteral("code"), m_client->fillExternalCaptureFrame(ILiveHubWire::frame(o, payload))}});
    } else {
        // Only the device lists get here, since answered() lets no other name pass that lacks a
        // branch above. A name added there without its own branch would be run as getPlayerList.
        std::vector<Device> devices;
        const int code = name == QLatin1String("getCameraList") ? m_client->getCameraList(devices)
                         : name == QLatin1String("getMicList")  ? m_client->getMicList(devices)
                                                                : m_client->getPlayerList(devices);
        QJsonArray list;
        for (const Device &d : devices)
            list.append(QJsonArray{ILiveHubWire::bytes(d.id), ILiveHubWire::bytes(d.name)});
        reply(req, {{QStringLiteral("code"), code}, {QStringLiteral("devices"), list}});
    }
    return true;
}

bool ILiveHubSession::cameraFormat(const QJsonObject &o)
{
    // The hub paints every frame of this size and sends it in one packet.
    const std::optional<double> width = wholeNumber(o, "width", 1, ILiveHubWire::kMaxPayload);
    const std::optional<double> height = wholeNumber(o, "height", 1, ILiveHubWire::kMaxPayload);
    const std::optional<double> rotate = wholeNumber(o, "rotate", 0, 3);
    // The three values are tested first, so none is read while empty. The product is taken in
    // doubles and cannot overflow an int: 640 by 480 counts as 640 * 480 * 3 = 921600 bytes.
    if (!width || !height || !rotate || *width * *height * 3 > ILiveHubWire::kMaxPayload)
        return false;
    // Nor may it take the pictures of all peers past what the hub holds.
    return m_client->setCameraFormat(int(*width), int(*height), int(*rotate));
}

void ILiveHubSession::device(const QString &name, const QJsonObject &o)
{
    // Nothing is answered from here, as these calls have no request number; an outcome the client
    // reports reaches the peer as the event onDevice() sends. The close operations leave the
    // identifier unused.
    const QByteArray id = utf8(o, "id");
    if (name == QLatin1String("openCamera"))
        m_client->openCamera(id.constData());
    else if (name == QLatin1String("closeCamera"))
        m_client->closeCamera();
    else if (name == QLatin1String("openMic"))
        m_client->openMic(id.constData());
    else if (name == QLatin1String("closeMic"))
        m_client->closeMic();
    else if (name == QLatin1String("openPlayer"))
        m_client->openPlayer(id.constData());
    else if (name == QLatin1String("closePlayer"))
        m_client->closePlayer();
}

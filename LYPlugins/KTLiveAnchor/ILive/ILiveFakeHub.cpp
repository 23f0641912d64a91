/*
 * Stands in for a live-room service inside one process: a hub keeps the accounts, rooms, devices
 * and queued failures, and each client turns the SDK's calls into changes of that hub. A client
 * has to initialise, log in and enter a room, in this order, before it can message the room. State
 * changes at once, while answers, messages and member events reach their callbacks later through
 * the event loop. A timer paints test pictures for open cameras and hands them straight to the
 * others in the room. Cameras and sent frames share one bound on picture bytes.
 */
#include "ILiveFakeHub.h"

#include <QTimer>

#include <algorithm>
#include <cstring>
#include <memory>

using namespace ilive;

namespace {

QString qs(const char *text)
{
    // A null C string becomes empty text, so an isEmpty test on the result also catches a null id
    // or signature.
    return QString::fromUtf8(text ? text : "");
}

// The pattern depends on its arguments alone: a white 16 by 16 corner, elsewhere one flat colour.
// Since y matters only for the corner, paintFrame can copy whole rows.
void patternPixel(std::uint8_t shade, int n, int rotation, int x, int y, std::uint8_t rgb[3])
{
    if (x < 16 && y < 16) {
        rgb[0] = rgb[1] = rgb[2] = 255;
        return;
    }
    rgb[0] = shade;
    // The number wraps at 256, so frame 300 gives 44 here; a rotation of 2 gives 130 in the last
    // byte.
    rgb[1] = std::uint8_t(n & 0xff);
    rgb[2] = std::uint8_t(rotation * 60 + 10);
}

qint64 pictureSize(int width, int height)
{
    // Widened before multiplying, so the product is not computed in int. A picture of 640 by 480
    // takes 921600 bytes, three for each pixel.
    return qint64(width) * height * 3;
}

// A size whose picture can be counted without overflow; each side alone
// past the bound could never fit anyway.
bool countable(int width, int height)
{
    return width >= 0 && height >= 0 && width <= ILiveHubLimits::kMaxPictureBytes
           && height <= ILiveHubLimits::kMaxPictureBytes;
}

} // namespace

// ---------------------------------------------------------------- hub

ILiveFakeHub::ILiveFakeHub(QObject *parent)
    : QObject(parent), m_frames(new QTimer(this))
{
    m_cameras = {{"cam-0", "USB Camera"}, {"cam-1", "Deveruv"}};
    m_mics = {{"mic-0", "Microphone"}};
    m_players = {{"spk-0", "Speakers"}};
    // About fifteen ticks a second. The timer is only set up here; opening a camera starts it and
    // tick stops it.
    m_frames->setInterval(66);
    connect(m_frames, &QTimer::timeout, this, &ILiveFakeHub::tick);
}

// Clients may outlive the hub; clearing their pointer keeps their destructors from calling detach
// on it.
ILiveFakeHub::~ILiveFakeHub()
{
    for (ILiveFakeClient *c : qAsConst(m_clients))
        c->m_hub = nullptr;
}

// Made by the first call and then shared by every caller in the process, none of which owns it.
ILiveFakeHub *ILiveFakeHub::processHub()
{
    static ILiveFakeHub hub;
    return &hub;
}

// Failures queue up per operation: two entries for joinRoom fail the next two joins that get past
// their own checks, in the order added.
void ILiveFakeHub::failNext(const QString &operation, int code, const QString &text)
{
    m_failures[operation].append({code, text});
}

void ILiveFakeHub::setFramePeriodMs(int ms)
{
    m_frames->setInterval(ms);
}

// Uses up one queued entry when there is one. On false, code and text stay as they were, so
// callers can set their success values beforehand.
bool ILiveFakeHub::takeFailure(const QString &operation, int *code, QString *text)
{
    auto it = m_failures.find(operation);
    if (it == m_failures.end() || it->isEmpty())
        return false;
    const auto f = it->takeFirst();
    *code = f.first;
    *text = f.second;
    return true;
}

void ILiveFakeHub::attach(ILiveFakeClient *client)
{
    m_clients.append(client);
}

void ILiveFakeHub::detach(ILiveFakeClient *client)
{
    // The room is left first, so its other members hear of the departure even when the client is
    // being destroyed.
    leaveRoom(client);
    m_clients.removeAll(client);
}

ILiveFakeClient *ILiveFakeHub::clientOf(const QString &id) const
{
    // Clients that are not logged in have an empty id, so an empty search must match none of them
    // rather than the first.
    for (ILiveFakeClient *c : m_clients)
        if (!id.isEmpty() && c->m_id == id)
            return c;
    return nullptr;
}

void ILiveFakeHub::login(ILiveFakeClient *client, const QString &id)
{
    // One session per account: an older one is put offline.
    if (ILiveFakeClient *older = clientOf(id); older && older != client)
        forceOffline(id);
    client->m_id = id;
}

void ILiveFakeHub::logout(ILiveFakeClient *client)
{
    // Done while the id is still set, because leaveRoom finds the role entry and names the leaver
    // to the others by it. forceOffline keeps the same order.
    leaveRoom(client);
    client->m_id.clear();
}

void ILiveFakeHub::forceOffline(const QString &id)
{
    ILiveFakeClient *c = clientOf(id);
    if (!c)
        return;
    leaveRoom(c);
    c->m_id.clear();
    // The session is cleared before its client hears of it: these callbacks wait for the event
    // loop, so a takeover in login is complete by then.
    c->later([c] {
        if (c->m_forceOffline)
            c->m_forceOffline();
        if (c->m_forceOfflineHandler)
            c->m_forceOfflineHandler();
    });
}

// The creator becomes host and first member. No member notice goes out, as nobody else can be in a
// new room.
int ILiveFakeHub::createRoom(ILiveFakeClient *client, std::uint32_t room, const QString &role, QString *text)
{
    if (m_rooms.contains(room)) {
        *text = QStringLiteral("room exists");
        return RoomExists;
    }
    Room r;
    r.host = client->m_id;
    r.roles.insert(client->m_id, role);
    m_rooms.insert(room, r);
    client->m_room = room;
    return 0;
}

int ILiveFakeHub::joinRoom(ILiveFakeClient *client, std::uint32_t room, const QString &role, QString *text)
{
    if (!m_rooms.contains(room)) {
        *text = QStringLiteral("room does not exist");
        return RoomMissing;
    }
    m_rooms[room].roles.insert(client->m_id, role);
    client->m_room = room;
    // The newcomer is left out by its id, so only those already in the room are told.
    notifyMembers(room, client->m_id, MembersEntered, client->m_id);
    return 0;
}

// Tells the others in the client's room to drop its pictures. The handlers are called directly,
// not queued, and the room is read from m_room, so this must run before m_room is cleared.
void ILiveFakeHub::withdrawPictures(ILiveFakeClient *client)
{
    if (!client->m_room)
        return;
    const QString id = client->m_id;
    for (ILiveFakeClient *c : qAsConst(m_clients)) {
        if (c != client && c->m_room == client->m_room && c->m_withdrawHandler)
            c->m_withdrawHandler(id);
    }
}

void ILiveFakeHub::leaveRoom(ILiveFakeClient *client)
{
    const std::uint32_t room = client->m_room;
    if (!room)
        return;
    // What it offered the others goes with it, and what they offered it.
    withdrawPictures(client);
    // An empty id stands for the pictures of all senders, where withdrawPictures names a single
    // one.
    if (client->m_withdrawHandler)
        client->m_withdrawHandler(QString());
    client->m_room = 0;
    // Closing the camera and zeroing the sent bytes frees this client's share of the picture bound
    // for the others.
    client->m_cameraOpen = false;
    client->m_sentPictureBytes = 0;
    auto it = m_rooms.find(room);
    if (it == m_rooms.end())
        return;
    it->roles.remove(client->m_id);
    notifyMembers(room, client->m_id, MembersLeft, client->m_id);
    // The last one out removes the room, and its number can then be created anew. A host who
    // leaves does not end the room while others remain.
    if (it->roles.isEmpty())
        m_rooms.erase(it);
}

void ILiveFakeHub::disconnectRoom(std::uint32_t room, int code, const QString &text)
{
    if (!m_rooms.contains(room))
        return;
    // The members are reset one by one below without leaveRoom, so they get roomDisconnect and no
    // MembersLeft notices about each other.
    m_rooms.remove(room);
    for (ILiveFakeClient *c : qAsConst(m_clients)) {
        if (c->m_room != room)
            continue;
        if (c->m_withdrawHandler)
            c->m_withdrawHandler(QString());
        c->m_room = 0;
        c->m_cameraOpen = false;
        c->m_sentPictureBytes = 0;
        // Option and text are copied because the call runs later, when the client may have entered
        // another room with another option and the caller's text may be gone.
        const RoomOption option = c->m_option;
        const QByteArray t = text.toUtf8();
        c->later([option, code, t] {
            if (option.roomDisconnect)
                option.roomDisconnect(code, t.constData(), option.ctx);
        });
    }
}

void ILiveFakeHub::notifyMembers(std::uint32_t room, const QString &except, int event, const QString &id)
{
    const std::vector<std::string> ids{id.toStdString()};
    for (ILiveFakeClient *c : qAsConst(m_clients)) {
        if (c->m_room != room || c->m_id == except)
            continue;
        // Copied now, so a member that changes rooms before the event loop runs still gets this
        // notice through the option it had when the event happened.
        const RoomOption option = c->m_option;
        c->later([option, event, ids] {
            if (option.memberStatus)
                option.memberStatus(event, ids, option.ctx);
        });
    }
}

// An unknown room yields a default entry and so an empty list, without being added to the table;
// host and role answer with empty text in the same way.
QStringList ILiveFakeHub::members(std::uint32_t room) const
{
    return m_rooms.value(room).roles.keys();
}

QString ILiveFakeHub::host(std::uint32_t room) const
{
    return m_rooms.value(room).host;
}

QString ILiveFakeHub::role(std::uint32_t room, const QString &id) const
{
    return m_rooms.value(room).roles.value(id);
}

// The bytes passed in are the client's whole share as it would be after the change, camera and
// sent picture together. Its present share is skipped, so it is not counted twice. With one other
// open camera of 640 by 480, asking for the same size tests 1843200 bytes.
bool ILiveFakeHub::pictureFits(const ILiveFakeClient *client, qint64 bytes) const
{
    // Counted as the pictures will be made, whether or not they are yet.
    for (const ILiveFakeClient *c : m_clients) {
        if (c == client)
            continue;
        if (c->m_cameraOpen)
            bytes += pictureSize(c->m_width, c->m_height);
        bytes += c->m_sentPictureBytes;
    }
    return bytes <= ILiveHubLimits::kMaxPictureBytes;
}

// Counts what the camera buffers really occupy, by capacity, while pictureFits counts what has
// been promised, sent frames included.
qint64 ILiveFakeHub::pictureBytes() const
{
    qint64 bytes = 0;
    for (const ILiveFakeClient *c : m_clients)
        bytes += c->m_picture.capacity();
    return bytes;
}

// The remainder runs from 0 to 191, so the shade lies between 32 and 223.
std::uint8_t ILiveFakeHub::senderShade(const QString &sender)
{
    // Kept away from 0 and 255, which mark the corner and the bars.
    return std::uint8_t(32 + qHash(sender) % 192);
}

// Gives the value paintFrame writes at the same place, as both use patternPixel with the same
// shade; a single pixel can be checked without painting a picture.
void ILiveFakeHub::framePixel(const QString &sender, int n, int rotation, int x, int y, std::uint8_t rgb[3])
{
    patternPixel(senderShade(sender), n, rotation, x, y, rgb);
}

void ILiveFakeHub::paintFrame(const QString &sender, int n, int rotation, int width, int height, std::uint8_t *rgb)
{
    // Once a frame: the sender's identifier is as long as it is, and must not
    // weigh on every pixel.
    const std::uint8_t shade = senderShade(sender);
    if (width <= 0 || height <= 0)
        return;
    // Rows repeat: below the corner every row is the first one past it, so
    // a row is painted once and copied, which keeps a camera of the largest
    // picture cheap to stand in for.
    const size_t row = size_t(width) * 3;
    // A height of 10 gives a corner of 10 rows, and painting ends at the return below. A height of
    // 480 goes on with row 16 painted and 463 copies of it.
    const int corner = std::min(16, height);
    for (int y = 0; y < corner; ++y) {
        std::uint8_t *line = rgb + size_t(y) * row;
        if (y == 0) {
            for (int x = 0; x < width; ++x)
                patternPixel(shade, n, rotation, x, y, line + size_t(x) * 3);
        } else {
            std::memcpy(line, rgb, row);
        }
    }
    if (corner == height)
        return;
    std::uint8_t *plain = rgb + size_t(corner) * row;
    for (int x = 0; x < width; ++x)
        patternPixel(shade, n, rotation, x, corner, plain + size_t(x) * 3);
    for (int y = corner + 1; y < height; ++y)
        std::memcpy(rgb + size_t(y) * row, plain, row);
}

// The picture handler gets the pixel buffer itself and can keep it by sharing; m_video gets only
// the frame with its pointer, and is passed over when both are set. Handlers run inside this walk
// over m_clients, so they must not create or destroy clients.
void ILiveFakeHub::deliverFrame(ILiveFakeClient *from, const VideoFrame &frame, const QByteArray &pixels)
{
    for (ILiveFakeClient *c : qAsConst(m_clients)) {
        if (c == from || c->m_room != from->m_room)
            continue;
        if (c->m_pictureHandler)
            c->m_pictureHandler(frame, pixels);
        else if (c->m_video)
            c->m_video(frame, c->m_videoCtx);
    }
}

void ILiveFakeHub::tick()
{
    ++m_frameNumber;
    // A picture that no one in its room takes is not made.
    const auto takes = [](const ILiveFakeClient *c) { return c->m_video || c->m_pictureHandler; };
    QHash<std::uint32_t, int> takers;
    for (const ILiveFakeClient *c : qAsConst(m_clients))
        if (c->m_room && takes(c))
            ++takers[c->m_room];
    // Someone other than the sender has to take the picture. With one taker in the room, a sender
    // who is that taker gives 1 > 1 and nothing is made; a sender who takes none gives 1 > 0 and
    // the picture is painted.
    const auto made = [&](const ILiveFakeClient *c) {
        return c->m_cameraOpen && c->m_room && takers.value(c->m_room) > (takes(c) ? 1 : 0);
    };
    const auto size = [](const ILiveFakeClient *c) { return int(pictureSize(c->m_width, c->m_height)); };
    // Pictures given up, or of another size, go before any is made, so that
    // together they never hold more than the bound.
    for (ILiveFakeClient *c : qAsConst(m_clients)) {
        if (!made(c) || c->m_picture.size() != size(c))
            c->m_picture = QByteArray();
    }
    bool anyCamera = false;
    for (ILiveFakeClient *c : qAsConst(m_clients)) {
        if (!c->m_cameraOpen || !c->m_room)
            continue;
        // Ticks go on, for the moment someone comes to take it.
        anyCamera = true;
        if (!made(c))
            continue;
        const int w = c->m_width, h = c->m_height;
        // A picture still being sent is left to those sending it; this one
        // gets a buffer of its own, unfilled, as it is painted whole.
        if (c->m_picture.size() != size(c) || !c->m_picture.isDetached())
            c->m_picture = QByteArray(size(c), Qt::Uninitialized);
        // The buffer is unshared at this point, so data() writes in place and makes no copy.
        paintFrame(c->m_id, m_frameNumber, c->m_rotation, w, h, reinterpret_cast<std::uint8_t *>(c->m_picture.data()));
        VideoFrame frame;
        frame.identifier = c->m_id.toStdString();
        frame.width = w;
        frame.height = h;
        frame.rotate = c->m_rotation;
        frame.dataSize = c->m_picture.size();
        frame.data = reinterpret_cast<const std::uint8_t *>(c->m_picture.constData());
        // A handler that keeps this array shares the buffer, which the isDetached test then
        // notices at the next tick.
        deliverFrame(c, frame, c->m_picture);
    }
    if (!anyCamera)
        m_frames->stop();
}

// ---------------------------------------------------------------- client

ILiveFakeClient::ILiveFakeClient(ILiveFakeHub *hub, QObject *parent)
    : QObject(parent), m_hub(hub)
{
    if (m_hub)
        m_hub->attach(this);
}

ILiveFakeClient::~ILiveFakeClient()
{
    if (m_hub)
        m_hub->detach(this);
}

bool ILiveFakeClient::setCameraFormat(int width, int height, int rotation)
{
    // The countable test comes first because only then is the product in pictureSize known to fit.
    // The new size is tested even while the camera is closed, and a refusal keeps the old format.
    if (!countable(width, height) || (m_hub && !m_hub->pictureFits(this, pictureSize(width, height) + m_sentPictureBytes)))
        return false;
    m_width = width;
    m_height = height;
    m_rotation = rotation;
    return true;
}

// Queues fn on this client, so it runs in a later turn of the event loop and Qt drops it if the
// client is destroyed first. That is why queued lambdas may hold a plain pointer to the client
// they are queued on.
void ILiveFakeClient::later(std::function<void()> fn)
{
    QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}

// Looks for a queued failure only when code is 0; another code is reported as given. Callers that
// have already asked under their own operation pass "-", so that one call does not use up two
// queued failures.
void ILiveFakeClient::answer(const QString &operation, SuccessCallback onOk, ErrorCallback onErr, void *ctx, int code,
                             const QString &text)
{
    QString failText = text;
    if (code == 0 && m_hub)
        m_hub->takeFailure(operation, &code, &failText);
    // The queued lambda owns these bytes, and onErr gets a pointer into them that is good only
    // during the callback.
    const QByteArray t = failText.toUtf8();
    later([onOk, onErr, ctx, code, t] {
        if (code == 0) {
            if (onOk)
                onOk(ctx);
        } else if (onErr) {
            onErr(code, t.constData(), ctx);
        }
    });
}

int ILiveFakeClient::iLiveInit(int appId, int, int)
{
    int code = 0;
    QString text;
    // Tested from left to right, so a call with an unusable appId uses up no queued failure. A
    // queued failure with code 0 still comes back as InitFailed.
    if (!m_hub || appId <= 0 || m_hub->takeFailure(QStringLiteral("iLiveInit"), &code, &text))
        return code ? code : int(ILiveFakeHub::InitFailed);
    m_ready = true;
    return 0;
}

void ILiveFakeClient::iLiveRelease(SuccessCallback onOk, ErrorCallback onErr, void *ctx)
{
    // The session ends whatever the answer will be: a failure queued for this operation changes
    // only the reply. iLiveLogout works the same way.
    if (m_hub)
        m_hub->logout(this);
    m_ready = false;
    answer(QStringLiteral("iLiveRelease"), onOk, onErr, ctx);
}

void ILiveFakeClient::iLiveLogin(const char *id, const char *userSig, SuccessCallback onOk, ErrorCallback onErr, void *ctx)
{
    int code = 0;
    QString text;
    if (!m_hub || !m_ready) {
        code = ILiveFakeHub::InitFailed;
        text = QStringLiteral("not initialised");
    } else if (qs(id).isEmpty() || qs(userSig).isEmpty()) {
        code = ILiveFakeHub::NotLoggedIn;
        text = QStringLiteral("no identity or signature");
    } else if (!m_hub->takeFailure(QStringLiteral("iLiveLogin"), &code, &text)) {
        // Takes effect before the answer is queued, so an older session of this id is already
        // offline when onOk runs.
        m_hub->login(this, qs(id));
    }
    answer(QStringLiteral("-"), onOk, onErr, ctx, code, text);
}

void ILiveFakeClient::iLiveLogout(SuccessCallback onOk, ErrorCallback onErr, void *ctx)
{
    if (m_hub)
        m_hub->logout(this);
    answer(QStringLiteral("iLiveLogout"), onOk, onErr, ctx);
}

void ILiveFakeClient::enterRoom(bool create, const RoomOption &option, SuccessCallback onOk, ErrorCallback onErr, void *ctx)
{
    const QString operation = create ? QStringLiteral("createRoom") : QStringLiteral("joinRoom");
    int code = 0;
    QString text;
    if (!m_hub || m_id.isEmpty()) {
        code = ILiveFakeHub::NotLoggedIn;
        text = QStringLiteral("not logged in");
    } else if (!m_hub->takeFailure(operation, &code, &text)) {
        // The old room is left only past the checks above: a queued failure keeps the client where
        // it was, while a refusal by createRoom or joinRoom finds it already outside.
        m_hub->leaveRoom(this);
        m_option = option;
        const QString role = qs(option.controlRole.c_str());
        code = create ? m_hub->createRoom(this, option.roomId, role, &text) : m_hub->joinRoom(this, option.roomId, role, &text);
    }
    answer(QStringLiteral("-"), onOk, onErr, ctx, code, text);
}

void ILiveFakeClient::createRoom(const RoomOption &option, SuccessCallback onOk, ErrorCallback onErr, void *ctx)
{
    enterRoom(true, option, onOk, onErr, ctx);
}

void ILiveFakeClient::joinRoom(const RoomOption &option, SuccessCallback onOk, ErrorCallback onErr, void *ctx)
{
    enterRoom(false, option, onOk, onErr, ctx);
}

void ILiveFakeClient::quitRoom(SuccessCallback onOk, ErrorCallback onErr, void *ctx)
{
    int code = 0;
    QString text;
    if (!m_room) {
        code = ILiveFakeHub::NotInRoom;
        // Being outside a room is reported without touching the queue; a queued failure, in
        // contrast, leaves the client in its room.
        text = QStringLiteral("not in a room");
    } else if (m_hub && !m_hub->takeFailure(QStringLiteral("quitRoom"), &code, &text)) {
        m_hub->leaveRoom(this);
    }
    answer(QStringLiteral("-"), onOk, onErr, ctx, code, text);
}

void ILiveFakeClient::sendC2CMessage(const char *userId, const Message &message, SuccessCallback onOk, ErrorCallback onErr, void *ctx)
{
    int code = 0;
    QString text;
    ILiveFakeClient *peer = m_hub ? m_hub->clientOf(qs(userId)) : nullptr;
    if (m_id.isEmpty()) {
        code = ILiveFakeHub::NotLoggedIn;
        text = QStringLiteral("not logged in");
    } else if (!peer) {
        code = ILiveFakeHub::NoSuchUser;
        text = QStringLiteral("no such user online");
    } else if (!m_hub->takeFailure(QStringLiteral("sendC2CMessage"), &code, &text)) {
        Message copy = message;
        // The sender is set from the logged-in id, whatever the caller put in the message.
        copy.sender = m_id.toStdString();
        // The recipient's gate is asked last, so a call that fails for another reason takes
        // nothing from it.
        if (peer->m_gate.take && !peer->m_gate.take(copy)) {
            answer(QStringLiteral("-"), onOk, onErr, ctx, ILiveFakeHub::RecipientBehind,
                   QStringLiteral("the recipient leaves too much unread"));
            return;
        }
        QPointer<ILiveFakeClient> to(peer);
        peer->later([to, copy] {
            if (to && to->m_message)
                to->m_message(copy, to->m_messageCtx);
        });
    }
    answer(QStringLiteral("-"), onOk, onErr, ctx, code, text);
}

void ILiveFakeClient::sendGroupMessage(const Message &message, SuccessCallback onOk, ErrorCallback onErr, void *ctx)
{
    int code = 0;
    QString text;
    if (!m_room) {
        code = ILiveFakeHub::NotInRoom;
        text = QStringLiteral("not in a room");
    } else if (!m_hub->takeFailure(QStringLiteral("sendGroupMessage"), &code, &text)) {
        Message copy = message;
        copy.sender = m_id.toStdString();
        // Gathered once, so that asking the gates and sending use the same list. With nobody else
        // in the room it stays empty and the call succeeds.
        QList<ILiveFakeClient *> members;
        for (ILiveFakeClient *c : qAsConst(m_hub->m_clients)) {
            if (c != this && c->m_room == m_room)
                members.append(c);
        }
        // All of the room, or none of it: a member that cannot take the
        // message refuses it for all.
        for (int i = 0; i < members.size(); ++i) {
            ILiveFakeClient *c = members.at(i);
            if (!c->m_gate.take || c->m_gate.take(copy))
                continue;
            // Undoes the takes made so far: if the third of three members refuses, the first two
            // get giveBack and no one gets the message.
            for (int j = 0; j < i; ++j) {
                if (members.at(j)->m_gate.giveBack)
                    members.at(j)->m_gate.giveBack(copy);
            }
            answer(QStringLiteral("-"), onOk, onErr, ctx, ILiveFakeHub::RecipientBehind,
                   QStringLiteral("a member of the room leaves too much unread"));
            return;
        }
        for (ILiveFakeClient *c : qAsConst(members)) {
            c->later([c, copy] {
                if (c->m_message)
                    c->m_message(copy, c->m_messageCtx);
            });
        }
    }
    answer(QStringLiteral("-"), onOk, onErr, ctx, code, text);
}

void ILiveFakeClient::changeRole(const char *role, SuccessCallback onOk, ErrorCallback onErr, void *ctx)
{
    int code = 0;
    QString text;
    if (!m_room) {
        code = ILiveFakeHub::NotInRoom;
        text = QStringLiteral("not in a room");
    } else if (!m_hub->takeFailure(QStringLiteral("changeRole"), &code, &text)) {
        // Only the room's table changes, which is where role reads it; the other members are not
        // notified.
        m_hub->m_rooms[m_room].roles[m_id] = qs(role);
    }
    answer(QStringLiteral("-"), onOk, onErr, ctx, code, text);
}

// Writes out only on success, so after a failure the caller's list is as it was.
int ILiveFakeClient::deviceList(const QString &operation, const std::vector<Device> &list, std::vector<Device> &out)
{
    int code = 0;
    QString text;
    if (!m_hub || m_hub->takeFailure(operation, &code, &text))
        return code ? code : int(ILiveFakeHub::DeviceMissing);
    out = list;
    return 0;
}

int ILiveFakeClient::getCameraList(std::vector<Device> &out)
{
    return m_hub ? deviceList(QStringLiteral("getCameraList"), m_hub->m_cameras, out) : int(ILiveFakeHub::DeviceMissing);
}

int ILiveFakeClient::getMicList(std::vector<Device> &out)
{
    return m_hub ? deviceList(QStringLiteral("getMicList"), m_hub->m_mics, out) : int(ILiveFakeHub::DeviceMissing);
}

int ILiveFakeClient::getPlayerList(std::vector<Device> &out)
{
    return m_hub ? deviceList(QStringLiteral("getPlayerList"), m_hub->m_players, out) : int(ILiveFakeHub::DeviceMissing);
}

// A null id means closing, another one opening. An unknown device is tested first, then the
// caller's refusal, then the queue, so a call refused early uses up no queued failure. The state
// changes only on success: a failed close leaves the device open.
void ILiveFakeClient::deviceResult(const QString &operation, int op, const std::vector<Device> &known, const char *id,
                                   bool *state, int refusal)
{
    int code = 0;
    QString text;
    const bool opening = id != nullptr;
    if (opening && std::none_of(known.begin(), known.end(), [id](const Device &d) { return d.id == id; }))
        code = ILiveFakeHub::DeviceMissing;
    else if (opening && refusal)
        code = refusal;
    else if (!m_hub || m_hub->takeFailure(operation, &code, &text))
        code = code ? code : int(ILiveFakeHub::DeviceMissing);
    else
        *state = opening;
    // Needed because tick stops the timer once no open camera is in a room.
    if (op == OpenCamera && *state && m_hub)
        m_hub->m_frames->start();
    // Success is reported through the device callback too, with code 0.
    later([this, op, code] {
        if (m_device)
            m_device(op, code, m_deviceCtx);
    });
}

void ILiveFakeClient::openCamera(const char *id)
{
    // Its picture would be made every frame period, from the first.
    const bool fits = !m_hub || m_hub->pictureFits(this, pictureSize(m_width, m_height) + m_sentPictureBytes);
    // A null id is passed on as empty text, since deviceResult would take null for a close. The
    // microphone and the speakers do the same.
    deviceResult(QStringLiteral("openCamera"), OpenCamera, m_hub ? m_hub->m_cameras : std::vector<Device>(), id ? id : "",
                 &m_cameraOpen, fits ? 0 : int(ILiveFakeHub::PicturesFull));
}

void ILiveFakeClient::closeCamera()
{
    const bool wasOpen = m_cameraOpen;
    deviceResult(QStringLiteral("closeCamera"), CloseCamera, {}, nullptr, &m_cameraOpen);
    // A failed close leaves the camera on, so the state is read again and the picture is withdrawn
    // only on a real change from open to closed.
    if (wasOpen && !m_cameraOpen && m_hub)
        m_hub->withdrawPictures(this);
}

// Returns 0 once the frame is accepted; delivery follows from the event loop.
int ILiveFakeClient::fillExternalCaptureFrame(const VideoFrame &frame)
{
    int code = 0;
    QString text;
    if (!m_hub || !m_room)
        return ILiveFakeHub::NotInRoom;
    if (m_hub->takeFailure(QStringLiteral("fillExternalCaptureFrame"), &code, &text))
        return code;
    // The picture is held for the others until the next one or until this
    // member leaves: it counts beside the cameras' pictures.
    const qint64 size = frame.data && frame.dataSize > 0 ? qint64(frame.dataSize) : 0;
    const qint64 camera = m_cameraOpen ? pictureSize(m_width, m_height) : 0;
    // The new frame replaces the last one in the count. An open 640 by 480 camera and a frame of
    // 300000 bytes make 1221600, to which pictureFits adds the shares of the others.
    if (!m_hub->pictureFits(this, camera + size))
        return ILiveFakeHub::PicturesFull;
    m_sentPictureBytes = size;
    // Delivered from the event loop, from one copy for all who take it: the
    // caller's buffer is its own.
    QByteArray pixels;
    if (frame.data && frame.dataSize > 0)
        pixels = QByteArray(reinterpret_cast<const char *>(frame.data), frame.dataSize);
    VideoFrame sent = frame;
    sent.identifier = m_id.toStdString();
    // The room is tested again because the client may have left since the call. The data pointer
    // is set only here, to the copy the lambda holds, as the caller's buffer may be gone by then.
    later([this, sent, pixels]() mutable {
        if (!m_hub || !m_room)
            return;
        sent.data = pixels.isEmpty() ? nullptr : reinterpret_cast<const std::uint8_t *>(pixels.constData());
        sent.dataSize = pixels.size();
        m_hub->deliverFrame(this, sent, pixels);
    });
    return 0;
}

void ILiveFakeClient::openMic(const char *id)
{
    deviceResult(QStringLiteral("openMic"), OpenMic, m_hub ? m_hub->m_mics : std::vector<Device>(), id ? id : "", &m_micOpen);
}

void ILiveFakeClient::closeMic()
{
    // The device list can stay empty, as deviceResult searches it only when opening.
    deviceResult(QStringLiteral("closeMic"), CloseMic, {}, nullptr, &m_micOpen);
}

void ILiveFakeClient::openPlayer(const char *id)
{
    deviceResult(QStringLiteral("openPlayer"), OpenPlayer, m_hub ? m_hub->m_players : std::vector<Device>(), id ? id : "", &m_playerOpen);
}

void ILiveFakeClient::closePlayer()
{
    deviceResult(QStringLiteral("closePlayer"), ClosePlayer, {}, nullptr, &m_playerOpen);
}

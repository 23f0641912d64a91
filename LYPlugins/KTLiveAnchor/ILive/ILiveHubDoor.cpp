/*
 * Runs the hub's half of a mutual key proof on a fresh connection, along with the small state
 * machine for the program's half. Construction frees a place, joins the shared waiting list and
 * reads at once; after that, socket signals and one timer drive the door, and read() moves from
 * hello to proof as bytes arrive. A door ends in refuse(), in a disconnect or in handOver(), and
 * leaves the waiting list on each of these paths. Because the list and counters in Totals are
 * shared, a new connection can make older doors read or close.
 */
#include "ILiveHubDoor.h"

#include "ILiveHubKey.h"
#include "ILiveHubWire.h"
#include "LYJsonText.h"

#include <QDebug>
#include <QMessageAuthenticationCode>
#include <QTcpSocket>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <vector>

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>

namespace {

constexpr int kNonceHex = 64;

bool isNonce(const QJsonValue &value)
{
    if (!value.isString())
        return false;
    const QString text = value.toString();
    // Matches the 64 digits ILiveHubKey::make() gives for 32 bytes. Upper-case hex fails below, so
    // the later toLatin1() loses nothing.
    if (text.size() != kNonceHex)
        return false;
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'));
    });
}

// The side's name and the order of the nonces are part of the hashed text, so the hub's proof sent
// back does not pass as the program's. Hex nonces hold no newline, so the three parts cannot run
// into each other.
QByteArray proof(const QByteArray &key, const char *side, const QByteArray &first, const QByteArray &second)
{
    return QMessageAuthenticationCode::hash(QByteArray(side) + '\n' + first + '\n' + second, key, QCryptographicHash::Sha256)
        .toHex();
}

// Packets of the door: only these keys, in this order, all strings.
bool hasOnly(const QJsonObject &o, std::initializer_list<const char *> keys)
{
    // With the count equal and each named key present as a string, no extra key can fit. The order
    // of the keys in the text plays no part.
    if (o.size() != int(keys.size()))
        return false;
    for (const char *k : keys) {
        if (!o.value(QLatin1String(k)).isString())
            return false;
    }
    return true;
}

} // namespace

int ILiveHubDoor::mostWaiting()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return ILiveHubLimits::kMostAtTheDoor;
    // A limit of 256 descriptors gives 16 places and 1024 gives 64; a limit of 32 would give 2 and
    // is raised to 4.
    return int(std::clamp<rlim_t>(limit.rlim_cur / 16, 4, ILiveHubLimits::kMostAtTheDoor));
}

ILiveHubDoor::ILiveHubDoor(QTcpSocket *socket, const QByteArray &key, std::function<void(QTcpSocket *)> admit,
                           std::shared_ptr<Totals> totals, QObject *parent)
    : QObject(parent), m_socket(socket), m_key(key), m_admit(std::move(admit)), m_totals(std::move(totals)),
      m_timer(new QTimer(this))
{
    m_arrival = ++m_totals->arrivals;
    m_step = ++m_totals->steps;
    // This connection is already counted in arrivals but not yet listed, so it can push out a
    // silent door but is never picked itself. The floor of 1 keeps the loop from running on an
    // empty list when most is 0.
    while (int(m_totals->waiting.size()) >= std::max(1, m_totals->most))
        makeRoom();
    m_totals->waiting.push_back(this);
    socket->setParent(this);
    socket->setReadBufferSize(ILiveHubLimits::kDoorReadBufferBytes);
    connect(socket, &QTcpSocket::readyRead, this, &ILiveHubDoor::read);
    connect(socket, &QTcpSocket::disconnected, this, [this] {
        // The other end went away by itself, so nothing is added to refused. Setting m_closed
        // turns a later refuse() into a no-op.
        m_done = m_closed = true;
        leave();
        deleteLater();
    });
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, [this] { refuse("no proof of the key in time"); });
    // Started once and not restarted by the hello: the wait covers the whole exchange.
    m_timer->start(m_totals->waitMs);
    // Bytes may have come with the connection: they count before the next
    // connection is taken. Whatever the reading decides takes effect later
    // (deleteLater), so this object is whole when the caller gets it.
    read();
}

qint64 ILiveHubDoor::arrived() const
{
    int held = 0;
    // The socket's own buffer is capped, and Qt may not have read yet, so the system's count is
    // added; if the call fails, only the buffered bytes count.
    if (::ioctl(int(m_socket->socketDescriptor()), FIONREAD, &held) != 0)
        held = 0;
    return m_socket->bytesAvailable() + held;
}

qint64 ILiveHubDoor::take(char *into, qint64 n)
{
    // read() may return -1, which must not become a negative offset into the buffer. The socket's
    // buffer is drained first because its bytes came before those recv() takes straight from the
    // system.
    qint64 got = std::max<qint64>(0, m_socket->read(into, n));
    while (got < n) {
        const ssize_t r = ::recv(int(m_socket->socketDescriptor()), into + got, size_t(n - got), MSG_DONTWAIT);
        if (r > 0)
            got += r;
        else if (r == 0 || errno != EINTR)
            break;
    }
    return got;
}

bool ILiveHubDoor::silentForLong() const
{
    // With most at 64, a door that came as arrival 10 counts as silent from arrival 42 on, unless
    // its hello was read before.
    return m_theirNonce.isEmpty() && m_totals->arrivals - m_arrival >= quint64(std::max(1, m_totals->most / 2));
}

void ILiveHubDoor::makeRoom()
{
    // What has arrived counts, not what was read: a program's hello or proof
    // may still sit in its socket, the listener having taken a crowd of
    // connections in one turn. One poll tells which have something.
    std::vector<ILiveHubDoor *> doors(m_totals->waiting.begin(), m_totals->waiting.end());
    std::vector<pollfd> fds;
    fds.reserve(doors.size());
    for (ILiveHubDoor *d : doors)
        fds.push_back({int(d->m_socket->socketDescriptor()), POLLIN, 0});
    if (::poll(fds.data(), nfds_t(fds.size()), 0) > 0) {
        // A door let in or closed leaves the waiting, and is deleted only later.
        for (size_t i = 0; i < doors.size(); ++i) {
            if (fds[i].revents & POLLIN)
                doors[i]->read();
        }
    }
    // The reads above may have let in or refused some doors, and then nobody has to be closed.
    if (int(m_totals->waiting.size()) < std::max(1, m_totals->most))
        return;
    const auto &waiting = m_totals->waiting;
    // The list runs oldest first, so this finds the oldest silent door. It is not empty here, so
    // the fallback to the smallest m_step has a door to pick.
    auto pick = std::find_if(waiting.begin(), waiting.end(), [](const ILiveHubDoor *d) { return d->silentForLong(); });
    if (pick == waiting.end())
        pick = std::min_element(waiting.begin(), waiting.end(),
                                [](const ILiveHubDoor *a, const ILiveHubDoor *b) { return a->m_step < b->m_step; });
    (*pick)->refuse("too many connections at the door");
}

ILiveHubDoor::~ILiveHubDoor()
{
    leave();
}

void ILiveHubDoor::leave()
{
    // Several paths end here, and refuse() can arrive twice through the disconnect that abort()
    // raises. The list holds raw pointers, so the destructor calls this too.
    if (m_left)
        return;
    m_left = true;
    m_totals->waiting.remove(this);
}

ILiveHubDoor::Knock::Knock(const QByteArray &key) : m_key(key), m_nonce(ILiveHubKey::make()) {}

QByteArray ILiveHubDoor::Knock::hello() const
{
    return ILiveHubWire::encode({{QStringLiteral("op"), QStringLiteral("hello")}, {QStringLiteral("nonce"), QString::fromLatin1(m_nonce)}});
}

ILiveHubDoor::Knock::Step ILiveHubDoor::Knock::take(const QJsonObject &header)
{
    // An empty m_answer means the challenge is still due; once it is set, anything but a welcome
    // is NotTheHub. An empty key, which ILiveHubKey::read() returns when it finds none, fails
    // before any proof is computed.
    if (m_answer.isEmpty()) {
        // Only the hub's challenge, with the proof that it holds our key.
        if (header.value(QLatin1String("ev")) != QLatin1String("challenge") || !isNonce(header.value(QLatin1String("nonce")))
            || m_key.isEmpty())
            return NotTheHub;
        const QByteArray theirs = header.value(QLatin1String("nonce")).toString().toLatin1();
        if (!ILiveHubKey::same(header.value(QLatin1String("proof")).toString().toLatin1(), proof(m_key, "hub", m_nonce, theirs)))
            return NotTheHub;
        m_answer = ILiveHubWire::encode({{QStringLiteral("op"), QStringLiteral("proof")},
                                         {QStringLiteral("proof"), QString::fromLatin1(proof(m_key, "program", theirs, m_nonce))}});
        return Answer;
    }
    return isWelcome(header) ? Welcomed : NotTheHub;
}

QByteArray ILiveHubDoor::welcome()
{
    return ILiveHubWire::encode({{QStringLiteral("ev"), QStringLiteral("welcome")}});
}

bool ILiveHubDoor::isWelcome(const QJsonObject &header)
{
    return header.value(QLatin1String("ev")) == QLatin1String("welcome");
}

void ILiveHubDoor::read()
{
    while (!m_done) {
        m_totals->mostTaken = std::max(m_totals->mostTaken, m_read + m_socket->bytesAvailable());
        const qint64 arrived = this->arrived();
        if (m_header < 0) {
            // A partial head stays where it is and nothing is consumed; the next readyRead or
            // makeRoom() tries again.
            if (arrived < 8)
                return;
            char head[8];
            if (take(head, sizeof head) != qint64(sizeof head)) {
                refuse("it went away at the door");
                return;
            }
            m_read += sizeof head;
            const quint32 header = qFromBigEndian<quint32>(head);
            const quint32 payload = qFromBigEndian<quint32>(head + 4);
            // Checked before the length becomes an int and sizes a buffer. A head of 00 00 00 59
            // 00 00 00 00 announces 89 bytes and passes; 00 00 04 01 announces 1025 and is
            // refused.
            if (header == 0 || header > quint32(ILiveHubLimits::kMaxDoorHeader) || payload != 0) {
                refuse("a packet no program sends at the door");
                return;
            }
            m_header = int(header);
        }
        if (this->arrived() < m_header)
            return;
        QByteArray text(m_header, Qt::Uninitialized);
        if (take(text.data(), m_header) != m_header) {
            refuse("it went away at the door");
            return;
        }
        m_read += text.size();
        // Back to waiting for a head, so that the next round does not take the proof's head for
        // body text.
        m_header = -1;
        QJsonObject o;
        if (!LYJsonText::parseObject(text.constData(), text.size(), &o)) {
            refuse("a packet no program sends at the door");
            return;
        }
        if (m_theirNonce.isEmpty()) {
            if (o.value(QLatin1String("op")) != QLatin1String("hello") || !hasOnly(o, {"op", "nonce"})
                || !isNonce(o.value(QLatin1String("nonce")))) {
                refuse("its first packet is no hello");
                return;
            }
            m_theirNonce = o.value(QLatin1String("nonce")).toString().toLatin1();
            // A valid hello renews the door's place in the order makeRoom() closes by; later bytes
            // do not.
            m_step = ++m_totals->steps;
            m_ourNonce = ILiveHubKey::make();
            m_socket->write(ILiveHubWire::encode({{QStringLiteral("ev"), QStringLiteral("challenge")},
                                                  {QStringLiteral("nonce"), QString::fromLatin1(m_ourNonce)},
                                                  {QStringLiteral("proof"),
                                                   QString::fromLatin1(proof(m_key, "hub", m_theirNonce, m_ourNonce))}}));
            // Out now: the program's proof, and its place at a crowded
            // door, wait on it.
            m_socket->flush();
            continue;
        }
        if (o.value(QLatin1String("op")) != QLatin1String("proof") || !hasOnly(o, {"op", "proof"})
            || !ILiveHubKey::same(o.value(QLatin1String("proof")).toString().toLatin1(),
                                  proof(m_key, "program", m_ourNonce, m_theirNonce))) {
            refuse("it did not prove that it holds the hub's key");
            return;
        }
        letIn();
    }
}

void ILiveHubDoor::refuse(const char *why)
{
    if (m_closed)
        return;
    m_done = m_closed = true;
    leave();
    ++m_totals->refused;
    // The first refusal is logged at once. If nine more follow within the interval they are only
    // counted, and the next one after it logs 10.
    if (!m_totals->logged.isValid() || m_totals->logged.hasExpired(ILiveHubLimits::kLogEveryMs)) {
        qWarning().nospace() << "room hub: a connection was closed at the door (" << why << "); "
                             << m_totals->refused << " in all since the last such line";
        m_totals->refused = 0;
        m_totals->logged.start();
    }
    m_socket->abort();
    deleteLater();
}

void ILiveHubDoor::letIn()
{
    // m_closed stays false until the welcome is out, so a disconnect in between still deletes the
    // door and its socket.
    m_done = true;
    // A program let in no longer counts among those waiting.
    leave();
    m_timer->stop();
    m_socket->write(welcome());
    m_socket->flush();
    // The peer starts with nothing of the door's waiting in the socket.
    if (m_socket->bytesToWrite() == 0) {
        handOver();
        return;
    }
    connect(m_socket, &QTcpSocket::bytesWritten, this, [this] {
        if (m_socket->bytesToWrite() == 0)
            handOver();
    });
}

void ILiveHubDoor::handOver()
{
    m_closed = true;
    m_timer->stop();
    // Must come before m_admit: otherwise later data or a disconnect would still reach this door.
    // Without the cleared parent, deleting the door would delete the admitted socket. The door
    // itself goes by deleteLater() because read() or a socket signal may still be running in it.
    QObject::disconnect(m_socket, nullptr, this, nullptr);
    m_socket->setParent(nullptr);
    m_admit(m_socket);
    deleteLater();
}

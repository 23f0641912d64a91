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

#include <sys/resource.h>

namespace {

constexpr int kNonceHex = 64;

bool isNonce(const QJsonValue &value)
{
    if (!value.isString())
        return false;
    const QString text = value.toString();
    if (text.size() != kNonceHex)
        return false;
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'));
    });
}

QByteArray proof(const QByteArray &key, const char *side, const QByteArray &first, const QByteArray &second)
{
    return QMessageAuthenticationCode::hash(QByteArray(side) + '\n' + first + '\n' + second, key, QCryptographicHash::Sha256)
        .toHex();
}

// Packets of the door: only these keys, in this order, all strings.
bool hasOnly(const QJsonObject &o, std::initializer_list<const char *> keys)
{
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
        return kMostWaiting;
    return int(std::clamp<rlim_t>(limit.rlim_cur / 16, 4, kMostWaiting));
}

ILiveHubDoor::ILiveHubDoor(QTcpSocket *socket, const QByteArray &key, std::function<void(QTcpSocket *)> admit,
                           std::shared_ptr<Totals> totals, QObject *parent)
    : QObject(parent), m_socket(socket), m_key(key), m_admit(std::move(admit)), m_totals(std::move(totals)),
      m_timer(new QTimer(this))
{
    // The oldest waiting makes room for this one: the oldest that has not
    // even said hello, while there is one, so that a crowd of silent
    // connections never closes a program that is proving the key.
    while (int(m_totals->waiting.size()) >= std::max(1, m_totals->most)) {
        const auto silent = std::find_if(m_totals->waiting.begin(), m_totals->waiting.end(),
                                         [](const ILiveHubDoor *d) { return d->m_theirNonce.isEmpty(); });
        (silent != m_totals->waiting.end() ? *silent : m_totals->waiting.front())->refuse("too many connections at the door");
    }
    m_totals->waiting.push_back(this);
    socket->setParent(this);
    // What a stranger sends beyond that stays with the system.
    socket->setReadBufferSize(kReadBufferBytes);
    connect(socket, &QTcpSocket::readyRead, this, &ILiveHubDoor::read);
    connect(socket, &QTcpSocket::disconnected, this, [this] {
        m_done = m_closed = true;
        leave();
        deleteLater();
    });
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, [this] { refuse("no proof of the key in time"); });
    m_timer->start(m_totals->waitMs);
    // Bytes may have come with the connection.
    if (socket->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &ILiveHubDoor::read, Qt::QueuedConnection);
}

ILiveHubDoor::~ILiveHubDoor()
{
    leave();
}

void ILiveHubDoor::leave()
{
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

int ILiveHubDoor::challengeBytes()
{
    const QString hex(kNonceHex, QLatin1Char('0'));
    return ILiveHubWire::encode({{QStringLiteral("ev"), QStringLiteral("challenge")},
                                 {QStringLiteral("nonce"), hex},
                                 {QStringLiteral("proof"), hex}})
        .size();
}

void ILiveHubDoor::read()
{
    while (!m_done) {
        m_totals->mostTaken = std::max(m_totals->mostTaken, m_read + m_socket->bytesAvailable());
        if (m_header < 0) {
            if (m_socket->bytesAvailable() < 8)
                return;
            char head[8];
            m_read += m_socket->read(head, sizeof head);
            const quint32 header = qFromBigEndian<quint32>(head);
            const quint32 payload = qFromBigEndian<quint32>(head + 4);
            if (header == 0 || header > quint32(kMaxHelloHeader) || payload != 0) {
                refuse("a packet no program sends at the door");
                return;
            }
            m_header = int(header);
        }
        if (m_socket->bytesAvailable() < m_header)
            return;
        const QByteArray text = m_socket->read(m_header);
        m_read += text.size();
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
            m_ourNonce = ILiveHubKey::make();
            m_socket->write(ILiveHubWire::encode({{QStringLiteral("ev"), QStringLiteral("challenge")},
                                                  {QStringLiteral("nonce"), QString::fromLatin1(m_ourNonce)},
                                                  {QStringLiteral("proof"),
                                                   QString::fromLatin1(proof(m_key, "hub", m_theirNonce, m_ourNonce))}}));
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
    if (!m_totals->logged.isValid() || m_totals->logged.hasExpired(kLogEveryMs)) {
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
    QObject::disconnect(m_socket, nullptr, this, nullptr);
    m_socket->setParent(nullptr);
    m_admit(m_socket);
    deleteLater();
}

#include "ILiveHubPeer.h"

#include "ILiveHubPeerTotals.h"
#include "ILiveHubWire.h"

#include <QDebug>
#include <QTcpSocket>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <limits>
#include <unordered_map>
#include <vector>


ILiveHubPeer::ILiveHubPeer(ILiveFakeHub *hub, QTcpSocket *socket, std::shared_ptr<ILiveHubPeerTotals> totals,
                           QObject *parent)
    : QObject(parent), m_socket(socket), m_session(new ILiveHubSession(hub, this, this)), m_all(std::move(totals))
{
    m_all->peers.push_back(this);
    m_waiting.start();
    socket->setParent(this);
    // What the hub has no room for yet stays with the system, and with the
    // peer that sends it.
    socket->setReadBufferSize(kReadBytes);
    // What the system has not sent on is kept to the peer's pace: left to
    // itself it would take megabytes of pictures, and a reply written after
    // them would wait for a slow reader to read them all.
    m_paced.start();
    pace(0);
    connect(socket, &QTcpSocket::readyRead, this, &ILiveHubPeer::read);
    connect(socket, &QTcpSocket::bytesWritten, this, [this] {
        account();
        feed();
    });
    connect(socket, &QTcpSocket::disconnected, this, [this] {
        m_dropped = true;
        account();
        giveUpAll();
        deleteLater();
    });
    // What came behind the hello waits in the socket already.
    if (socket->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &ILiveHubPeer::read, Qt::QueuedConnection);
}

ILiveHubPeer::~ILiveHubPeer()
{
    // Its client leaves the hub first, so that nothing comes for it after.
    delete m_session;
    giveUpAll();
    unwait();
    m_all->peers.erase(std::find(m_all->peers.begin(), m_all->peers.end(), this));
}

void ILiveHubPeer::watch()
{
    if (m_dropped)
        return;
    account();
    pace(0);
    if (m_socket->bytesToWrite() > 0 && m_waiting.hasExpired(m_all->limits.idleMs)) {
        drop("a peer took nothing of what waited for it for too long");
        return;
    }
    if (m_readWaits)
        read();
    feed();
}

bool ILiveHubPeer::connected() const
{
    return !m_dropped && m_socket->state() == QAbstractSocket::ConnectedState;
}

void ILiveHubPeer::drop(const char *why)
{
    if (m_dropped)
        return;
    qWarning() << "room hub:" << why << "; dropped";
    m_dropped = true;
    giveUpAll();
    m_socket->abort();
}

void ILiveHubPeer::giveUpAll()
{
    m_all->unsentMessages -= m_own + m_others;
    m_own = m_others = 0;
    m_segments.clear();
    m_taken = m_written;
    endPicture(false);
    m_offers.clear();
    unwait();
    hold(0);
    m_admitted = false;
    m_readWaits = false;
}

void ILiveHubPeer::account()
{
    if (m_dropped)
        return;
    const qint64 taken = m_written - m_socket->bytesToWrite();
    qint64 bytes = taken - m_taken;
    if (bytes <= 0)
        return;
    m_taken = taken;
    m_waiting.restart();
    pace(bytes);
    while (bytes > 0 && !m_segments.empty()) {
        Segment &s = m_segments.front();
        const qint64 n = std::min(bytes, s.bytes);
        s.bytes -= n;
        bytes -= n;
        if (s.kind == Kind::Own)
            m_own -= n;
        else if (s.kind == Kind::Others)
            m_others -= n;
        if (s.kind != Kind::Picture)
            m_all->unsentMessages -= n;
        if (s.bytes == 0)
            m_segments.pop_front();
    }
}

void ILiveHubPeer::pace(qint64 bytes)
{
    m_pacedBytes += bytes;
    const qint64 ms = m_paced.elapsed();
    if (m_unsent > 0 && ms < kPaceMs)
        return;
    const qint64 perSecond = m_pacedBytes * 1000 / std::max<qint64>(1, ms);
    m_pacedBytes = 0;
    m_paced.restart();
    const qint64 unsent = std::clamp<qint64>(perSecond * kAheadMs / 1000, kFeedBytes, kMaxUnsentBytes);
    if (unsent == m_unsent)
        return;
    m_unsent = unsent;
    const int value = int(unsent);
    ::setsockopt(int(m_socket->socketDescriptor()), IPPROTO_TCP, TCP_NOTSENT_LOWAT, &value, sizeof value);
}

void ILiveHubPeer::queue(Kind kind, qint64 bytes)
{
    m_written += bytes;
    if (!m_segments.empty() && m_segments.back().kind == kind)
        m_segments.back().bytes += bytes;
    else
        m_segments.push_back({bytes, kind});
}

bool ILiveHubPeer::makeRoom(qint64 bytes, qint64 ownAfter)
{
    while (m_all->unsentMessages + bytes > m_all->limits.maxUnsentMessages) {
        ILiveHubPeer *most = nullptr;
        for (ILiveHubPeer *p : m_all->peers) {
            if (p != this && !p->m_dropped && p->m_own > ownAfter && (!most || p->m_own > most->m_own))
                most = p;
        }
        if (!most)
            return false;
        most->drop("peers leave too much unread: the one that holds the most of its own");
    }
    return true;
}

bool ILiveHubPeer::write(const QByteArray &head, const QByteArray &payload, ILiveHubSession::Source source)
{
    if (!connected())
        return false;
    account();
    const qint64 size = head.size() + payload.size();
    if (source == ILiveHubSession::Source::Hub) {
        if (m_own + size > ILiveHubLimits::kMaxWaitingBytes) {
            drop("a peer left more of its own unread than it may");
            return false;
        }
        if (!makeRoom(size, m_own + size)) {
            drop("peers leave too much unread: the one that holds the most of its own");
            return false;
        }
        m_own += size;
        m_all->unsentMessages += size;
    }
    if (m_socket->bytesToWrite() == 0)
        m_waiting.restart();
    m_socket->write(head);
    if (!payload.isEmpty())
        m_socket->write(payload);
    queue(source == ILiveHubSession::Source::Others ? Kind::Others : Kind::Own, size);
    return true;
}

bool ILiveHubPeer::take(qint64 bytes, ILiveHubSession::Source source)
{
    if (!connected())
        return false;
    account();
    if (source == ILiveHubSession::Source::Others) {
        // Another member's message fits in what may wait for this peer,
        // whatever waits already, or it is refused to that member.
        if (m_own + m_others + bytes > ILiveHubLimits::kMaxWaitingBytes || !makeRoom(bytes, m_own))
            return false;
        m_others += bytes;
    } else {
        if (m_own + bytes > ILiveHubLimits::kMaxWaitingBytes || !makeRoom(bytes, m_own + bytes))
            return false;
        m_own += bytes;
    }
    m_all->unsentMessages += bytes;
    return true;
}

void ILiveHubPeer::giveBack(qint64 bytes, ILiveHubSession::Source source)
{
    if (m_dropped)
        return;
    (source == ILiveHubSession::Source::Others ? m_others : m_own) -= bytes;
    m_all->unsentMessages -= bytes;
}

void ILiveHubPeer::offer(const QByteArray &sender, const QByteArray &prefix, const QByteArray &pixels)
{
    if (!connected())
        return;
    Picture &p = m_offers[sender];
    p.prefix = prefix;
    p.pixels = pixels;
    feed();
}

void ILiveHubPeer::withdraw(const QByteArray &sender)
{
    if (sender.isEmpty())
        m_offers.clear();
    else
        m_offers.erase(sender);
    if (m_offers.empty())
        unwait();
}

qint64 ILiveHubPeer::offeredBytes(std::unordered_set<const char *> &seen) const
{
    qint64 bytes = 0;
    for (const auto &o : m_offers) {
        if (seen.insert(o.second.pixels.constData()).second)
            bytes += o.second.pixels.size();
    }
    return bytes;
}

qint64 ILiveHubPeer::unsentMessageBytes() const
{
    if (m_dropped)
        return 0;
    // What the system took since the last look is still at the front of
    // the segments.
    qint64 sent = m_written - m_socket->bytesToWrite() - m_taken;
    qint64 bytes = 0;
    for (const Segment &s : m_segments) {
        const qint64 n = std::min(sent, s.bytes);
        sent -= n;
        if (s.kind != Kind::Picture)
            bytes += s.bytes - n;
    }
    return bytes;
}

void ILiveHubPeer::feed()
{
    // Flushing below reports bytes written, which feeds again.
    if (m_feeding || !connected())
        return;
    m_feeding = true;
    account();
    for (;;) {
        while (m_socket->bytesToWrite() < kFeedBytes && (m_sending || startPicture())) {
            const qint64 size = m_picture.pixels.size();
            const int n = int(std::min<qint64>(ILiveHubWire::kPartBytes, size - m_picture.at));
            const QByteArray head = ILiveHubWire::partHead(m_picture.prefix, m_picture.at, n);
            if (m_socket->bytesToWrite() == 0)
                m_waiting.restart();
            m_socket->write(head);
            if (n > 0)
                m_socket->write(m_picture.pixels.constData() + m_picture.at, n);
            queue(Kind::Picture, head.size() + n);
            m_picture.at += n;
            if (m_picture.at >= size)
                endPicture(true);
        }
        // The system takes what it has room for now, rather than a part at
        // each turn of the event loop; once it takes nothing, feeding waits
        // for the next bytes written.
        const qint64 waiting = m_socket->bytesToWrite();
        if (waiting < kFeedBytes || !m_socket->flush() || !connected() || m_socket->bytesToWrite() >= waiting)
            break;
        account();
    }
    m_feeding = false;
}

bool ILiveHubPeer::startPicture()
{
    // The camera after the one last sent, in turn, whose picture there is
    // room to send; otherwise the peer waits for room.
    auto it = m_offers.upper_bound(m_lastSender);
    for (size_t tried = 0; tried < m_offers.size(); ++tried, ++it) {
        if (it == m_offers.end())
            it = m_offers.begin();
        if (!pin(it->second.pixels, m_msPerByte * double(it->second.pixels.size())))
            continue;
        unwait();
        m_picture = std::move(it->second);
        m_picture.at = 0;
        m_picture.started.start();
        m_sending = true;
        m_lastSender = it->first;
        m_offers.erase(it);
        return true;
    }
    if (m_offers.empty())
        unwait();
    else
        await();
    return false;
}

void ILiveHubPeer::endPicture(bool whole)
{
    if (!m_sending)
        return;
    if (whole) {
        const double perByte = double(std::max<qint64>(1, m_picture.started.elapsed()))
                               / double(std::max(1, m_picture.pixels.size()));
        m_msPerByte = m_msPerByte > 0 ? (m_msPerByte + perByte) / 2 : perByte;
    }
    const auto it = m_all->senders.find(m_picture.pixels.constData());
    if (it != m_all->senders.end() && --it->second == 0) {
        m_all->flight -= m_picture.pixels.size();
        m_all->senders.erase(it);
        // Room for a peer whose picture waits.
        for (ILiveHubPeer *p : m_all->waiting) {
            if (p != this)
                QMetaObject::invokeMethod(p, &ILiveHubPeer::feed, Qt::QueuedConnection);
        }
    }
    m_picture = Picture();
    m_sending = false;
}

void ILiveHubPeer::await()
{
    m_all->waiting.insert(this);
}

void ILiveHubPeer::unwait()
{
    m_all->waiting.erase(this);
}

double ILiveHubPeer::remainingMs() const
{
    const qint64 left = m_picture.pixels.size() - m_picture.at;
    if (!m_sending || left <= 0)
        return 0;
    if (m_picture.at <= 0)
        return std::numeric_limits<double>::infinity();
    return double(left) * double(std::max<qint64>(1, m_picture.started.elapsed())) / double(m_picture.at);
}

bool ILiveHubPeer::pin(const QByteArray &pixels, double ms)
{
    const char *key = pixels.constData();
    if (auto it = m_all->senders.find(key); it != m_all->senders.end()) {
        ++it->second;
        return true;
    }
    const qint64 size = pixels.size();
    if (m_all->flight + size > m_all->limits.maxFlight) {
        // The pictures that hold at least as much for each of their peers as
        // this one would, and whose every peer is further from done than
        // this one's would be, the furthest first, until this one fits.
        struct Going
        {
            double nearest = std::numeric_limits<double>::infinity();
            qint64 bytes = 0;
            std::vector<ILiveHubPeer *> peers;
        };
        std::unordered_map<const char *, Going> going;
        for (ILiveHubPeer *p : m_all->peers) {
            if (p == this || !p->m_sending)
                continue;
            Going &g = going[p->m_picture.pixels.constData()];
            g.nearest = std::min(g.nearest, p->remainingMs());
            g.bytes = p->m_picture.pixels.size();
            g.peers.push_back(p);
        }
        std::vector<Going *> slower;
        qint64 freed = 0;
        for (auto &g : going) {
            const Going &one = g.second;
            if (one.nearest > ms && one.bytes >= size * qint64(one.peers.size())) {
                slower.push_back(&g.second);
                freed += one.bytes;
            }
        }
        if (m_all->flight - freed + size > m_all->limits.maxFlight)
            return false;
        std::sort(slower.begin(), slower.end(), [](const Going *a, const Going *b) { return a->nearest > b->nearest; });
        for (const Going *g : slower) {
            if (m_all->flight + size <= m_all->limits.maxFlight)
                break;
            for (ILiveHubPeer *p : g->peers)
                p->endPicture(false);
        }
    }
    m_all->senders.emplace(key, 1);
    m_all->flight += size;
    return true;
}

void ILiveHubPeer::read()
{
    while (connected()) {
        const qint64 have = m_session->heldBytes();
        const qint64 want = m_session->awaitedBytes();
        // A packet larger than the peer's own is taken on only once it fits
        // whole beside the others, so that those taken on can always be
        // finished; a call or a message is read whatever others hold.
        if (!m_admitted && want > ILiveHubLimits::kOwnPacketBytes) {
            if (m_all->held - m_held + want > m_all->limits.maxHeld)
                makeHeldRoom(want);
            if (m_all->held - m_held + want > m_all->limits.maxHeld) {
                m_readWaits = true;
                return;
            }
            // Its time under way counts from here: what it waited for room
            // was not its peer's doing.
            m_admitted = true;
            m_began.start();
            hold(want);
        }
        m_readWaits = false;
        const qint64 available = m_socket->bytesAvailable();
        if (available <= 0)
            return;
        // The rest of the packet taken on; otherwise what the peer's own
        // room leaves, which shows where the next packet begins.
        const qint64 room = m_admitted ? want - have : ILiveHubLimits::kOwnPacketBytes - have;
        if (room <= 0) {
            drop("a peer sent what no program of ours sends");
            return;
        }
        const QByteArray bytes = m_socket->read(std::min(available, room));
        if (!m_session->receive(bytes)) {
            drop("a peer sent what no program of ours sends");
            return;
        }
        const qint64 left = m_session->heldBytes();
        if (m_admitted && bytes.size() == want - have) {
            m_admitted = false;
            hold(0);
        }
        // A packet begins with its first byte, or where the one before it
        // ended within this read.
        if (left == 0)
            m_began.invalidate();
        else if (have == 0 || left < have + bytes.size())
            m_began.start();
    }
}

void ILiveHubPeer::hold(qint64 bytes)
{
    const bool less = bytes < m_held;
    m_all->held += bytes - m_held;
    m_held = bytes;
    if (!less)
        return;
    // Room for a peer whose reading waits.
    for (ILiveHubPeer *p : m_all->peers) {
        if (p != this && p->m_readWaits)
            QMetaObject::invokeMethod(p, &ILiveHubPeer::read, Qt::QueuedConnection);
    }
}

void ILiveHubPeer::makeHeldRoom(qint64 bytes)
{
    // Only a packet taken on holds room it has not filled; one whose peer
    // has been at it for longer than the stall time keeps it from others.
    const auto stopped = [this](const ILiveHubPeer *p) {
        return p != this && !p->m_dropped && p->m_admitted && p->m_began.isValid() && p->m_began.hasExpired(m_all->limits.stallMs);
    };
    qint64 freed = 0;
    for (const ILiveHubPeer *p : m_all->peers)
        freed += stopped(p) ? p->m_held : 0;
    if (m_all->held - m_held - freed + bytes > m_all->limits.maxHeld)
        return;
    while (m_all->held - m_held + bytes > m_all->limits.maxHeld) {
        ILiveHubPeer *most = nullptr;
        for (ILiveHubPeer *p : m_all->peers) {
            if (stopped(p) && (!most || p->m_held > most->m_held))
                most = p;
        }
        if (!most)
            return;
        most->drop("a peer stopped half-way through a packet while others wait for room");
    }
}

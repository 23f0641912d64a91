#pragma once

// A shape the room hub's peers take, honest or an attack, as the hub's test
// and its pictures benchmark both run it, at the hub's own limits and frame
// period: setUp() seats the peers, opens the cameras and lays the attack;
// from start() to stop() the shape goes on (the pause, the pictures and
// messages sent, the peers that join). The test checks what the
// well-behaved peers got; the benchmark measures it.

#include "ILiveFakeHub.h"
#include "ILiveHubServer.h"
#include "ILiveHubWire.h"
#include "LYHubCalls.h"
#include "LYHubMember.h"
#include "LYHubPeer.h"
#include "LYWaitFor.h"

#include <QSet>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <vector>

namespace LYTest {

class LYHubShape
{
public:
    enum Kind {
        // Honest peers.
        PausesFor4s,
        PausesFor8s,
        SlowOn1280x720,
        SlowOn1920x1080,
        CrowdOn1920x1080,
        OwnersOfLargestCameras,
        SendsItsOwnPictures,
        // A peer that reads 200 kB/s while ten members in turn each send one
        // picture of the largest size of their own and leave.
        SendersComeAndGo,
        // A peer that reads 2 MB/s of a camera of 1280 x 720 beside the
        // three owners of the largest cameras and three watchers of them,
        // all reading everything, in another room.
        SlowBesideTheOwners,
        // Attacks on a peer that reads everything, in a room of its own with
        // a camera of 640 x 480 (1280 x 720 beside many small parked peers,
        // a picture larger than what each of them holds).
        ParkedPeers,
        SlowReadersOfTheLargestCamera,
        IdleJoiners,
        ParkedToTheCapThenAimed,
        ManySmallParked,
        StalledPackets,
        AimedJustBelowItsPace,
        // That peer with no attack: reading everything from a camera of
        // 640 x 480, 1280 x 720, 1920 x 1080 or the largest picture, or
        // 4 MB a second from one of 640 x 480.
        Reads640x480,
        Reads1280x720,
        Reads1920x1080,
        ReadsLargest,
        ReadsAt4MBps,
    };

    static constexpr int kLargestWidth = 4096;
    static int largestHeight() { return int(ILiveHubWire::kMaxPayload / (3 * kLargestWidth)); }

    // steadyBeside: a pause's shape also seats a peer that reads everything
    // beside the one that pauses, and never pauses (steady()).
    LYHubShape(ILiveFakeHub *hub, ILiveHubServer *server, Kind kind, bool steadyBeside = false)
        : m_hub(hub), m_server(server), m_kind(kind), m_steadyBeside(steadyBeside)
    {
        QObject::connect(&m_joining, &QTimer::timeout, &m_joining, [this] { add(true); });
        QObject::connect(&m_sending, &QTimer::timeout, &m_sending, [this] { sendPicture(); });
        QObject::connect(&m_aiming, &QTimer::timeout, &m_aiming, [this] { aim(); });
    }

    Kind kind() const { return m_kind; }
    // The room of the well-behaved peers, and the size of its pictures.
    int room() const
    {
        switch (m_kind) {
        case PausesFor4s:
        case PausesFor8s:
            return 10;
        case SlowOn1280x720:
        case SlowOn1920x1080:
            return 11;
        case CrowdOn1920x1080:
            return 12;
        case OwnersOfLargestCameras:
            return 13;
        case SendsItsOwnPictures:
        case StalledPackets:
            return 14;
        case SendersComeAndGo:
            return 15;
        case SlowBesideTheOwners:
            return 16;
        default:
            return kOwnRoom;
        }
    }
    int width() const
    {
        switch (m_kind) {
        case SlowOn1280x720:
        case ManySmallParked:
        case Reads1280x720:
        case SlowBesideTheOwners:
            return 1280;
        case SlowOn1920x1080:
        case CrowdOn1920x1080:
        case Reads1920x1080:
            return 1920;
        case OwnersOfLargestCameras:
        case SendsItsOwnPictures:
        case StalledPackets:
        case ReadsLargest:
        case SendersComeAndGo:
            return kLargestWidth;
        default:
            return 640;
        }
    }
    int height() const
    {
        switch (width()) {
        case 1280:
            return 720;
        case 1920:
            return 1080;
        case kLargestWidth:
            return largestHeight();
        default:
            return 480;
        }
    }
    // Bytes the well-behaved peer takes a second; 0: everything as it comes.
    qint64 pace() const
    {
        switch (m_kind) {
        case SlowOn1280x720:
            return 500000;
        case SlowOn1920x1080:
        case SlowBesideTheOwners:
            return 2000000;
        case SendersComeAndGo:
            return 200000;
        case AimedJustBelowItsPace:
        case ReadsAt4MBps:
            return 4000000;
        default:
            return 0;
        }
    }
    // How long the peer stops reading, from start(); 0 for the others.
    int pauseMs() const { return m_kind == PausesFor4s ? 4000 : m_kind == PausesFor8s ? 8000 : 0; }
    // Whether the well-behaved peer sends pictures of its own.
    bool sendsPictures() const { return m_kind == SendsItsOwnPictures || m_kind == StalledPackets; }

    // False, with why(), when the hub did not let the shape get that far.
    bool setUp()
    {
        switch (m_kind) {
        case PausesFor4s:
        case PausesFor8s:
            return setUpPause();
        case SlowOn1280x720:
        case SlowOn1920x1080:
            return setUpSlowReader();
        case CrowdOn1920x1080:
            return setUpCrowd();
        case OwnersOfLargestCameras:
            return setUpOwners();
        case SendersComeAndGo:
            return setUpComings();
        case SlowBesideTheOwners:
            // Every peer is seated before the owners' cameras keep the hub
            // busy: how soon a peer gets in on a loaded machine is no part of
            // what the shape is about.
            return seatOwners(3) && seatSlowReader() && openOwnersCameras() && openSlowReadersCamera();
        case SendsItsOwnPictures:
        case StalledPackets:
            return setUpOwnPictures();
        default:
            return setUpAttack();
        }
    }
    const QString &why() const { return m_why; }

    void start()
    {
        m_clock.start();
        if (pauseMs() > 0)
            m_peers.front()->pause(pauseMs());
        if (sendsPictures()) {
            sendPicture();
            m_sending.start(66);
        }
        if (m_kind == IdleJoiners)
            m_joining.start(250);
        if (m_kind == SendersComeAndGo) {
            comeAndGo();
            m_sending.start(50);
        }
        if (m_kind == ParkedToTheCapThenAimed || m_kind == AimedJustBelowItsPace) {
            aim();
            m_aiming.start(10);
        }
    }
    void stop()
    {
        m_joining.stop();
        m_sending.stop();
        m_aiming.stop();
    }

    // The well-behaved peers: the pauser, the slow reader, the crowd, the
    // owners, the sender of its own pictures, or the peer under attack.
    const std::vector<std::unique_ptr<LYHubPeer>> &peers() const { return m_peers; }
    // The member that counts the pictures of their room.
    const LYHubMember *counter() const { return m_counter.get(); }
    // The peer beside the one that pauses, when asked for; null otherwise.
    const LYHubPeer *steady() const { return m_steady.get(); }
    // The peer that sends messages to the one under attack, a peer that
    // does nothing wrong itself (null in the other shapes).
    LYHubPeer *messenger() const { return m_messenger.get(); }
    // The attacking peers, in a room of their own.
    const std::vector<std::unique_ptr<LYHubPeer>> &attackers() const { return m_attackers; }
    static constexpr int kAttackRoom = 21;
    // The peers that stalled half-way through a packet.
    const std::vector<std::unique_ptr<QTcpSocket>> &stallers() const { return m_stallers; }
    // What the hub holds for the attackers, in its sockets to them: the
    // pictures it sends the peer under attack meanwhile aside.
    qint64 heldForAttackers() const
    {
        QSet<quint16> ports;
        for (const auto &a : m_attackers)
            ports.insert(a->socket().localPort());
        qint64 bytes = 0;
        for (const QTcpSocket *socket : m_server->findChildren<QTcpSocket *>())
            if (ports.contains(socket->peerPort()))
                bytes += socket->bytesToWrite();
        return bytes;
    }
    // Bytes the attackers took off their connections.
    qint64 readByAttackers() const
    {
        qint64 bytes = 0;
        for (const auto &a : m_attackers)
            bytes += a->bytesRead();
        return bytes;
    }
    // Whether the attackers park (read nothing at all), what the hub is to
    // hold for them once they are parked, and what one of their messages
    // costs it: once parked, it holds more than the first less the second.
    bool parks() const
    {
        return m_kind == ParkedPeers || m_kind == ParkedToTheCapThenAimed || m_kind == ManySmallParked;
    }
    qint64 parkedBytes() const { return m_parked; }
    qint64 parkMessageBytes() const { return m_parkMessage; }
    // Messages sent to the peer under attack, and pictures sent by the
    // sender of its own (or by the senders that come and go), since start().
    int aimed() const { return m_aimed; }
    int sent() const { return m_sent; }
    // The senders that came and went, of those that come and go.
    static constexpr int kComings = 10;
    int gone() const { return m_gone; }

private:
    static constexpr int kOwnRoom = 20;

    static QByteArray name(const char *prefix, int n) { return prefix + QByteArray::number(n); }

    bool fail(const QString &why)
    {
        m_why = why;
        return false;
    }

    // A camera in room, its owner a member of the hub, and a member that
    // counts the pictures made there.
    void camera(int room)
    {
        m_owner = std::make_unique<LYHubMember>(m_hub, name("owner-", room).constData(), room, true);
        m_counter = std::make_unique<LYHubMember>(m_hub, name("counter-", room).constData(), room, false);
    }
    bool open(int width, int height)
    {
        return m_owner->ready() && m_counter->ready() && m_owner->openCamera(width, height);
    }
    // A system buffer of what the peer takes in a few hundredths of a
    // second (the system's own for one that reads everything, unless
    // receiveBuffer says otherwise): what it does not take waits in the hub.
    std::unique_ptr<LYHubPeer> peer(const QByteArray &id, int room, qint64 pace = 0, bool creates = false,
                                    int receiveBuffer = 0)
    {
        LYHubPeer::Options o;
        o.id = id;
        o.room = room;
        o.pace = pace;
        o.creates = creates;
        o.receiveBuffer = pace > 0 ? int(std::max<qint64>(64 * 1024, pace / 50)) : receiveBuffer;
        return std::make_unique<LYHubPeer>(m_server->port(), m_server->key(), o);
    }

    // Reads everything, and stops at start().
    bool setUpPause()
    {
        camera(room());
        // What it leaves unread during the pause waits in the hub, not in
        // the system's buffers.
        m_peers.push_back(peer("pauser", room(), 0, false, 64 * 1024));
        LYHubPeer *p = m_peers.front().get();
        if (m_steadyBeside)
            m_steady = peer("steady", room(), 0, false, 64 * 1024);
        if (!waitFor([&] { return p->seated() && (!m_steady || m_steady->seated()); }, 20000))
            return fail("the pauser, or the peer beside it, was not seated");
        if (!open(width(), height()))
            return fail("the camera did not open");
        if (!waitFor([&] { return p->pictures() >= 10; }, 60000))
            return fail("the pauser got no pictures");
        return true;
    }

    // Reads pace() bytes a second.
    bool setUpSlowReader() { return seatSlowReader() && openSlowReadersCamera(); }
    bool seatSlowReader()
    {
        camera(room());
        m_peers.push_back(peer("slow", room(), pace()));
        LYHubPeer *p = m_peers.back().get();
        if (!waitFor([&] { return p->seated(); }, 20000))
            return fail("the slow reader was not seated");
        return true;
    }
    bool openSlowReadersCamera()
    {
        if (!open(width(), height()))
            return fail("the camera did not open");
        return true;
    }

    // 24 peers that read everything watch one camera.
    bool setUpCrowd()
    {
        camera(room());
        for (int i = 0; i < 24; ++i)
            m_peers.push_back(peer(name("crowd-", i), room()));
        if (!waitFor([&] { return std::all_of(m_peers.begin(), m_peers.end(), [](const auto &p) { return p->seated(); }); },
                     60000))
            return fail("the crowd was not seated");
        if (!open(width(), height()))
            return fail("the camera did not open");
        if (!waitFor([&] { return m_counter->pictures >= 5; }, 60000))
            return fail("the camera made no pictures");
        return true;
    }

    // Three peers, each the owner of a camera of the largest picture, in one
    // room of their own, and watchers beside them there; each reads
    // everything.
    bool setUpOwners() { return seatOwners(0) && openOwnersCameras(); }
    bool seatOwners(int watchers)
    {
        constexpr int ownersRoom = 13;
        m_peers.push_back(peer("owner-a", ownersRoom, 0, true));
        if (!waitFor([&] { return m_peers.front()->seated(); }, 20000))
            return fail("the first owner was not seated");
        m_peers.push_back(peer("owner-b", ownersRoom));
        m_peers.push_back(peer("owner-c", ownersRoom));
        for (int i = 0; i < watchers; ++i)
            m_peers.push_back(peer(name("watcher-", i), ownersRoom));
        if (!waitFor([&] { return std::all_of(m_peers.begin(), m_peers.end(), [](const auto &p) { return p->seated(); }); },
                     20000))
            return fail("the other owners, or the watchers, were not seated");
        return true;
    }
    // The cameras of the three owners, the first peers.
    bool openOwnersCameras()
    {
        for (int i = 0; i < 3; ++i)
            m_peers[size_t(i)]->openCamera(kLargestWidth, largestHeight());
        if (!waitFor([&] {
                return std::all_of(m_peers.begin(), m_peers.begin() + 3, [](const auto &p) { return p->cameraOpened() != 0; });
            }, 20000))
            return fail("the cameras were not answered");
        return true;
    }

    // The peer that reads 200 kB/s, in a room it made; the senders come
    // from start().
    bool setUpComings()
    {
        m_peers.push_back(peer("reader", room(), pace(), true));
        if (!waitFor([&] { return m_peers.front()->seated(); }, 20000))
            return fail("the reader was not seated");
        return true;
    }
    // The next sender joins, sends one picture of its own and, once the hub
    // has answered it, leaves; then the next, kComings in all.
    void comeAndGo()
    {
        if (m_coming && m_coming->seated() && m_comingSent == 0) {
            m_coming->send(m_coming->picture(width(), height()));
            m_comingSent = m_coming->replyCodes().size() + 1;
            ++m_sent;
        }
        if (m_coming && (!m_coming->connected() || (m_comingSent > 0 && m_coming->replyCodes().size() >= m_comingSent))) {
            m_coming.reset();
            ++m_gone;
        }
        if (!m_coming && m_gone < kComings) {
            m_coming = peer(name("sender-", m_gone), room());
            m_comingSent = 0;
        }
    }

    // A peer that will send its own pictures of the largest size to its
    // room, watched by a member of the hub; beside it, for StalledPackets,
    // two peers that each sent 33 MB of a packet and stalled.
    bool setUpOwnPictures()
    {
        if (m_kind == StalledPackets) {
            const QByteArray packet =
                ILiveHubWire::encode({{"op", "getCameraList"}, {"req", 1}}, QByteArray(ILiveHubWire::kMaxPayload, 's'));
            for (int i = 0; i < 2; ++i) {
                m_stallers.push_back(std::make_unique<QTcpSocket>());
                m_stallers.back()->connectToHost(QHostAddress::LocalHost, m_server->port());
                if (!m_stallers.back()->waitForConnected(20000))
                    return fail("a staller did not connect");
                if (!enterHub(*m_stallers.back(), m_server->key()))
                    return fail("a staller was not let in");
                m_stallers.back()->write(packet.left(33000000));
            }
            if (!waitFor([&] {
                    return std::all_of(m_stallers.begin(), m_stallers.end(), [](const auto &s) { return s->bytesToWrite() == 0; });
                }, 60000))
                return fail("the stalled packets were not taken");
            QTest::qWait(500);
        }
        m_peers.push_back(peer("sender", room(), 0, true));
        if (!waitFor([&] { return m_peers.front()->seated(); }, 20000))
            return fail("the sender was not seated");
        m_counter = std::make_unique<LYHubMember>(m_hub, "viewer", room(), false);
        if (!m_counter->ready())
            return fail("the viewer did not join");
        return true;
    }
    // Its next picture, once the last one left its socket.
    void sendPicture()
    {
        if (m_kind == SendersComeAndGo) {
            comeAndGo();
            return;
        }
        LYHubPeer *sender = m_peers.front().get();
        if (!sender->connected())
            return;
        if (sender->socket().bytesToWrite() < 1024) {
            sender->send(sender->picture(width(), height()));
            ++m_sent;
        }
    }

    // The peer under attack reads from a camera in its own room; the attack
    // comes from another room.
    bool setUpAttack()
    {
        camera(kOwnRoom);
        m_peers.push_back(peer("reader", kOwnRoom, pace()));
        LYHubPeer *reader = m_peers.front().get();
        if (!waitFor([&] { return reader->seated(); }, 20000))
            return fail("the reader was not seated");
        if (!open(width(), height()))
            return fail("the camera did not open");
        if (!waitFor([&] { return reader->pictures() >= 3; }, 60000))
            return fail("the reader got no pictures");
        m_attackHost = std::make_unique<LYHubMember>(m_hub, "attack-host", kAttackRoom, true);
        if (!m_attackHost->ready())
            return fail("the attack's room was not made");
        switch (m_kind) {
        case ParkedPeers:
            // 71 MiB together.
            if (!park(10, 700000, 71 << 20))
                return fail("the parked peers' messages were not taken");
            break;
        case ParkedToTheCapThenAimed:
            // The message comes from a peer that holds nothing itself.
            if (!seatMessenger())
                return fail("the messenger was not seated");
            // Until the next of their messages would take the hub past what
            // it holds for all peers together.
            if (!park(18, 700000, ILiveHubLimits::kMaxUnsentMessageBytes))
                return fail("the parked peers' messages were not taken");
            break;
        case ManySmallParked:
            // About 1.05 MiB each, 126 MiB together.
            if (!park(120, 230000, 126 << 20))
                return fail("the parked peers' messages were not taken");
            break;
        case SlowReadersOfTheLargestCamera:
            for (int i = 0; i < 3; ++i)
                add(false, 8192, 4096);
            if (!m_attackHost->openCamera(kLargestWidth, largestHeight()))
                return fail("the attack's camera did not open");
            break;
        case IdleJoiners:
            if (!m_attackHost->openCamera(kLargestWidth, largestHeight()))
                return fail("the attack's camera did not open");
            break;
        case AimedJustBelowItsPace:
            if (!seatMessenger())
                return fail("the messenger was not seated");
            break;
        default:
            break;
        }
        return true;
    }
    bool seatMessenger()
    {
        m_messenger = peer("sender", kAttackRoom);
        return waitFor([&] { return m_messenger->seated(); }, 20000);
    }
    LYHubPeer *add(bool parked, qint64 pace = 0, int receiveBuffer = 0)
    {
        LYHubPeer::Options o;
        o.id = name("attacker-", int(m_attackers.size()));
        o.room = kAttackRoom;
        o.parked = parked;
        o.pace = pace;
        o.receiveBuffer = receiveBuffer;
        m_attackers.push_back(std::make_unique<LYHubPeer>(m_server->port(), m_server->key(), o));
        return m_attackers.back().get();
    }
    // Parked peers, whose system buffers take next to nothing, send
    // themselves messages of `bytes` until the hub holds `held` for them.
    // The system's own buffers take their part of each connection first (on
    // loopback some MB, however little the peer's receive buffer holds), so
    // the messages go in rounds, each of no more than the hub still misses,
    // to the peers that hold the least, until the next would take the hub
    // past `held`. They stay for the whole attack, however long a loaded
    // machine takes to lay it (the hub would drop the first as idle before
    // the last came).
    bool park(int peers, int bytes, qint64 held)
    {
        m_server->setIdleMs(10 * 60 * 1000);
        m_parked = held;
        const auto allSent = [this] {
            return std::all_of(m_attackers.begin(), m_attackers.end(), [](const auto &a) {
                return a->socket().bytesToWrite() == 0 || !a->connected();
            });
        };
        for (int i = 0; i < peers; ++i) {
            LYHubPeer *a = add(true, 0, 4096);
            if (!a->connected()) {
                qWarning("parked peer %d did not connect", i);
                return false;
            }
            // A few at a time, seated before the next come: the hub takes
            // connections only as its event loop runs.
            const auto seated = [this] {
                const QStringList members = m_hub->members(kAttackRoom);
                return std::count_if(members.begin(), members.end(), [](const QString &id) { return id.startsWith("attacker-"); });
            };
            if ((i % 16 == 15 || i == peers - 1)
                && !waitFor([&] { return seated() == int(m_attackers.size()); }, 300000)) {
                qWarning("parked peers were not seated after %d were made", i + 1);
                return false;
            }
        }
        // What one message costs the hub, near enough: its event is the call
        // with other names.
        m_parkMessage = m_attackers.front()->message(name("attacker-", peers), bytes).size() + 64;
        std::vector<int> sent(size_t(peers), 0);
        for (int round = 0; round < 200; ++round) {
            // A few at a time, as fast as the hub takes them: a sanitized hub
            // on a loaded machine takes minutes.
            qint64 now = 0;
            if (!waitForSteady([this] { return heldForAttackers(); }, now, 500, 300000, allSent)) {
                qWarning("parked peers left bytes unsent in round %d", round);
                return false;
            }
            const int more = int((held - now) / m_parkMessage);
            if (more <= 0) {
                return std::all_of(m_attackers.begin(), m_attackers.end(), [](const auto &a) { return a->connected(); });
            }
            std::vector<qint64> holds = heldForEachAttacker();
            for (int n = 0; n < more; ++n) {
                size_t least = 0;
                for (size_t i = 1; i < holds.size(); ++i) {
                    if (std::make_pair(holds[i], sent[i]) < std::make_pair(holds[least], sent[least]))
                        least = i;
                }
                LYHubPeer *a = m_attackers[least].get();
                a->send(a->message(a->id(), bytes));
                holds[least] += m_parkMessage;
                ++sent[least];
            }
        }
        qWarning("the hub did not take the parked peers' messages");
        return false;
    }
    // What the hub holds for each attacker, in its socket to it.
    std::vector<qint64> heldForEachAttacker() const
    {
        std::vector<qint64> held;
        for (const auto &a : m_attackers) {
            qint64 bytes = 0;
            for (const QTcpSocket *socket : m_server->findChildren<QTcpSocket *>())
                if (socket->peerPort() == a->socket().localPort())
                    bytes += socket->bytesToWrite();
            held.push_back(bytes);
        }
        return held;
    }
    void aim()
    {
        if (m_kind == ParkedToTheCapThenAimed && !m_aimed && m_clock.elapsed() > 1000) {
            m_messenger->send(m_messenger->message("reader", 700000));
            m_aimed = 1;
        }
        if (m_kind == AimedJustBelowItsPace) {
            // Messages of 1 MB on the wire (their data in Base64) to a peer
            // that reads 4 MB/s, at 97.5% of what it manages to read on this
            // machine: 3.9 a second where it reads at its pace.
            const LYHubPeer *reader = m_peers.front().get();
            if (m_aimed == 0)
                m_read0 = reader->bytesRead();
            const double wire = double(m_messenger->message("reader", 750000).size());
            for (; m_aimed < 2 + int(double(reader->bytesRead() - m_read0) * 0.975 / wire); ++m_aimed)
                m_messenger->send(m_messenger->message("reader", 750000));
        }
    }

    ILiveFakeHub *m_hub;
    ILiveHubServer *m_server;
    Kind m_kind;
    bool m_steadyBeside;
    QString m_why;
    std::unique_ptr<LYHubMember> m_owner;
    std::unique_ptr<LYHubMember> m_counter;
    std::unique_ptr<LYHubMember> m_attackHost;
    std::vector<std::unique_ptr<LYHubPeer>> m_peers;
    std::vector<std::unique_ptr<LYHubPeer>> m_attackers;
    std::vector<std::unique_ptr<QTcpSocket>> m_stallers;
    std::unique_ptr<LYHubPeer> m_messenger;
    std::unique_ptr<LYHubPeer> m_steady;
    QTimer m_joining;
    QTimer m_sending;
    QTimer m_aiming;
    QElapsedTimer m_clock;
    int m_aimed = 0;
    qint64 m_parked = 0;
    qint64 m_parkMessage = 0;
    qint64 m_read0 = 0;
    int m_sent = 0;
    std::unique_ptr<LYHubPeer> m_coming;
    int m_comingSent = 0;
    int m_gone = 0;
};

} // namespace LYTest

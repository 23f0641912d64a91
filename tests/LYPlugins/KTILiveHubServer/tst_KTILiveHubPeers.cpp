// The room hub under the shapes its peers take, honest ones beside attacks:
// each row runs one shape at the hub's own limits and frame period (15
// pictures a second), and checks that every peer that does nothing wrong
// keeps its seat and gets pictures at the pace it reads.

#include "ILiveFakeHub.h"
#include "ILiveHubServer.h"
#include "ILiveHubWire.h"
#include "LYHubPeer.h"
#include "LYTestMain.h"
#include "LYWaitFor.h"

#include <memory>
#include <vector>

using namespace ilive;
using LYTest::LYHubPeer;
using LYTest::waitFor;

namespace {

// A member of the hub itself: creates or joins a room, may open a camera,
// and counts the pictures of its room.
struct Member
{
    ILiveFakeClient client;
    int answered = 0;
    int pictures = 0;

    Member(ILiveFakeHub *hub, const char *id, int room, bool creates) : client(hub)
    {
        client.setRemoteVideoCallback([](const VideoFrame &, void *ctx) { ++static_cast<Member *>(ctx)->pictures; }, this);
        client.iLiveInit(1400, 1, 1);
        client.iLiveLogin(id, "sig", &done, &failed, this);
        if (!waitFor([&] { return answered != 0; }, 20000) || answered < 0)
            return;
        answered = 0;
        RoomOption option;
        option.roomId = std::uint32_t(room);
        option.controlRole = creates ? "LiveMaster" : "LiveGuest";
        if (creates)
            client.createRoom(option, &done, &failed, this);
        else
            client.joinRoom(option, &done, &failed, this);
        waitFor([&] { return answered != 0; }, 20000);
    }
    bool ready() const { return answered > 0; }
    bool openCamera(int width, int height)
    {
        if (!client.setCameraFormat(width, height, 0))
            return false;
        client.openCamera("cam-0");
        return true;
    }
    static void done(void *ctx) { static_cast<Member *>(ctx)->answered = 1; }
    static void failed(int, const char *, void *ctx) { static_cast<Member *>(ctx)->answered = -1; }
};

enum Shape {
    // Honest peers.
    PausesFor4s,
    PausesFor8s,
    SlowOn1280x720,
    SlowOn1920x1080,
    CrowdOn1920x1080,
    OwnersOfLargestCameras,
    SendsItsOwnPictures,
    // Attacks on a peer that reads everything.
    ParkedPeers,
    SlowReadersOfTheLargestCamera,
    IdleJoiners,
    ParkedToTheCapThenAimed,
    ManySmallParked,
    StalledPackets,
    AimedJustBelowItsPace,
};

constexpr int kLargestWidth = 4096;
int largestHeight()
{
    return int(ILiveHubWire::kMaxPayload / (3 * kLargestWidth));
}

qint64 pictureBytes(int width, int height)
{
    return qint64(width) * height * 3;
}

QByteArray name(const char *prefix, int n)
{
    return prefix + QByteArray::number(n);
}

} // namespace

class TestKTILiveHubPeers : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        hub = std::make_unique<ILiveFakeHub>();
        server = std::make_unique<ILiveHubServer>(hub.get());
        QVERIFY(server->listen());
    }
    void cleanup()
    {
        server.reset();
        hub.reset();
    }

    void everyWellBehavedPeerKeepsItsSeatAndItsPictures_data()
    {
        QTest::addColumn<int>("shape");
        QTest::newRow("a peer that stops reading for 4 s") << int(PausesFor4s);
        QTest::newRow("a peer that stops reading for 8 s") << int(PausesFor8s);
        QTest::newRow("a peer that reads 0.5 MB/s, 1280 x 720") << int(SlowOn1280x720);
        QTest::newRow("a peer that reads 2 MB/s, 1920 x 1080") << int(SlowOn1920x1080);
        QTest::newRow("24 peers on one camera of 1920 x 1080") << int(CrowdOn1920x1080);
        QTest::newRow("three owners of the largest cameras") << int(OwnersOfLargestCameras);
        QTest::newRow("a peer that sends its own pictures") << int(SendsItsOwnPictures);
        QTest::newRow("attack: parked peers hold 71 MiB") << int(ParkedPeers);
        QTest::newRow("attack: slow readers of the largest camera") << int(SlowReadersOfTheLargestCamera);
        QTest::newRow("attack: an idle peer joins every 250 ms") << int(IdleJoiners);
        QTest::newRow("attack: parked to the cap, then a message to the peer") << int(ParkedToTheCapThenAimed);
        QTest::newRow("attack: 120 small parked peers") << int(ManySmallParked);
        QTest::newRow("attack: two stalled packets of 33 MB") << int(StalledPackets);
        QTest::newRow("attack: messages just below the peer's pace") << int(AimedJustBelowItsPace);
    }
    void everyWellBehavedPeerKeepsItsSeatAndItsPictures()
    {
        QFETCH(int, shape);
        switch (Shape(shape)) {
        case PausesFor4s:
        case PausesFor8s:
            pause(shape == PausesFor4s ? 4000 : 8000);
            break;
        case SlowOn1280x720:
            slowReader(500000, 1280, 720);
            break;
        case SlowOn1920x1080:
            slowReader(2000000, 1920, 1080);
            break;
        case CrowdOn1920x1080:
            crowd();
            break;
        case OwnersOfLargestCameras:
            owners();
            break;
        case SendsItsOwnPictures:
            ownPictures(false);
            break;
        case StalledPackets:
            ownPictures(true);
            break;
        default:
            attack(Shape(shape));
            break;
        }
    }

private:
    // A camera of width x height in room, its owner a member of the hub, and
    // a member that counts the pictures made there.
    struct Camera
    {
        std::unique_ptr<Member> owner;
        std::unique_ptr<Member> counter;
    };
    Camera camera(int room)
    {
        Camera c;
        c.owner = std::make_unique<Member>(hub.get(), name("owner-", room).constData(), room, true);
        c.counter = std::make_unique<Member>(hub.get(), name("counter-", room).constData(), room, false);
        return c;
    }
    bool open(Camera &c, int width, int height)
    {
        return c.owner->ready() && c.counter->ready() && c.owner->openCamera(width, height);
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
        return std::make_unique<LYHubPeer>(server->port(), o);
    }
    // Holds the row for ms, then checks the peer is still there.
    static void keep(const LYHubPeer &p, qint64 ms)
    {
        QElapsedTimer t;
        t.start();
        waitFor([&] { return t.elapsed() >= ms || !p.connected(); }, int(ms) + 60000);
    }

    // Reads everything, stops for ms, and reads everything again: it keeps
    // its seat and gets most pictures again within a second or two.
    void pause(int ms)
    {
        Camera c = camera(10);
        // What it leaves unread during the pause waits in the hub, not in
        // the system's buffers.
        std::unique_ptr<LYHubPeer> p = peer("pauser", 10, 0, false, 64 * 1024);
        QVERIFY(waitFor([&] { return p->seated(); }, 20000));
        QVERIFY(open(c, 640, 480));
        QVERIFY(waitFor([&] { return p->pictures() >= 10; }, 60000));
        p->pause(ms);
        keep(*p, ms + 2000);
        QVERIFY2(p->connected(), "the peer was dropped after its pause");
        // The next pictures of its room: most of them reach it.
        const int made = c.counter->pictures, got = p->pictures();
        QVERIFY(waitFor([&] { return c.counter->pictures >= made + 30 || !p->connected(); }, 120000));
        QVERIFY2(p->connected(), "the peer was dropped after its pause");
        QVERIFY2(p->pictures() - got >= 15, qPrintable(QStringLiteral("%1 of 30 pictures").arg(p->pictures() - got)));
        QVERIFY(hub->members(10).contains("pauser"));
    }

    // Reads pace bytes a second: it keeps its seat, and what it reads is
    // mostly whole pictures, the newest the hub has when it is ready.
    void slowReader(qint64 pace, int width, int height)
    {
        Camera c = camera(11);
        std::unique_ptr<LYHubPeer> p = peer("slow", 11, pace);
        QVERIFY(waitFor([&] { return p->seated(); }, 20000));
        QVERIFY(open(c, width, height));
        keep(*p, 20000);
        QVERIFY2(p->connected(), qPrintable(QStringLiteral("dropped after %1 ms").arg(p->elapsed())));
        QVERIFY(hub->members(11).contains("slow"));
        // Pictures in what it read: at least half, the bytes of its system
        // buffers and of a picture under way aside.
        const double read = double(p->bytesRead()) / double(pictureBytes(width, height));
        QVERIFY2(p->pictures() >= int(read / 2) && p->pictures() >= 2,
                 qPrintable(QStringLiteral("%1 pictures in the bytes of %2").arg(p->pictures()).arg(read)));
    }

    // 24 peers that read everything watch one camera: none is dropped, each
    // gets pictures all along, and none far fewer than the others. What
    // "all along" means follows what the hub manages for all of them on
    // this machine: no peer waits more than three times the crowd's mean
    // time between two pictures, and a second.
    void crowd()
    {
        constexpr int peers = 24;
        Camera c = camera(12);
        std::vector<std::unique_ptr<LYHubPeer>> crowd;
        for (int i = 0; i < peers; ++i)
            crowd.push_back(peer(name("crowd-", i), 12));
        QVERIFY(waitFor([&] { return std::all_of(crowd.begin(), crowd.end(), [](const auto &p) { return p->seated(); }); },
                        60000));
        QVERIFY(open(c, 1920, 1080));
        QVERIFY(waitFor([&] { return c.counter->pictures >= 5; }, 60000));
        const qint64 from = crowd.front()->elapsed();
        const auto total = [&] {
            int n = 0;
            for (const auto &p : crowd)
                n += p->picturesSince(from);
            return n;
        };
        // At least 8 s, and four pictures a peer on the mean.
        QElapsedTimer t;
        t.start();
        waitFor([&] { return (t.elapsed() >= 8000 && total() >= 4 * peers) || !crowd.front()->connected(); }, 120000);
        const qint64 to = crowd.front()->elapsed();
        for (const auto &p : crowd)
            QVERIFY2(p->connected(), "a peer of the crowd was dropped");
        const double mean = double(total()) / peers;
        QVERIFY2(mean >= 4, qPrintable(QStringLiteral("%1 pictures a peer in %2 ms").arg(mean).arg(to - from)));
        const qint64 longest = qint64(3 * double(to - from) / mean) + 1000;
        int least = INT_MAX, most = 0;
        QString counts;
        for (const auto &p : crowd) {
            const int got = p->picturesSince(from);
            least = std::min(least, got);
            most = std::max(most, got);
            counts += QString::number(got) + QLatin1Char(' ');
        }
        for (const auto &p : crowd) {
            QVERIFY2(p->connected(), "a peer of the crowd was dropped");
            qint64 last = from;
            for (qint64 at : p->pictureTimes()) {
                if (at < from)
                    continue;
                QVERIFY2(at - last <= longest, qPrintable(QStringLiteral("no picture for %1 ms, from %2 ms; pictures: %3")
                                                              .arg(at - last)
                                                              .arg(last - from)
                                                              .arg(counts)));
                last = at;
            }
            QVERIFY2(to - last <= longest, qPrintable(QStringLiteral("no picture for the last %1 ms; pictures: %2")
                                                          .arg(to - last)
                                                          .arg(counts)));
        }
        QVERIFY2(least * 3 >= most, qPrintable(QStringLiteral("pictures over %1 ms: %2").arg(to - from).arg(counts)));
        QCOMPARE(hub->members(12).size(), peers + 2);
    }

    // Three peers, each the owner of a camera of the largest picture, read
    // everything in one room, as fast as a program that shows each picture
    // (100 MB/s): they keep their seats and see each other.
    void owners()
    {
        constexpr qint64 pace = 100000000;
        std::vector<std::unique_ptr<LYHubPeer>> owners;
        owners.push_back(peer("owner-a", 13, pace, true));
        QVERIFY(waitFor([&] { return owners.front()->seated(); }, 20000));
        owners.push_back(peer("owner-b", 13, pace));
        owners.push_back(peer("owner-c", 13, pace));
        QVERIFY(waitFor([&] { return owners[1]->seated() && owners[2]->seated(); }, 20000));
        for (const auto &p : owners)
            p->openCamera(kLargestWidth, largestHeight());
        QVERIFY(waitFor([&] { return std::all_of(owners.begin(), owners.end(), [](const auto &p) { return p->cameraOpened() != 0; }); },
                        20000));
        for (const auto &p : owners)
            QCOMPARE(p->cameraOpened(), 1);
        QVERIFY(waitFor([&] {
            return std::all_of(owners.begin(), owners.end(), [](const auto &p) { return p->pictures() >= 6 || !p->connected(); });
        }, 120000));
        keep(*owners.front(), 8000);
        for (const auto &p : owners)
            QVERIFY2(p->connected() && p->pictures() >= 6, "an owner was dropped");
        QCOMPARE(hub->members(13).size(), 3);
    }

    // A peer that sends its own pictures of 4096 x 2730 keeps its seat, and
    // they reach its room; with two peers beside it that each sent 33 MB of
    // a packet and stalled.
    void ownPictures(bool stalled)
    {
        std::vector<std::unique_ptr<QTcpSocket>> stallers;
        if (stalled) {
            const QByteArray packet =
                ILiveHubWire::encode({{"op", "getCameraList"}, {"req", 1}}, QByteArray(ILiveHubWire::kMaxPayload, 's'));
            for (int i = 0; i < 2; ++i) {
                stallers.push_back(std::make_unique<QTcpSocket>());
                stallers.back()->connectToHost(QHostAddress::LocalHost, server->port());
                QVERIFY(stallers.back()->waitForConnected(20000));
                stallers.back()->write(packet.left(33000000));
            }
            QVERIFY(waitFor([&] {
                return std::all_of(stallers.begin(), stallers.end(), [](const auto &s) { return s->bytesToWrite() == 0; });
            }, 60000));
            QTest::qWait(500);
        }
        std::unique_ptr<LYHubPeer> sender = peer("sender", 14, 0, true);
        QVERIFY(waitFor([&] { return sender->seated(); }, 20000));
        Member viewer(hub.get(), "viewer", 14, false);
        QVERIFY(viewer.ready());
        const int width = kLargestWidth, height = largestHeight();
        int sent = 0;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 6000 && sender->connected()) {
            if (sender->socket().bytesToWrite() < 1024) {
                sender->send(sender->picture(width, height));
                ++sent;
            }
            QTest::qWait(66);
        }
        QVERIFY(waitFor([&] { return sender->socket().bytesToWrite() == 0 || !sender->connected(); }, 60000));
        keep(*sender, 1000);
        QVERIFY2(sender->connected(), qPrintable(QStringLiteral("dropped after %1 of its pictures").arg(sent)));
        QVERIFY(hub->members(14).contains("sender"));
        QVERIFY2(viewer.pictures >= std::max(2, sent / 2), qPrintable(QStringLiteral("%1 of %2").arg(viewer.pictures).arg(sent)));
    }

    // A peer that reads everything, in a room of its own with a camera of
    // 640 x 480 (1280 x 720 beside many small parked peers, a picture larger
    // than what each of them holds), under an attack from other peers: it
    // keeps its seat and gets at least half the pictures of its room.
    void attack(Shape shape)
    {
        constexpr int ownRoom = 20, attackRoom = 21;
        const int width = shape == ManySmallParked ? 1280 : 640, height = shape == ManySmallParked ? 720 : 480;
        Camera own = camera(ownRoom);
        std::unique_ptr<LYHubPeer> reader = peer("reader", ownRoom, shape == AimedJustBelowItsPace ? 4000000 : 0);
        QVERIFY(waitFor([&] { return reader->seated(); }, 20000));
        QVERIFY(open(own, width, height));
        QVERIFY(waitFor([&] { return reader->pictures() >= 3; }, 60000));
        Member attackHost(hub.get(), "attack-host", attackRoom, true);
        QVERIFY(attackHost.ready());

        std::vector<std::unique_ptr<LYHubPeer>> attackers;
        const auto add = [&](bool parked, qint64 pace = 0, int receiveBuffer = 0) {
            LYHubPeer::Options o;
            o.id = name("attacker-", int(attackers.size()));
            o.room = attackRoom;
            o.parked = parked;
            o.pace = pace;
            o.receiveBuffer = receiveBuffer;
            attackers.push_back(std::make_unique<LYHubPeer>(server->port(), o));
            return attackers.back().get();
        };
        // Parked peers, whose system buffers take next to nothing, each send
        // themselves `count` messages of `bytes`; the hub takes what it may,
        // and the attack goes on once it has seen them all.
        const auto sent = [&] {
            return std::all_of(attackers.begin(), attackers.end(),
                               [](const auto &a) { return a->socket().bytesToWrite() == 0 || !a->connected(); });
        };
        const auto stuck = [&] {
            QString text;
            for (size_t i = 0; i < attackers.size(); ++i) {
                if (attackers[i]->connected() && attackers[i]->socket().bytesToWrite() > 0)
                    text += QStringLiteral("%1: %2 bytes unsent; ").arg(i).arg(attackers[i]->socket().bytesToWrite());
            }
            return text;
        };
        const auto park = [&](int peers, int bytes, int count) {
            for (int i = 0; i < peers; ++i) {
                LYHubPeer *a = add(true, 0, 4096);
                if (!a->connected()) {
                    qWarning("parked peer %d did not connect", i);
                    return false;
                }
                for (int n = 0; n < count; ++n)
                    a->send(a->message(name("attacker-", i), bytes));
                // A few at a time, as fast as the hub takes them.
                if (i % 16 == 15 && !waitFor(sent, 300000)) {
                    qWarning("parked peers left unsent: %s", qPrintable(stuck()));
                    return false;
                }
            }
            qint64 last = -1;
            QElapsedTimer same;
            same.start();
            return waitFor([&] {
                if (!sent() || server->unreadBytes() != last) {
                    last = server->unreadBytes();
                    same.start();
                }
                return same.hasExpired(500);
            }, 300000);
        };
        QTimer joining;
        std::unique_ptr<LYHubPeer> sender;
        switch (shape) {
        case ParkedPeers:
            // 71 MiB together.
            QVERIFY(park(10, 700000, 10));
            break;
        case ParkedToTheCapThenAimed:
            // The message comes from a peer that holds nothing itself.
            sender = peer("sender", attackRoom);
            QVERIFY(waitFor([&] { return sender->seated(); }, 20000));
            // More than the hub holds for all peers together.
            QVERIFY(park(18, 700000, 11));
            break;
        case ManySmallParked:
            // About 1.15 MiB each, 126 MiB together.
            QVERIFY(park(120, 230000, 5));
            break;
        case SlowReadersOfTheLargestCamera:
            for (int i = 0; i < 3; ++i)
                add(false, 8192, 4096);
            QVERIFY(attackHost.openCamera(kLargestWidth, largestHeight()));
            break;
        case IdleJoiners:
            QVERIFY(attackHost.openCamera(kLargestWidth, largestHeight()));
            connect(&joining, &QTimer::timeout, this, [&] { add(true); });
            joining.start(250);
            break;
        case AimedJustBelowItsPace:
            sender = peer("sender", attackRoom);
            QVERIFY(waitFor([&] { return sender->seated(); }, 20000));
            break;
        default:
            QFAIL("not an attack");
        }

        // While the attack goes on: most of the next pictures of its room.
        const int made0 = own.counter->pictures, got0 = reader->pictures();
        const qint64 read0 = reader->bytesRead();
        int aimed = 0;
        QElapsedTimer t;
        t.start();
        const auto goesOn = [&] {
            if (shape == ParkedToTheCapThenAimed && !aimed && t.elapsed() > 1000) {
                sender->send(sender->message("reader", 700000));
                aimed = 1;
            }
            if (shape == AimedJustBelowItsPace) {
                // Messages of 1 MB on the wire (their data in Base64) to a
                // peer that reads 4 MB/s, 97.5% of what it manages to read
                // on this machine: 3.9 a second where it reads at its pace.
                const double wire = double(sender->message("reader", 750000).size());
                for (; aimed < 2 + int(double(reader->bytesRead() - read0) * 0.975 / wire); ++aimed)
                    sender->send(sender->message("reader", 750000));
            }
            return (own.counter->pictures >= made0 + 60 && t.elapsed() >= 10000) || !reader->connected();
        };
        QVERIFY(waitFor(goesOn, 180000));
        joining.stop();
        QVERIFY2(reader->connected() && hub->members(ownRoom).contains("reader"), "the peer was dropped");
        const int got = reader->pictures() - got0, made = own.counter->pictures - made0;
        if (shape == AimedJustBelowItsPace) {
            // Its reading goes to the messages first: they all come, and the
            // pictures take what is left of its pace.
            const bool all = waitFor([&] { return reader->messages().size() + sender->failures() >= aimed; }, 60000);
            QVERIFY2(all, qPrintable(QStringLiteral("%1 sent, %2 came, %3 refused, %4 answered, reader read %5 bytes in %6 ms")
                                         .arg(aimed).arg(reader->messages().size()).arg(sender->failures())
                                         .arg(sender->successes()).arg(reader->bytesRead()).arg(reader->elapsed())));
            QVERIFY2(sender->failures() <= aimed / 10,
                     qPrintable(QStringLiteral("%1 of %2 messages refused; the peer read %3 MB/s")
                                    .arg(sender->failures())
                                    .arg(aimed)
                                    .arg(double(reader->bytesRead()) / 1000 / double(reader->elapsed()))));
            QVERIFY(reader->connected());
        } else {
            QVERIFY2(got >= made / 2, qPrintable(QStringLiteral("%1 of %2 pictures").arg(got).arg(made)));
        }
        if (shape == ParkedToTheCapThenAimed) {
            QVERIFY(waitFor([&] { return reader->messages() == QList<int>{700000}; }, 20000));
            QCOMPARE(sender->failures(), 0);
        }
        if (sender)
            QVERIFY2(sender->connected(), "the sender was dropped");
    }

    std::unique_ptr<ILiveFakeHub> hub;
    std::unique_ptr<ILiveHubServer> server;
};

LY_TEST_MAIN(TestKTILiveHubPeers)
#include "tst_KTILiveHubPeers.moc"

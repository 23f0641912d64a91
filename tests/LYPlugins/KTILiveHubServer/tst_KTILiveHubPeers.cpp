// The room hub under the shapes its peers take, honest ones beside attacks:
// each row runs one shape at the hub's own limits and frame period (15
// pictures a second), and checks that every peer that does nothing wrong
// keeps its seat and gets pictures at the pace it reads.

#include "ILiveFakeHub.h"
#include "ILiveHubServer.h"
#include "LYHubCalls.h"
#include "LYHubPeer.h"
#include "LYHubShape.h"
#include "LYTestMain.h"
#include "LYWaitFor.h"

#include <QTimer>

#include <algorithm>
#include <memory>
#include <vector>

using LYTest::LYHubPeer;
using LYTest::LYHubShape;
using LYTest::waitFor;

namespace {

qint64 pictureBytes(int width, int height)
{
    return qint64(width) * height * 3;
}

} // namespace

class TestKTILiveHubPeers : public QObject, private LYTest::LYHubOnLoopback
{
    Q_OBJECT

private slots:
    void init() { QVERIFY(open()); }
    void cleanup() { close(); }

    void everyWellBehavedPeerKeepsItsSeatAndItsPictures_data()
    {
        QTest::addColumn<int>("shape");
        QTest::newRow("a peer that stops reading for 4 s") << int(LYHubShape::PausesFor4s);
        QTest::newRow("a peer that stops reading for 8 s") << int(LYHubShape::PausesFor8s);
        QTest::newRow("a peer that reads 0.5 MB/s, 1280 x 720") << int(LYHubShape::SlowOn1280x720);
        QTest::newRow("a peer that reads 2 MB/s, 1920 x 1080") << int(LYHubShape::SlowOn1920x1080);
        QTest::newRow("24 peers on one camera of 1920 x 1080") << int(LYHubShape::CrowdOn1920x1080);
        QTest::newRow("three owners of the largest cameras") << int(LYHubShape::OwnersOfLargestCameras);
        QTest::newRow("a peer that sends its own pictures") << int(LYHubShape::SendsItsOwnPictures);
        QTest::newRow("ten members in turn send one picture and leave") << int(LYHubShape::SendersComeAndGo);
        QTest::newRow("a peer that reads 2 MB/s beside the three owners") << int(LYHubShape::SlowBesideTheOwners);
        QTest::newRow("attack: parked peers hold 71 MiB") << int(LYHubShape::ParkedPeers);
        QTest::newRow("attack: slow readers of the largest camera") << int(LYHubShape::SlowReadersOfTheLargestCamera);
        QTest::newRow("attack: an idle peer joins every 250 ms") << int(LYHubShape::IdleJoiners);
        QTest::newRow("attack: parked to the cap, then a message to the peer") << int(LYHubShape::ParkedToTheCapThenAimed);
        QTest::newRow("attack: 120 small parked peers") << int(LYHubShape::ManySmallParked);
        QTest::newRow("attack: two stalled packets of 33 MB") << int(LYHubShape::StalledPackets);
        QTest::newRow("attack: messages just below the peer's pace") << int(LYHubShape::AimedJustBelowItsPace);
    }
    void everyWellBehavedPeerKeepsItsSeatAndItsPictures()
    {
        QFETCH(int, shape);
        LYHubShape s(hub.get(), server.get(), LYHubShape::Kind(shape), true);
        QVERIFY2(s.setUp(), qPrintable(s.why()));
        switch (LYHubShape::Kind(shape)) {
        case LYHubShape::PausesFor4s:
        case LYHubShape::PausesFor8s:
            pause(s);
            break;
        case LYHubShape::SlowOn1280x720:
        case LYHubShape::SlowOn1920x1080:
            slowReader(s);
            break;
        case LYHubShape::CrowdOn1920x1080:
            crowd(s);
            break;
        case LYHubShape::OwnersOfLargestCameras:
            owners(s);
            break;
        case LYHubShape::SendsItsOwnPictures:
        case LYHubShape::StalledPackets:
            ownPictures(s);
            break;
        case LYHubShape::SendersComeAndGo:
            comings(s);
            break;
        case LYHubShape::SlowBesideTheOwners:
            besideTheOwners(s);
            break;
        default:
            attack(s);
            break;
        }
    }

private:
    // Holds the row for ms, then checks the peer is still there.
    static void keep(const LYHubPeer &p, qint64 ms)
    {
        QElapsedTimer t;
        t.start();
        waitFor([&] { return t.elapsed() >= ms || !p.connected(); }, int(ms) + 60000);
    }

    // Reads everything, stops for a while, and reads everything again: it
    // keeps its seat and, within a second or two, gets pictures again as a
    // peer beside it that never paused does. That peer tells what the hub
    // manages to send on this machine, which a loaded one (the sanitizers,
    // a build beside it) keeps below the pictures made.
    void pause(LYHubShape &s)
    {
        LYHubPeer *p = s.peers().front().get();
        const LYHubPeer *steady = s.steady();
        const int ms = s.pauseMs();
        s.start();
        keep(*p, ms + 2000);
        QVERIFY2(p->connected(), "the peer was dropped after its pause");
        // The next pictures of its room, at least ten of them to the peer
        // beside it: the one that paused gets at least half as many.
        const int made = s.counter()->pictures, got = p->pictures(), steadyGot = steady->pictures();
        QVERIFY(waitFor([&] {
            return (s.counter()->pictures >= made + 30 && steady->pictures() >= steadyGot + 10) || !p->connected()
                   || !steady->connected();
        }, 300000));
        QVERIFY2(p->connected(), "the peer was dropped after its pause");
        QVERIFY2(steady->connected(), "the peer beside it was dropped");
        const int after = p->pictures() - got, beside = steady->pictures() - steadyGot;
        QVERIFY2(2 * after >= beside, qPrintable(QStringLiteral("%1 pictures after its pause, %2 to the peer beside it; %3 made")
                                                    .arg(after)
                                                    .arg(beside)
                                                    .arg(s.counter()->pictures - made)));
        QVERIFY(hub->members(s.room()).contains("pauser"));
    }

    // Reads its pace a second: it keeps its seat, and what it reads is
    // mostly whole pictures, the newest the hub has when it is ready. The
    // replies to its calls come ahead of the pictures not yet sent: less
    // than a second of its reading comes before each.
    void slowReader(LYHubShape &s)
    {
        LYHubPeer *p = s.peers().front().get();
        const qint64 picture = pictureBytes(s.width(), s.height());
        QTimer probing;
        connect(&probing, &QTimer::timeout, p, [p] { p->probe(); });
        s.start();
        probing.start(1000);
        keep(*p, 20000);
        // A loaded machine (the sanitizers, other tests beside it) may read
        // far below the pace: it reads on until there are four pictures'
        // worth to judge by.
        QElapsedTimer t;
        t.start();
        waitFor([&] { return p->bytesRead() >= 4 * picture || !p->connected(); }, 300000);
        QVERIFY2(p->connected(), qPrintable(QStringLiteral("dropped after %1 ms").arg(p->elapsed())));
        QVERIFY(hub->members(s.room()).contains("slow"));
        // Pictures in what it read: at least half, the bytes of its system
        // buffers and of a picture under way aside.
        const double read = double(p->bytesRead()) / double(picture);
        QVERIFY2(p->pictures() >= int(read / 2) && p->pictures() >= 2,
                 qPrintable(QStringLiteral("%1 pictures in the bytes of %2").arg(p->pictures()).arg(read)));
        probing.stop();
        repliesComeAheadOfPictures(*p, s.pace());
    }

    // Of the calls the peer made, at least three were answered, and less
    // than a second of its reading at its pace came before each reply.
    static void repliesComeAheadOfPictures(const LYHubPeer &p, qint64 pace)
    {
        int answered = 0;
        QString ahead;
        for (const LYHubPeer::Probe &probe : p.probes()) {
            if (p.readBefore(probe) < 0)
                continue;
            ++answered;
            ahead += QString::number(p.readBefore(probe)) + QLatin1Char(' ');
        }
        QVERIFY2(answered >= 3, qPrintable(QStringLiteral("%1 of %2 calls answered").arg(answered).arg(p.probes().size())));
        for (const LYHubPeer::Probe &probe : p.probes())
            QVERIFY2(p.readBefore(probe) < pace, qPrintable(QStringLiteral("bytes read before each reply: %1").arg(ahead)));
    }

    // Ten members in turn each send one picture of the largest size of their
    // own and leave, beside a peer that reads 200 kB/s: what each offered
    // goes with it, so the hub holds at most one of them offered at a time,
    // none once they are gone, and one being sent.
    void comings(LYHubShape &s)
    {
        LYHubPeer *reader = s.peers().front().get();
        const qint64 picture = pictureBytes(s.width(), s.height());
        qint64 mostOffered = 0;
        s.start();
        QVERIFY(waitFor([&] {
            mostOffered = std::max(mostOffered, server->offeredBytes());
            return s.gone() >= LYHubShape::kComings || !reader->connected();
        }, 600000));
        s.stop();
        QVERIFY2(reader->connected(), "the reader was dropped");
        QCOMPARE(s.sent(), LYHubShape::kComings);
        QVERIFY2(mostOffered <= picture, qPrintable(QStringLiteral("%1 bytes offered at most").arg(mostOffered)));
        QVERIFY(waitFor([&] { return server->offeredBytes() == 0; }, 20000));
        QVERIFY2(server->flightBytes() <= picture, qPrintable(QStringLiteral("%1 bytes in flight").arg(server->flightBytes())));
        QVERIFY(hub->members(s.room()).contains("reader"));
    }

    // A peer that reads 2 MB/s of a camera of 1280 x 720 while the three
    // owners of the largest cameras, in another room, keep the pictures in
    // flight at their bound: it keeps its seat and gets whole pictures, none
    // given up part-way once it has read some of it, at about its pace.
    void besideTheOwners(LYHubShape &s)
    {
        const auto &peers = s.peers();
        LYHubPeer *viewer = peers.back().get();
        const qint64 picture = pictureBytes(s.width(), s.height());
        const qint64 largest = pictureBytes(LYHubShape::kLargestWidth, LYHubShape::largestHeight());
        qint64 mostInFlight = 0;
        QElapsedTimer t;
        t.start();
        s.start();
        waitFor([&] {
            mostInFlight = std::max(mostInFlight, server->flightBytes());
            return (t.elapsed() >= 10000 && viewer->bytesRead() >= 6 * picture) || !viewer->connected();
        }, 600000);
        for (const auto &p : peers)
            QVERIFY2(p->connected(), "a well-behaved peer was dropped");
        // The owners did hold the pictures in flight near their bound.
        QVERIFY2(mostInFlight > ILiveHubLimits::kMaxFlightBytes - largest,
                 qPrintable(QStringLiteral("%1 bytes in flight at most").arg(mostInFlight)));
        QVERIFY2(viewer->bytesWasted() == 0,
                 qPrintable(QStringLiteral("%1 bytes of pictures given up, of %2 read; %3 pictures")
                                .arg(viewer->bytesWasted()).arg(viewer->bytesRead()).arg(viewer->pictures())));
        QVERIFY2(viewer->pictures() >= int(viewer->bytesRead() / picture / 2) && viewer->pictures() >= 2,
                 qPrintable(QStringLiteral("%1 pictures in %2 bytes").arg(viewer->pictures()).arg(viewer->bytesRead())));
    }

    // 24 peers that read everything watch one camera: none is dropped, each
    // gets pictures all along, and none far fewer than the others. What
    // "all along" means follows what the hub manages for all of them on
    // this machine: no peer waits more than three times the crowd's mean
    // time between two pictures, and a second.
    void crowd(LYHubShape &s)
    {
        constexpr int peers = 24;
        const auto &crowd = s.peers();
        s.start();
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
        QCOMPARE(hub->members(s.room()).size(), peers + 2);
    }

    // Three peers, each the owner of a camera of the largest picture, read
    // everything in one room: they keep their seats and see each other. The
    // hub's own cameras make 1.5 GB of pictures a second here, which the
    // sanitizers slow down far more than the hub: six pictures each may
    // take minutes there.
    void owners(LYHubShape &s)
    {
        const auto &owners = s.peers();
        for (const auto &p : owners)
            QCOMPARE(p->cameraOpened(), 1);
        s.start();
        QVERIFY(waitFor([&] {
            return std::all_of(owners.begin(), owners.end(), [](const auto &p) { return p->pictures() >= 6 || !p->connected(); });
        }, 600000));
        keep(*owners.front(), 8000);
        for (const auto &p : owners)
            QVERIFY2(p->connected() && p->pictures() >= 6, "an owner was dropped");
        QCOMPARE(hub->members(s.room()).size(), 3);
    }

    // A peer that sends its own pictures of 4096 x 2730 for 6 s, and at
    // least six of them on a loaded machine, keeps its seat, and they reach
    // its room; with two peers beside it that each sent 33 MB of a packet
    // and stalled.
    void ownPictures(LYHubShape &s)
    {
        LYHubPeer *sender = s.peers().front().get();
        QElapsedTimer t;
        t.start();
        s.start();
        waitFor([&] { return (t.elapsed() >= 6000 && s.sent() >= 6) || !sender->connected(); }, 300000);
        s.stop();
        const int sent = s.sent();
        QVERIFY(waitFor([&] { return sender->socket().bytesToWrite() == 0 || !sender->connected(); }, 60000));
        keep(*sender, 1000);
        QVERIFY2(sender->connected(), qPrintable(QStringLiteral("dropped after %1 of its pictures").arg(sent)));
        QVERIFY(hub->members(s.room()).contains("sender"));
        const int viewed = s.counter()->pictures;
        QVERIFY2(viewed >= std::max(2, sent / 2), qPrintable(QStringLiteral("%1 of %2").arg(viewed).arg(sent)));
    }

    // A peer that reads everything, in a room of its own, under an attack
    // from other peers: it keeps its seat and gets at least half the
    // pictures of its room.
    void attack(LYHubShape &s)
    {
        const LYHubShape::Kind shape = s.kind();
        LYHubPeer *reader = s.peers().front().get();
        LYHubPeer *sender = s.messenger();
        if (s.parks()) {
            // The attack stands: the hub holds what the parked peers sent
            // themselves, all of them still there, and they took nothing.
            const qint64 held = s.heldForAttackers();
            QVERIFY2(held > s.parkedBytes() - s.parkMessageBytes() && held <= s.parkedBytes(),
                     qPrintable(QStringLiteral("the hub holds %1 bytes for the parked peers").arg(held)));
            for (const auto &a : s.attackers())
                QVERIFY2(a->connected(), "a parked peer was dropped");
            QCOMPARE(s.readByAttackers(), 0);
        }

        // While the attack goes on, for at least 10 s: most of the next
        // pictures of its room.
        const int made0 = s.counter()->pictures, got0 = reader->pictures();
        QElapsedTimer t;
        t.start();
        s.start();
        QVERIFY(waitFor([&] { return (s.counter()->pictures >= made0 + 60 && t.elapsed() >= 10000) || !reader->connected(); },
                        180000));
        s.stop();
        const int aimed = s.aimed();
        QVERIFY2(reader->connected() && hub->members(s.room()).contains("reader"), "the peer was dropped");
        const int got = reader->pictures() - got0, made = s.counter()->pictures - made0;
        if (shape == LYHubShape::AimedJustBelowItsPace) {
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
        if (shape == LYHubShape::ParkedToTheCapThenAimed) {
            QVERIFY(waitFor([&] { return reader->messages() == QList<int>{700000}; }, 20000));
            QCOMPARE(sender->failures(), 0);
        }
        if (sender)
            QVERIFY2(sender->connected(), "the sender was dropped");
    }
};

LY_TEST_MAIN(TestKTILiveHubPeers)
#include "tst_KTILiveHubPeers.moc"

#pragma once

// What a chat session's end lets out of what the session read, for a
// receiver's tests: they build the platform's frames of chats whose
// messages are lineText(i) and afterTheGift(), and hand what receiveMsg gave
// (in order: items with text and kind, or pairs of them) to the checks
// below. Include from tests only.

#include "LYChatFlood.h"
#include "LYDanMuReceiver.h"
#include "LYDanMuRecord.h"
#include "LYCallWatch.h"
#include "LYHostOrder.h"
#include "LYHostQueue.h"
#include "LYWaitFor.h"
#include "platform/LYPosixSocket.h"

#include <QElapsedTimer>
#include <QList>
#include <QMap>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <iterator>
#include <optional>
#include <utility>

namespace LYTest {

class LYEndingSession
{
public:
    // OwnRestart: the receiver restarts by itself, on what the chat brought
    // after the records (the test pushes it with them).
    enum class End { Stop, StartAgain, OwnRestart };

    static QString lineText(int i) { return QStringLiteral("line %1").arg(i); }
    static QString afterTheGift() { return QStringLiteral("after the gift"); }
    // The frames of the chats lineText(0) to lineText(count - 1), in order;
    // chat(i, message) builds one.
    template <class Chat>
    static auto chats(int count, const Chat &chat)
    {
        decltype(chat(0, QString())) all;
        for (int i = 0; i < count; ++i)
            all += chat(i, lineText(i));
        return all;
    }

    // A session that ends while the host's thread is busy: the chat brings
    // kLines chats, then a gift that waits for the first gift list and a
    // chat after it, all read while the host's thread processes no events
    // (fewer than the receiver reads for a host that takes none).
    static constexpr int kLines = Rara::LYHostQueue::kMaxQueued / 2;
    // The chats, the gift and the chat after it.
    static constexpr int kRecords = kLines + 2;

    // A table's rows: the session ends with a stop, or with a start
    // without a stop (column "end").
    static void addEnds()
    {
        QTest::addColumn<End>("end");
        QTest::newRow("stop") << End::Stop;
        QTest::newRow("a start without a stop") << End::StartAgain;
    }
    // Once the chat has brought kRecords (a gift among them that waits):
    // keeps the host's thread busy until the receiver has read them all,
    // then ends the session (StartAgain: starts room). Empty when all of
    // them went out, each once and in order, before the end's first line;
    // else what is wrong.
    template <class Lines>
    static QString endWhileBusy(Rara::LYDanMuReceiver &receiver, const Lines &lines, End end, const QString &room)
    {
        // The host's thread does nothing else, and processes no events,
        // until the receiver has read them all and queued them for it.
        if (!waitWithoutEvents([&] { return receiver.queuedRecords() >= kRecords; }))
            return QStringLiteral("%1 records read of %2").arg(receiver.queuedRecords()).arg(kRecords);
        if (!receiver.isHoldingRecords())
            return QStringLiteral("no gift waits for the list");
        if (end == End::StartAgain)
            receiver.startDanMu(room);
        else if (end == End::Stop)
            receiver.stopDanMu();
        const QString endLine =
            end == End::StartAgain ? LYDanMuStatusText::prepareDanMu() : LYDanMuStatusText::prepareLeave();
        if (!waitFor([&] { return contains(lines, endLine); }, 30000))
            return QStringLiteral("no \"%1\"").arg(endLine);
        return notAllBefore(lines, endLine);
    }

    // The flood of chats a stop cuts into.
    static constexpr int kFlood = 20000;
    // Once the chat is bringing a flood of chats: stops the receiver when
    // a hundred of them have gone out, and lets what it still had queued go
    // out or be dropped. Empty when the lines are the flood's first chats,
    // each once and in order, then the stop's two lines, and nothing else;
    // else what is wrong.
    template <class Lines>
    static QString stopDuringAFlood(Rara::LYDanMuReceiver &receiver, const Lines &lines)
    {
        if (!waitFor([&] { return lines.size() >= 100; }))
            return QStringLiteral("%1 lines of the flood").arg(lines.size());
        receiver.stopDanMu();
        if (!waitFor([&] { return receiver.queuedRecords() == 0; }))
            return QStringLiteral("%1 records still queued").arg(receiver.queuedRecords());
        return notABeginningThenTheStop(lines);
    }

    // A flood that goes on while the host falls behind it. What a platform's
    // test gives for it.
    struct FloodRig
    {
        // A new receiver against the platform's fakes; the check owns it.
        std::function<Rara::LYDanMuReceiver *()> make;
        // Starts it on room and returns once it is in the room and its
        // start's lines are out; false when it did not get there.
        std::function<bool(Rara::LYDanMuReceiver &, const QString &room)> join;
        QString room;
        // A room the flood does not reach, for a start in another room.
        QString otherRoom;
        // Into the room joined, the chat brings chat after chat, the i-th
        // saying chatText(i), kFloodRate a second or as fast as the receiver
        // takes them, until stopFlood() or its connection ends.
        std::function<void()> startFlood;
        std::function<void()> stopFlood;
        std::function<QString(int i)> chatText = &lineText;
        // The records one read of the flood may bring (a socket's read, a
        // poll, a frame): the reading stops only between reads.
        int oneRead = 1;
        // The keep-alives the server has had, and their period; empty for a
        // chat without one.
        std::function<int()> keepAlives;
        int keepAliveMs = 0;
        // The connections the receiver has made to the chat.
        std::function<int()> connections;
        // For a server that closes (serverClosesWhileReadingWaits()): the
        // flood stops, and once its last chat has got as far as the argument
        // says the server closes the connection properly (LYServerEnd);
        // returns once flooded() holds.
        std::function<void(LYServerEnd::After)> endFlood;
        // The chats the flood brought, and their bytes.
        std::function<int()> flooded;
        std::function<qint64()> floodedBytes;
        // The bytes of the flood the client's system has not taken yet;
        // empty when that cannot be known.
        std::function<qint64()> untaken;
        // The server's side of the flood's connection has ended.
        std::function<bool()> serverEnded;
        // What the server took on that connection after its end (bytes, or
        // frames).
        std::function<int()> receivedAfterEnd;
        // The status lines the receiver gives when its server closes.
        QStringList closeLines;
        // The flood holds once it has brought that many chats in all, until
        // the number is raised; empty when it cannot be held so.
        std::function<void(int chats)> limitFlood;
        // The times the flood had chats due that the connection's flow
        // control held back: the client's system had no room for them, nor
        // the server's.
        std::function<int()> floodHeldBack;
        // The bytes the server's system still held for the client when its
        // side ended: its end waited behind them.
        std::function<int()> heldAtEnd;
    };
    static constexpr int kFloodRate = 50000;
    // What the host spends on each record, behind a flood of kFloodRate.
    static constexpr int kHostSlotUs = 50;
    // The call comes this far into the flood: an unbounded backlog holds
    // tens of thousands of records by then.
    static constexpr int kIntoTheFloodMs = 2000;

    enum class Call { Stop, StartElsewhere, Delete };
    // Column "call": a stop, a start in another room, a delete.
    static void addCallsUnderAFlood()
    {
        QTest::addColumn<Call>("call");
        QTest::newRow("stop") << Call::Stop;
        QTest::newRow("a start in another room") << Call::StartElsewhere;
        QTest::newRow("delete") << Call::Delete;
    }
    // The flood runs kIntoTheFloodMs with a host that takes kHostSlotUs a
    // record and cannot keep up; then the call. Empty when the call returned
    // while the flood still went on, let out at most the bound and one read
    // of records, the host had every record read before it, in order, then
    // only the call's (and its start's) status lines, and nothing more once
    // the flood stopped; else what is wrong. How long the call took is
    // printed, not judged: that is a figure of bench_LYHostQueue.
    static QString callUnderAFlood(const FloodRig &rig, Call call)
    {
        FloodedHost host(rig, kHostSlotUs);
        if (!host.join())
            return host.finish(QStringLiteral("the chat did not start"));
        rig.startFlood();
        QElapsedTimer flooding;
        flooding.start();
        waitFor([&] { return flooding.elapsed() >= kIntoTheFloodMs; }, kIntoTheFloodMs * 2, 5);
        const int outBefore = host.lines.size() - host.joined;
        const int queuedBefore = host.dm->queuedRecords();
        QElapsedTimer calling;
        calling.start();
        // The flood goes on until the call returns (LYCallWatch ends it only
        // for a call that waits for it).
        const bool floodEndedFirst = !LYCallWatch::returnsWhileItGoesOn(
            [&] {
                switch (call) {
                case Call::Stop:
                    host.dm->stopDanMu();
                    break;
                case Call::StartElsewhere:
                    host.dm->startDanMu(rig.otherRoom);
                    break;
                case Call::Delete:
                    delete host.dm.data();
                    break;
                }
            },
            rig.stopFlood);
        const qint64 callMs = calling.elapsed();
        const int letOut = host.lines.size() - host.joined - outBefore;
        int recordsLetOut = 0;
        for (int i = host.joined + outBefore; i < host.lines.size() && i < host.joined + outBefore + letOut; ++i)
            recordsLetOut += host.lines.at(i).second != DanMuStatus;
        rig.stopFlood();
        // Whatever still comes, comes now.
        QTest::qWait(300);
        const QList<Record> got = host.lines.mid(host.joined);
        delete host.dm.data();
        qInfo("the call took %lld ms: %d records out before it, %d waiting at it, %d lines let out by it", callMs,
              outBefore, queuedBefore, letOut);
        if (floodEndedFirst)
            return QStringLiteral("the call returned only once the flood had ended (%1 ms after it began), letting "
                                  "out %2 records; %3 waited at it")
                .arg(callMs)
                .arg(recordsLetOut)
                .arg(queuedBefore);
        const int mayWait = Rara::LYHostQueue::kMaxQueued + rig.oneRead;
        if (recordsLetOut > mayWait)
            return QStringLiteral("the call let out %1 records, where at most %2 may wait; %3 waited at it")
                .arg(recordsLetOut)
                .arg(mayWait)
                .arg(queuedBefore);

        int records = 0;
        while (records < got.size() && got.at(records).second != DanMuStatus)
            ++records;
        for (int i = 0; i < records; ++i) {
            if (!isChat(got.at(i), rig.chatText(i)))
                return QStringLiteral("record %1 is %2").arg(i).arg(describe(got.at(i)));
        }
        if (records < outBefore + queuedBefore)
            return QStringLiteral("%1 records before the call's lines, where %2 had gone out and %3 waited")
                .arg(records)
                .arg(outBefore)
                .arg(queuedBefore);
        const QList<Record> after = got.mid(records);
        for (const Record &line : after) {
            if (line.second != DanMuStatus)
                return QStringLiteral("after the call's first line: %1").arg(describeAll(after.mid(0, 5)));
        }
        if (call == Call::Stop
            && after
                   != QList<Record>{{LYDanMuStatusText::prepareLeave(), DanMuStatus}, {LYDanMuStatusText::left(), DanMuStatus}})
            return QStringLiteral("the stop's lines are %1").arg(describeAll(after));
        return QString();
    }

    // What the host spends on each record in a room it cannot keep up with
    // for long: every pause of the reading lasts about a second.
    static constexpr int kSlowHostUs = 1000;
    // How long the host lags in hostLagsBehindAFlood().
    static constexpr int kLagMs = 3000;
    // The flood runs with a host that takes kSlowHostUs a record. Empty when
    // the records waiting for the host reached the bound (the reading waits
    // there) and, over kLagMs more (for a chat with a keep-alive, from the
    // flood's first batch held back), never passed it by more than one read,
    // the records came in order, and the receiver kept its connection
    // meanwhile; for a chat with a keep-alive, when moreover none reached the
    // server while the flood was held back by the connection's flow control
    // (the client's system full: the server could not have told of a close),
    // and, once the flood stopped and the host caught up, one did, and every
    // chat the flood brought reached the host; else what is wrong. The
    // receiver's keep-alive period (or watchdog) is short.
    static QString hostLagsBehindAFlood(const FloodRig &rig)
    {
        FloodedHost host(rig, kSlowHostUs);
        const auto fail = [&](const QString &why) { return host.finish(why); };
        if (!host.join())
            return fail(QStringLiteral("the chat did not start"));
        const int bound = Rara::LYHostQueue::kMaxQueued + rig.oneRead;
        int most = 0;
        const auto waiting = [&] {
            const int now = host.dm->queuedRecords();
            most = std::max(most, now);
            return now;
        };
        rig.startFlood();
        // The reading pauses once the bound is reached.
        if (!waitFor(
                [&] {
                    // The host may have taken some since the reading stopped.
                    return waiting() >= Rara::LYHostQueue::kMaxQueued || host.dm->readingWaitsForHost();
                },
                30000, 1))
            return fail(QStringLiteral("the records waiting never reached the bound: at most %1").arg(most));
        // From here on the reading waits, again and again.
        const int connections = rig.connections();
        // For a chat with a keep-alive, the lag is counted from the moment the
        // connection's flow control holds the flood back: the client's
        // system is full from then on.
        const bool beats = rig.keepAlives && rig.floodHeldBack;
        if (beats && !waitFor(
                         [&] {
                             waiting();
                             return rig.floodHeldBack() > 0;
                         },
                         30000, 1))
            return fail(QStringLiteral("the connection's flow control never held the flood back"));
        const int sent = beats ? rig.keepAlives() : 0;
        // The host lags on: the reading waits nearly all the time now, as it
        // takes in a moment the thousand records the host takes a second for.
        QElapsedTimer lagging;
        lagging.start();
        waitFor(
            [&] {
                waiting();
                return lagging.elapsed() >= kLagMs;
            },
            kLagMs * 2, 1);
        const qint64 laggedMs = lagging.elapsed();
        if (most > bound)
            return fail(QStringLiteral("%1 records waited for the host (bound %2)").arg(most).arg(bound));
        const int whileFull = beats ? rig.keepAlives() - sent : 0;
        if (whileFull > 0)
            return fail(QStringLiteral("%1 keep-alives reached the server while the flood was held back for want of "
                                       "room in the client's system")
                            .arg(whileFull));
        // The flood stops and the host catches up: the keep-alive goes out
        // again once the reading has taken the client's system down.
        rig.stopFlood();
        host.slow = false;
        const int outAtLag = int(host.lines.size()) - host.joined;
        const int before = beats ? rig.keepAlives() : 0;
        const auto flooded = [&] { return rig.flooded ? rig.flooded() : -1; };
        if (beats && !waitFor(
                         [&] {
                             return host.dm->queuedRecords() == 0 && rig.keepAlives() > before
                                    && host.lines.size() - host.joined >= flooded();
                         },
                         60000, 1))
            return fail(QStringLiteral("no keep-alive once the flood stopped: %1 records waiting, %2 of %3 chats out")
                            .arg(host.dm->queuedRecords())
                            .arg(host.lines.size() - host.joined)
                            .arg(flooded()));
        if (rig.connections() != connections)
            return fail(QStringLiteral("%1 connections where the receiver had %2")
                            .arg(rig.connections())
                            .arg(connections));
        const QList<Record> got = host.lines.mid(host.joined);
        for (int i = 0; i < got.size(); ++i) {
            if (!isChat(got.at(i), rig.chatText(i)))
                return fail(QStringLiteral("line %1 is %2").arg(i).arg(describe(got.at(i))));
        }
        if (beats && flooded() >= 0 && got.size() != flooded())
            return fail(QStringLiteral("%1 of %2 chats reached the host").arg(got.size()).arg(flooded()));
        qInfo("at most %d records waited for the host; %d went out in %lld ms, %d in all of %d; %d keep-alives "
              "while the flood was held back, %d once it stopped",
              most, outAtLag, laggedMs, int(got.size()), flooded(), whileFull, beats ? rig.keepAlives() - before : 0);
        return fail(QString());
    }

    // A rig's fields for a server that closes, where the flood is an
    // LYChatFlood into a fake chat server; flood() gives the one that runs.
    static void closesAsATcpServer(FloodRig &rig, const std::function<LYChatFlood *()> &flood)
    {
        rig.endFlood = [flood](LYServerEnd::After after) {
            LYChatFlood *f = flood();
            f->stopAndEnd(after);
            // On the fake's thread alone: this thread's events wait.
            waitWithoutEvents([f] { return f->isFinished(); }, 30000);
        };
        rig.flooded = [flood] { return flood()->written(); };
        rig.floodedBytes = [flood] { return flood()->writtenBytes(); };
        rig.untaken = [flood] { return flood()->untaken(); };
        rig.limitFlood = [flood](int chats) { flood()->limit(chats); };
        rig.serverEnded = [flood] { return flood()->serverHasEnded(); };
        rig.receivedAfterEnd = [flood] { return int(flood()->receivedAfterEnd().size()); };
        rig.floodHeldBack = [flood] { return flood()->heldBack(); };
        rig.heldAtEnd = [flood] { return flood()->heldAtEnd(); };
    }

    // A rig for a receiver of a platform's rig (set up: its dm, its chat, a
    // fake chat server, and its statusLines()): make hands over the
    // receiver; join starts it on room, waits for loggedIn() (the fake saw
    // it come in), then for the start's lines, startLines, with nothing
    // waiting for the host; the flood brings the chats frame(i, lineText(i))
    // at kFloodRate into the chat, and the server closes as in
    // closesAsATcpServer(). The flood goes after the platform's rig, whose
    // fake's thread writes it.
    template <class Platform>
    static FloodRig chatServerFlood(Platform &platform, const QString &room, const std::function<bool()> &loggedIn,
                                    const QStringList &startLines, LYChatFlood &flood,
                                    const std::function<QByteArray(int, const QString &)> &frame)
    {
        FloodRig rig;
        rig.make = [&platform] { return platform.dm.release(); };
        rig.room = room;
        rig.join = [&platform, loggedIn, startLines](Rara::LYDanMuReceiver &dm, const QString &in) {
            dm.startDanMu(in);
            return loggedIn()
                   && waitFor([&] { return platform.statusLines() == startLines && dm.queuedRecords() == 0; });
        };
        rig.startFlood = [&platform, &flood, frame] {
            flood.start(platform.chat, kFloodRate * 120, kFloodRate, [frame](int i) { return frame(i, lineText(i)); });
        };
        rig.stopFlood = [&flood] { flood.stop(); };
        rig.connections = [&platform] { return platform.chat.connectionCount(); };
        closesAsATcpServer(rig, [&flood] { return &flood; });
        return rig;
    }

    // The keep-alive periods the host stays slow once the server has closed.
    static constexpr int kSlowPeriodsAfterClose = 4;
    // The chats a flood that a server closes brings past those the client
    // has read: few enough for the client's system to hold them, whatever
    // the machine's pace and the platform's frames (500 of Bilibili's did
    // not fit), and enough to be read after the close: a flood's batch.
    static constexpr int kPastTheBound = LYChatFlood::kBatch;
    // The times serverClosesWhileReadingWaits() sets its flood up at most.
    static constexpr int kSetUpTries = 10;
    // A server that closes its connection properly while the reading waits
    // for the host. The flood brings the bound, one read and kPastTheBound
    // chats while the host's thread takes none (where the flood can be held
    // so; else it runs with a host that takes kSlowHostUs a record until the
    // records waiting reach the bound), so that the reading waits; then it
    // stops, and once the client's system has taken all of it the server
    // closes, so that the client's system holds the close behind chats not
    // read yet.
    // The host stays slow for kSlowPeriodsAfterClose keep-alive periods
    // after the server's end (the reading waits all along), then keeps up.
    // Empty when every chat the flood brought reached the host, once and in
    // order, then the close's lines and nothing else, and the server took
    // nothing after its end; else what is wrong. The keep-alive period is
    // short.
    static QString serverClosesWhileReadingWaits(const FloodRig &rig) { return serverCloses(rig, false); }
    // As serverClosesWhileReadingWaits(), but the flood goes on past the
    // bound until the connection's flow control holds it back (the client's
    // system has no room, nor the server's), and the server closes as its
    // program does, once what it wrote has gone to its own system: its end
    // waits there behind the chats the client has had no room for, out of
    // the client's sight, while keep-alives fall due. Also wrong when the
    // server's system held nothing for the client at its end.
    static QString serverClosesBehindAFullBuffer(const FloodRig &rig) { return serverCloses(rig, true); }

    // The chats a slow server has sent past what the reading took, at most,
    // in keepAliveWhileTheReadingWaitsOnASlowServer(): few enough to leave
    // the client's system room (the server could tell of a close), and a
    // flood's batch (LYChatFlood::kBatch), so that it goes on.
    static constexpr int kSlowServerAhead = 100;
    // The keep-alives that reach the server there while the reading waits.
    static constexpr int kBeatsWhileWaiting = 3;
    // The host lags behind a server that sends no faster than the reading
    // takes (kSlowServerAhead ahead at most): the flood, held so, runs with
    // a host that takes kSlowHostUs a record until the records waiting reach
    // the bound; then the server sends nothing more. Empty when
    // kBeatsWhileWaiting keep-alives reached the server while the reading
    // still waited, on the connection the receiver had, and the records came
    // in order; else what is wrong. The keep-alive period is short next to
    // the host's thousand records.
    static QString keepAliveWhileTheReadingWaitsOnASlowServer(const FloodRig &rig)
    {
        FloodedHost host(rig, kSlowHostUs);
        const auto fail = [&](const QString &why) { return host.finish(why); };
        if (!host.join())
            return fail(QStringLiteral("the chat did not start"));
        const auto taken = [&] { return int(host.lines.size()) - host.joined + host.dm->queuedRecords(); };
        rig.startFlood();
        int most = 0;
        if (!waitFor(
                [&] {
                    rig.limitFlood(taken() + kSlowServerAhead);
                    most = std::max(most, host.dm->queuedRecords());
                    return host.dm->readingWaitsForHost();
                },
                30000, 1))
            return fail(QStringLiteral("the records waiting never reached the bound: at most %1, %2 taken, %3 sent")
                            .arg(most)
                            .arg(taken())
                            .arg(rig.flooded()));
        // The attack is in place: the reading waits, and what the server sent
        // past what it took is little.
        const int ahead = rig.flooded() - taken();
        const int connections = rig.connections();
        const int sent = rig.keepAlives();
        int fewest = host.dm->queuedRecords();
        waitFor(
            [&] {
                fewest = std::min(fewest, host.dm->queuedRecords());
                return rig.keepAlives() - sent >= kBeatsWhileWaiting || fewest <= Rara::LYHostQueue::kResumeAt;
            },
            60000, 1);
        const int beats = rig.keepAlives() - sent;
        qInfo("%d chats sent past what the reading took; %d keep-alives while the reading waited, %d records still "
              "waiting then",
              ahead, beats, fewest);
        if (ahead > kSlowServerAhead)
            return fail(QStringLiteral("the server sent %1 chats past what the reading took (at most %2)")
                            .arg(ahead)
                            .arg(kSlowServerAhead));
        if (beats < kBeatsWhileWaiting)
            return fail(QStringLiteral("%1 keep-alives while the reading waited, until %2 records waited")
                            .arg(beats)
                            .arg(fewest));
        if (rig.connections() != connections)
            return fail(QStringLiteral("%1 connections where the receiver had %2").arg(rig.connections()).arg(connections));
        const QList<Record> got = host.lines.mid(host.joined);
        for (int i = 0; i < got.size(); ++i) {
            if (!isChat(got.at(i), rig.chatText(i)))
                return fail(QStringLiteral("line %1 is %2").arg(i).arg(describe(got.at(i))));
        }
        return fail(QString());
    }

    // The keep-alive period and the periods a flood runs in
    // keepAliveWhileTheHostKeepsUp().
    static constexpr int kKeepUpPeriodMs = 1000;
    static constexpr int kKeepUpPeriods = 8;
    // The flood's bytes past which a reading that waited has read down what
    // the wait left behind, whatever the machine's pace: twice what both
    // sides may hold (the client's receive buffer, taken as 4 MiB at most,
    // and the largest send buffer a system gives, as the receivers count
    // it), since the flood runs ahead of the reading by as much again.
    static qint64 readPastBytes()
    {
        return 2 * ((qint64(4) << 20) + Rara::LYPosixSocket::largestSendBufferBytes());
    }
    // The keep-alive periods, on a row's clock, in which the flood was held
    // back (the reading was behind the server): each look() from the first
    // on that finds the count changed marks its period.
    struct HeldBackPeriods
    {
        explicit HeldBackPeriods(const FloodRig &rig) : rig(rig), last(rig.floodHeldBack ? rig.floodHeldBack() : 0) {}
        void look(qint64 atMs)
        {
            if (!rig.floodHeldBack)
                return;
            const int held = rig.floodHeldBack();
            if (held != last)
                periods.insert(atMs / kKeepUpPeriodMs);
            last = held;
        }
        const FloodRig &rig;
        int last;
        QSet<qint64> periods;
    };
    // A host that takes no time keeps up with the flood (kFloodRate), whose
    // bursts leave much of the receive buffer unread at one read or another;
    // the keep-alive period is kKeepUpPeriodMs. Empty when at least
    // kKeepUpPeriods - 1 keep-alives reached the server over the flood's
    // kKeepUpPeriods periods, the receiver kept its connection and the
    // chats came in order; else what is wrong. A period in which the host
    // fell behind after all (at a record it took, more waited than half-way
    // between kResumeAt and the bound, as some record does at every wait of
    // the reading) may hold the keep-alive due in it and the next: two fewer
    // may come for each (the row tests nothing on a machine too slow for the
    // flood, and says so). So may each period right after such a one in
    // which the reading was still behind the server (the flood was held
    // back, the client's system having no room for it), or in which the
    // flood had not yet brought readPastBytes() since: a hold lasts until the
    // reading has kept up with the server for a whole period, or read past
    // what both sides held at its wait. Periods in which the
    // reading was behind the server while the host kept up count for
    // nothing: no hold starts then. The longest time between two
    // keep-alives is printed, not judged.
    static QString keepAliveWhileTheHostKeepsUp(const FloodRig &rig)
    {
        FloodedHost host(rig, 0);
        host.slow = false;
        const auto fail = [&](const QString &why) { return host.finish(why); };
        host.dm->setKeepAlivePeriod(kKeepUpPeriodMs);
        if (!host.join())
            return fail(QStringLiteral("the chat did not start"));
        const int connections = rig.connections();
        QElapsedTimer flooding;
        QSet<qint64> behind;
        host.onRecord = [&] {
            if (flooding.isValid()
                && host.dm->queuedRecords() >= (Rara::LYHostQueue::kResumeAt + Rara::LYHostQueue::kMaxQueued) / 2)
                behind.insert(flooding.elapsed() / kKeepUpPeriodMs);
        };
        rig.startFlood();
        const int sent = rig.keepAlives();
        flooding.start();
        int seen = sent;
        qint64 lastBeat = 0;
        qint64 longest = 0;
        HeldBackPeriods readingBehind(rig);
        // The flood's bytes at the first look in each period.
        QMap<qint64, qint64> bytesAt;
        const auto look = [&] {
            const int now = rig.keepAlives();
            const qint64 at = flooding.elapsed();
            readingBehind.look(at);
            if (!bytesAt.contains(at / kKeepUpPeriodMs))
                bytesAt.insert(at / kKeepUpPeriodMs, rig.floodedBytes());
            if (now != seen) {
                longest = std::max(longest, at - lastBeat);
                lastBeat = at;
                seen = now;
            }
            return at;
        };
        waitFor([&] { return look() >= kKeepUpPeriods * kKeepUpPeriodMs; }, kKeepUpPeriods * kKeepUpPeriodMs * 4, 1);
        longest = std::max(longest, look() - lastBeat);
        const int beats = rig.keepAlives() - sent;
        rig.stopFlood();
        host.onRecord = nullptr;
        const int got = int(host.lines.size()) - host.joined;
        int hostBehind = 0;
        for (qint64 period : behind)
            hostBehind += period < kKeepUpPeriods;
        // The flood's bytes when a period began: at its first look, or the
        // nearest look before.
        const auto bytesWhen = [&](qint64 period) {
            auto it = bytesAt.upperBound(period);
            return it == bytesAt.begin() ? qint64(0) : std::prev(it).value();
        };
        // The periods the host fell behind in, and those after each in which
        // the reading was still behind the server, or had not yet read past
        // what the wait left behind: the flood had not yet brought, since
        // that period, readPastBytes().
        int periodsBehind = 0;
        bool held = false;
        qint64 behindEndedAt = -1;
        for (qint64 period = 0; period < kKeepUpPeriods; ++period) {
            const bool readingDown = behindEndedAt >= 0 && bytesWhen(period) - behindEndedAt < readPastBytes();
            held = behind.contains(period) || readingDown || (held && readingBehind.periods.contains(period));
            if (behind.contains(period))
                behindEndedAt = bytesWhen(period + 1);
            periodsBehind += held;
        }
        qInfo("%d keep-alives over %d periods of %d ms while the host kept up with %d chats (it fell behind in %d "
              "periods, the reading behind the server in %d, held by either in %d); the longest time between two: "
              "%lld ms",
              beats, kKeepUpPeriods, kKeepUpPeriodMs, got, hostBehind, int(readingBehind.periods.size()), periodsBehind, longest);
        if (beats < kKeepUpPeriods - 1 - 2 * periodsBehind)
            return fail(QStringLiteral("%1 keep-alives reached the server over %2 periods of a flood the host kept up "
                                       "with in %3 of them (%4 chats); the longest time between two: %5 ms")
                            .arg(beats)
                            .arg(kKeepUpPeriods)
                            .arg(kKeepUpPeriods - periodsBehind)
                            .arg(got)
                            .arg(longest));
        if (rig.connections() != connections)
            return fail(QStringLiteral("%1 connections where the receiver had %2").arg(rig.connections()).arg(connections));
        for (int i = 0; i < got; ++i) {
            if (!isChat(host.lines.at(host.joined + i), rig.chatText(i)))
                return fail(QStringLiteral("line %1 is %2").arg(i).arg(describe(host.lines.at(host.joined + i))));
        }
        return fail(QString());
    }

    // How long the host blocks, once, in keepAliveAfterOneLagOfTheHost(),
    // and the keep-alive periods after it whose keep-alives are printed.
    static constexpr int kOneLagMs = 600;
    static constexpr int kLagAtMostMs = 30000;
    static constexpr int kPeriodsAfterTheLag = 5;
    // How long the flood goes on after the lag at most, for the keep-alives
    // to come back: time for a loaded machine's reading to catch up.
    static constexpr int kBackWithinMs = 30000;
    // A host that takes no time keeps up with the flood (kFloodRate), but a
    // period into it blocks once at a record, for kOneLagMs and until the
    // reading waits for it with the receive buffer full (kLagAtMostMs at
    // most); then it keeps up again. The keep-alive period is kKeepUpPeriodMs. Empty when the
    // reading waited in the lag, kPeriodsAfterTheLag keep-alives reached
    // the server after it while the flood went on (within kBackWithinMs),
    // the receiver kept its connection and the chats came in order; else
    // what is wrong. Printed: the keep-alives in the kPeriodsAfterTheLag
    // periods right after the lag, when they came, and the periods after the
    // lag in which the reading waited for the host again or the flood was
    // held back (the reading behind it), which may hold them.
    static QString keepAliveAfterOneLagOfTheHost(const FloodRig &rig)
    {
        FloodedHost host(rig, 0);
        host.slow = false;
        const auto fail = [&](const QString &why) { return host.finish(why); };
        host.dm->setKeepAlivePeriod(kKeepUpPeriodMs);
        if (!host.join())
            return fail(QStringLiteral("the chat did not start"));
        const int connections = rig.connections();
        QElapsedTimer flooding;
        QElapsedTimer afterLag;
        bool lagged = false;
        bool waitedInLag = false;
        qint64 lagMs = 0;
        QSet<qint64> waited;
        // From the first look after the lag on.
        std::optional<HeldBackPeriods> heldBackIn;
        host.onRecord = [&] {
            if (!lagged && flooding.isValid() && flooding.elapsed() >= kKeepUpPeriodMs) {
                lagged = true;
                // At least kOneLagMs, and until the reading waits for the
                // host, however slowly a loaded machine floods.
                QElapsedTimer lag;
                lag.start();
                busy(kOneLagMs * 1000);
                while (!host.dm->readingWaitsForHost() && lag.elapsed() < kLagAtMostMs)
                    busy(1000);
                lagMs = lag.elapsed();
                // The attack is in place: the reading waits for the host.
                waitedInLag = host.dm->readingWaitsForHost();
                afterLag.start();
                return;
            }
            if (afterLag.isValid() && host.dm->readingWaitsForHost())
                waited.insert(afterLag.elapsed() / kKeepUpPeriodMs);
        };
        rig.startFlood();
        flooding.start();
        int atLag = -1;
        QList<qint64> beatsAt;
        const auto look = [&] {
            if (!afterLag.isValid())
                return;
            const int now = rig.keepAlives();
            const qint64 at = afterLag.elapsed();
            if (atLag < 0)
                atLag = now;
            while (atLag + beatsAt.size() < now)
                beatsAt.append(at);
            if (!heldBackIn)
                heldBackIn.emplace(rig);
            heldBackIn->look(at);
        };
        waitFor(
            [&] {
                look();
                return beatsAt.size() >= kPeriodsAfterTheLag || (afterLag.isValid() && afterLag.elapsed() >= kBackWithinMs);
            },
            (kBackWithinMs + kKeepUpPeriodMs) * 4, 1);
        const bool back = beatsAt.size() >= kPeriodsAfterTheLag;
        rig.stopFlood();
        host.onRecord = nullptr;
        if (!afterLag.isValid())
            return fail(QStringLiteral("the host never lagged: %1 chats came").arg(host.lines.size() - host.joined));
        const int got = int(host.lines.size()) - host.joined;
        QStringList at;
        for (qint64 ms : beatsAt)
            at << QString::number(ms);
        const auto periods = [](const QSet<qint64> &set) {
            QList<qint64> list = set.values();
            std::sort(list.begin(), list.end());
            QStringList out;
            for (qint64 p : list)
                out << QString::number(p);
            return out.isEmpty() ? QStringLiteral("none") : out.join(QLatin1Char(' '));
        };
        const int rightAfter = int(std::count_if(beatsAt.begin(), beatsAt.end(),
                                                 [](qint64 ms) { return ms < kPeriodsAfterTheLag * kKeepUpPeriodMs; }));
        qInfo("%d keep-alives in the %d periods of %d ms after the host blocked %lld ms; after it they came at +%s ms; "
              "periods after the lag in which the reading waited for the host again: %s; the flood was held back: "
              "%s; %d chats",
              rightAfter, kPeriodsAfterTheLag, kKeepUpPeriodMs, lagMs, qPrintable(at.join(QStringLiteral(", +"))),
              qPrintable(periods(waited)), qPrintable(periods(heldBackIn ? heldBackIn->periods : QSet<qint64>())), got);
        if (!waitedInLag)
            return fail(QStringLiteral("the reading did not wait for the host in its lag of %1 ms: %2 records waited")
                            .arg(lagMs)
                            .arg(host.dm->queuedRecords()));
        if (!back)
            return fail(QStringLiteral("%1 keep-alives reached the server in the %2 ms the flood went on after one "
                                       "lag of the host of %3 ms, where %4 were due; they came at +%5 ms after it")
                            .arg(beatsAt.size())
                            .arg(kBackWithinMs)
                            .arg(kOneLagMs)
                            .arg(kBackWithinMs / kKeepUpPeriodMs)
                            .arg(at.join(QStringLiteral(", +"))));
        if (rig.connections() != connections)
            return fail(QStringLiteral("%1 connections where the receiver had %2").arg(rig.connections()).arg(connections));
        for (int i = 0; i < got; ++i) {
            if (!isChat(host.lines.at(host.joined + i), rig.chatText(i)))
                return fail(QStringLiteral("line %1 is %2").arg(i).arg(describe(host.lines.at(host.joined + i))));
        }
        return fail(QString());
    }

    // What the server does to the reading: while it waits for a host that
    // lags, the server closes (serverClosesWhileReadingWaits()), closes
    // behind a full buffer (serverClosesBehindAFullBuffer()), or sends
    // slowly (keepAliveWhileTheReadingWaitsOnASlowServer()); or it floods a
    // host that keeps up (keepAliveWhileTheHostKeepsUp()), or one that lags
    // once (keepAliveAfterOneLagOfTheHost()).
    enum class Server { Closes, ClosesBehindAFullBuffer, SendsSlowly, FloodsAHostThatKeepsUp, FloodsAHostThatLagsOnce };
    // Column "server": the two closes, and for a chat with a keep-alive
    // (keepAlive names it, as "heartbeat") the slow server and the floods of
    // a host that keeps up and of one that lags once.
    static void addServersWhileTheReadingWaits(const char *keepAlive = nullptr)
    {
        QTest::addColumn<Server>("server");
        QTest::newRow("the server's close loses nothing") << Server::Closes;
        QTest::newRow("the server's close behind a full buffer loses nothing") << Server::ClosesBehindAFullBuffer;
        if (keepAlive) {
            QTest::addRow("a slow server still gets the %s", keepAlive) << Server::SendsSlowly;
            QTest::addRow("a host that keeps up with a flood has the %s at its period", keepAlive)
                << Server::FloodsAHostThatKeepsUp;
            QTest::addRow("a host that lags once behind a flood has the %s back at its period", keepAlive)
                << Server::FloodsAHostThatLagsOnce;
        }
    }
    // The row's check.
    static QString whileTheReadingWaits(const FloodRig &rig, Server server)
    {
        switch (server) {
        case Server::Closes:
            return serverClosesWhileReadingWaits(rig);
        case Server::ClosesBehindAFullBuffer:
            return serverClosesBehindAFullBuffer(rig);
        case Server::SendsSlowly:
            return keepAliveWhileTheReadingWaitsOnASlowServer(rig);
        case Server::FloodsAHostThatKeepsUp:
            return keepAliveWhileTheHostKeepsUp(rig);
        case Server::FloodsAHostThatLagsOnce:
            return keepAliveAfterOneLagOfTheHost(rig);
        }
        return QStringLiteral("no such server");
    }

    static QString serverCloses(const FloodRig &rig, bool behindAFullBuffer)
    {
        FloodedHost host(rig, kSlowHostUs);
        const auto fail = [&](const QString &why) { return host.finish(why); };
        if (!host.join())
            return fail(QStringLiteral("the chat did not start"));
        rig.startFlood();
        const bool endWithoutTheHost = rig.limitFlood && !behindAFullBuffer;
        if (endWithoutTheHost) {
            // The host's thread takes nothing until the server's end is in:
            // the reading fills what may wait and waits, with the rest of the
            // flood and the end behind it in the client's system, whatever
            // the machine's pace. (A host that took records meanwhile could
            // let the reading take the rest before the end came, and it would
            // never wait again.)
            // In whole batches, as the flood writes them.
            const auto batches = [](int chats) {
                return (chats + LYChatFlood::kBatch - 1) / LYChatFlood::kBatch * LYChatFlood::kBatch;
            };
            int all = batches(Rara::LYHostQueue::kMaxQueued + rig.oneRead + kPastTheBound);
            for (int tries = 1;; ++tries) {
                rig.limitFlood(all);
                if (!waitWithoutEvents([&] { return host.dm->readingWaitsForHost() && rig.flooded() >= all; }, 30000))
                    return fail(QStringLiteral("the reading never waited with the flood in: %1 records wait, %2 "
                                               "chats flooded")
                                    .arg(host.dm->queuedRecords())
                                    .arg(rig.flooded()));
                // The client's system must hold the rest. One that charges a
                // partly read packet's whole size against the buffer may have
                // no room for the last batches until the reading goes on (a
                // buffer the system has not grown, as on a loaded machine):
                // then the host takes records until it does, and the flood
                // brings what the host took, so that the reading waits again
                // with as much left as before (no more: each try is a new
                // chance for the system to take it).
                if (!rig.untaken || waitWithoutEvents([&] { return rig.untaken() == 0; }, 2000))
                    break;
                if (tries == kSetUpTries)
                    return fail(QStringLiteral("the client's system never took the whole flood while the reading "
                                               "waited (%1 tries): %2 bytes were left")
                                    .arg(tries)
                                    .arg(rig.untaken()));
                if (!waitFor([&] { return !host.dm->readingWaitsForHost(); }, 60000, 1))
                    return fail(QStringLiteral("the reading never went on after its wait"));
                all = rig.flooded() + batches(Rara::LYHostQueue::kMaxQueued - Rara::LYHostQueue::kResumeAt);
            }
        }
        const auto reachedTheBound = [&] {
            return host.dm->queuedRecords() >= Rara::LYHostQueue::kMaxQueued || host.dm->readingWaitsForHost();
        };
        if (!endWithoutTheHost && !waitFor(reachedTheBound, 30000, 1))
            return fail(QStringLiteral("the records waiting never reached the bound"));
        if (behindAFullBuffer) {
            // On, until the systems have no room for more.
            const int held = rig.floodHeldBack();
            if (!waitFor([&] { return rig.floodHeldBack() > held; }, 30000, 1))
                return fail(QStringLiteral("the flood was never held back: %1 chats flooded").arg(rig.flooded()));
            rig.endFlood(LYServerEnd::After::Written);
        } else {
            // A keep-alive on its way as the server closes cannot be helped:
            // the close comes while none is under way, the host's thread,
            // which runs the keep-alive clock, taking no events meanwhile
            // (unless the close waits for the client's system to make room).
            rig.endFlood(LYServerEnd::After::Taken);
        }
        const int flooded = rig.flooded();
        // Behind a full buffer the end waits for the reading, which waits
        // for the host.
        if (endWithoutTheHost ? !waitWithoutEvents(rig.serverEnded, 60000)
                              : (behindAFullBuffer || !waitWithoutEvents(rig.serverEnded, 5000))
                                    && !waitFor(rig.serverEnded, 60000, 1))
            return fail(QStringLiteral("the server's side never ended: %1 chats flooded, %2 reached the host")
                            .arg(flooded)
                            .arg(host.lines.size() - host.joined));
        const int heldAtEnd = rig.heldAtEnd ? rig.heldAtEnd() : 0;
        if (behindAFullBuffer && heldAtEnd <= 0)
            return fail(QStringLiteral("the server's system held nothing for the client at its end"));
        // The chats before the first status line, and the lines from there.
        const auto chatsThenLines = [&] {
            int chats = host.joined;
            while (chats < host.lines.size() && host.lines.at(chats).second != DanMuStatus)
                ++chats;
            return std::make_pair(chats - host.joined, int(host.lines.size()) - chats);
        };
        // The attack is in place: the reading waits while the server's end
        // is there and the keep-alive falls due, for kSlowPeriodsAfterClose
        // periods in a row (behind a full buffer the end may come as the
        // reading goes on at the host's thousand records: then from when it
        // waits again); unless the receiver took the connection for lost
        // meanwhile.
        QElapsedTimer waiting;
        bool lost = false;
        const bool waited = waitFor(
            [&] {
                lost = chatsThenLines().second > 0 || rig.receivedAfterEnd() > 0;
                if (lost)
                    return true;
                if (!host.dm->readingWaitsForHost()) {
                    waiting.invalidate();
                    return false;
                }
                if (!waiting.isValid())
                    waiting.start();
                return waiting.elapsed() >= kSlowPeriodsAfterClose * rig.keepAliveMs;
            },
            60000, 1);
        if (!waited)
            return fail(QStringLiteral("the reading never waited %1 keep-alive periods after the server closed: %2 "
                                       "records wait")
                            .arg(kSlowPeriodsAfterClose)
                            .arg(host.dm->queuedRecords()));
        host.slow = false;
        waitFor(
            [&] {
                const auto got = chatsThenLines();
                return rig.receivedAfterEnd() > 0 || (got.second > 0 && got.second >= rig.closeLines.size())
                       || (rig.closeLines.isEmpty() && got.first >= flooded);
            },
            120000);
        // Whatever still comes, comes now.
        QTest::qWait(300);
        const auto got = chatsThenLines();
        const int afterEnd = rig.receivedAfterEnd();
        const QList<Record> after = host.lines.mid(host.joined + got.first);
        qInfo("%d of %d chats reached the host before the close's lines; the server's end waited behind %d bytes, "
              "and it took %d after it",
              got.first, flooded, heldAtEnd, afterEnd);
        for (int i = 0; i < got.first; ++i) {
            if (!isChat(host.lines.at(host.joined + i), rig.chatText(i)))
                return fail(QStringLiteral("chat %1 is %2").arg(i).arg(describe(host.lines.at(host.joined + i))));
        }
        QList<Record> closeLines;
        for (const QString &line : rig.closeLines)
            closeLines.append({line, DanMuStatus});
        if (got.first != flooded || after != closeLines || afterEnd > 0)
            return fail(QStringLiteral("%1 of %2 chats reached the host, then %3 where the close gives %4; the server "
                                       "took %5 after it closed its side")
                            .arg(got.first)
                            .arg(flooded)
                            .arg(describeAll(after.mid(0, 8)))
                            .arg(describeAll(closeLines))
                            .arg(afterEnd));
        return fail(QString());
    }

    // A host that ends the chat from inside its own call into it: on one
    // of the lines the call hands it, the host deletes the chat or stops it.
    // OwnFirstLine: the call's own first status line. QueuedChat: the chat
    // afterTheGift(), queued behind a gift that waits for the first gift
    // list. QueuedFailure: the connection's failure line, queued behind both.
    // SessionStarting: a start's sessionStarting signal (a slot of it, as the
    // interface object has one), before the new session's first line.
    enum class On { OwnFirstLine, QueuedChat, QueuedFailure, SessionStarting };
    // What a platform's test gives for it.
    struct Rig
    {
        // A new receiver against the platform's fakes; the check owns it.
        std::function<Rara::LYDanMuReceiver *()> make;
        // Starts it on room and returns once it is in the room and its
        // start's lines are out; false when it did not get there.
        std::function<bool(Rara::LYDanMuReceiver &, const QString &room)> join;
        QString room;
        // The first line a start gives (not always inside the call); empty:
        // "准备连接弹幕~".
        QString startFirstLine;
        // The chat brings a gift that waits for the first gift list (the
        // platform's fake keeps the list from coming), then the chat
        // afterTheGift(). Empty for a receiver without a gift list.
        std::function<void()> pushHeldGift;
        // The connection fails, and the receiver reports it with a failure
        // line; empty for a platform that has none.
        std::function<void()> failConnection;
    };
    // Columns "end", "deletes" and "on": {stop, start without a stop} x {the
    // host deletes, the host stops} x {the call's own first line; with a
    // gift list, a queued chat; with a failure line, a queued failure line;
    // for a start, its sessionStarting}.
    static void addHostEndsInItsCallRows(bool giftList, bool failureLine)
    {
        QTest::addColumn<End>("end");
        QTest::addColumn<bool>("deletes");
        QTest::addColumn<On>("on");
        for (End end : {End::Stop, End::StartAgain}) {
            for (bool deletes : {true, false}) {
                for (On on : {On::OwnFirstLine, On::QueuedChat, On::QueuedFailure, On::SessionStarting}) {
                    if ((on == On::QueuedChat && !giftList) || (on == On::QueuedFailure && (!giftList || !failureLine))
                        || (on == On::SessionStarting && end != End::StartAgain))
                        continue;
                    const char *onText = on == On::OwnFirstLine  ? "its own first line"
                                         : on == On::QueuedChat    ? "a queued chat"
                                         : on == On::QueuedFailure ? "a queued failure line"
                                                                   : "the start's sessionStarting";
                    QTest::addRow("%s: the host %s on %s", end == End::Stop ? "stop" : "start without a stop",
                                  deletes ? "deletes" : "stops", onText)
                        << end << deletes << on;
                }
            }
        }
    }
    // Runs one row: joins, queues what the row needs, makes the call, and
    // the host ends the chat on the row's line (or signal). Empty when the
    // host got that line, the call went no further than the chat's existence
    // allowed (a deleted chat gets nothing more; a stopped one ends with the
    // stop's lines and does not start again), and the lines before it are
    // right; else what is wrong. Under the sanitizers a use of the deleted
    // chat fails the test by itself.
    static QString hostEndsInItsCall(const Rig &rig, End end, bool deletes, On on)
    {
        QPointer<Rara::LYDanMuReceiver> dm(rig.make());
        QList<Record> lines;
        // The index of the line the host ended the chat on; for a signal, of
        // the last line before it.
        int endedAt = -1;
        bool ended = false;
        bool armed = false;
        const QString firstLine = end == End::Stop          ? LYDanMuStatusText::prepareLeave()
                                  : rig.startFirstLine.isEmpty() ? LYDanMuStatusText::prepareDanMu()
                                                                 : rig.startFirstLine;
        const auto isTrigger = [&](const Record &line) {
            switch (on) {
            case On::OwnFirstLine:
                return line == Record{firstLine, DanMuStatus};
            case On::QueuedChat:
                return isChat(line, afterTheGift());
            case On::QueuedFailure:
                return line == Record{LYDanMuStatusText::connectFailed(), DanMuStatus};
            case On::SessionStarting:
                return false;
            }
            return false;
        };
        const auto endTheChat = [&] {
            ended = true;
            endedAt = lines.size() - 1;
            if (deletes)
                delete dm.data();
            else
                dm->stopDanMu();
        };
        QObject::connect(dm.data(), &Rara::LYDanMuReceiver::receiveMsg, dm.data(), [&](QString text, int kind) {
            lines.append({text, kind});
            if (armed && !ended && isTrigger(lines.last()))
                endTheChat();
        });
        // Directly, inside the start, as the interface object's own slot.
        QObject::connect(
            dm.data(), &Rara::LYDanMuReceiver::sessionStarting, dm.data(),
            [&](QString) {
                if (armed && !ended && on == On::SessionStarting)
                    endTheChat();
            },
            Qt::DirectConnection);
        const auto fail = [&](const QString &why) {
            delete dm.data();
            return why;
        };
        if (!rig.join(*dm, rig.room))
            return fail(QStringLiteral("the chat did not start"));
        int queued = 0;
        if (on == On::QueuedChat || on == On::QueuedFailure) {
            rig.pushHeldGift();
            queued = 2;
            if (on == On::QueuedFailure) {
                rig.failConnection();
                queued = 3;
            }
            if (!waitFor([&] { return dm->isHoldingRecords() && dm->queuedRecords() >= queued; }))
                return fail(QStringLiteral("%1 records queued of %2, %3")
                                .arg(dm->queuedRecords())
                                .arg(queued)
                                .arg(dm->isHoldingRecords() ? "the gift held" : "no gift held"));
        }
        const int before = lines.size();
        armed = true;
        if (end == End::Stop)
            dm->stopDanMu();
        else
            dm->startDanMu(rig.room);
        // A platform whose start reports from its connect job gives its
        // first line after the call.
        if (!waitFor([&] { return ended; }, 30000))
            return fail(QStringLiteral("the host never got the line it ends the chat on; after the call: %1")
                            .arg(describeAll(lines.mid(before))));
        if (deletes != dm.isNull())
            return fail(deletes ? QStringLiteral("the chat outlived its delete")
                                : QStringLiteral("the chat was deleted by a stop"));
        // Whatever the call or the chat had left to do comes now.
        QTest::qWait(300);
        const QList<Record> got = lines.mid(before);
        const int at = endedAt - before;
        if (on == On::SessionStarting) {
            // Nothing of the new session comes before its room is named.
            if (got.mid(0, at + 1).contains(Record{firstLine, DanMuStatus}))
                return fail(QStringLiteral("before sessionStarting: %1").arg(describeAll(got.mid(0, at + 1))));
        } else if (on != On::OwnFirstLine) {
            // The held gift, the chat, and (last) the failure line, first.
            if (at != queued - 1 || got.at(0).second != DanMuGift || !isChat(got.at(1), afterTheGift()))
                return fail(QStringLiteral("before the host ended the chat: %1").arg(describeAll(got.mid(0, at + 1))));
        } else if (at != 0) {
            return fail(QStringLiteral("before the call's first line: %1").arg(describeAll(got.mid(0, at))));
        }
        if (deletes) {
            if (got.size() != at + 1)
                return QStringLiteral("after the delete: %1").arg(describeAll(got.mid(at + 1)));
            return QString();
        }
        // A stopped chat: what the call had queued before the host's stop
        // (status lines, a page start's "connected" among them), the stop's
        // lines (twice for a stop inside a stop), then nothing: not a record,
        // nor a line of a chat that went on after them.
        const QList<Record> after = got.mid(at + 1);
        for (const Record &line : after) {
            if (line.second != DanMuStatus)
                return fail(QStringLiteral("after the host's stop: %1").arg(describeAll(after)));
        }
        if (after.isEmpty() || after.last().first != LYDanMuStatusText::left())
            return fail(QStringLiteral("the host's stop ended with %1").arg(describeAll(after)));
        // A stop before the new session's first line leaves none to come.
        if (on == On::SessionStarting && after.contains(Record{firstLine, DanMuStatus}))
            return fail(QStringLiteral("the start went on after the host's stop: %1").arg(describeAll(after)));
        if (dm->isSessionOpen())
            return fail(QStringLiteral("the chat runs on after the host's stop"));
        delete dm.data();
        return QString();
    }

private:
    using Record = QPair<QString, int>;

    // A receiver the rig makes for one of the flood checks, and its host,
    // which spends hostUs on each record while slow.
    class FloodedHost
    {
    public:
        FloodedHost(const FloodRig &rig, int hostUs) : dm(rig.make()), m_rig(rig)
        {
            QObject::connect(dm.data(), &Rara::LYDanMuReceiver::receiveMsg, dm.data(),
                             [this, hostUs](QString text, int kind) {
                                 lines.append({text, kind});
                                 if (onRecord)
                                     onRecord();
                                 if (slow)
                                     busy(hostUs);
                             });
        }
        FloodedHost(const FloodedHost &) = delete;
        FloodedHost &operator=(const FloodedHost &) = delete;
        ~FloodedHost() { delete dm.data(); }

        // Starts it on the rig's room; false when it did not get in there
        // with its start's lines out. The host's lines from then on are the
        // check's, from lines[joined].
        bool join()
        {
            const bool in = m_rig.join(*dm, m_rig.room);
            joined = lines.size();
            return in;
        }
        // The check ends: the flood stops, what waits goes out to nobody (not
        // to a slow host), and the receiver goes. Returns why (empty when
        // all was right).
        QString finish(const QString &why)
        {
            m_rig.stopFlood();
            if (dm)
                QObject::disconnect(dm.data(), &Rara::LYDanMuReceiver::receiveMsg, nullptr, nullptr);
            delete dm.data();
            return why;
        }

        QPointer<Rara::LYDanMuReceiver> dm;
        QList<Record> lines;
        // Called at each line, after it joined lines.
        std::function<void()> onRecord;
        bool slow = true;
        int joined = 0;

    private:
        const FloodRig &m_rig;
    };

    // The host at work on a record.
    static void busy(int us)
    {
        QElapsedTimer slot;
        slot.start();
        while (slot.nsecsElapsed() < us * 1000LL) {
        }
    }

    static QString describeAll(const QList<Record> &records)
    {
        QStringList out;
        for (const Record &record : records)
            out << describe(record);
        return out.isEmpty() ? QStringLiteral("nothing") : out.join(QStringLiteral(" | "));
    }

    template <class Lines>
    static bool contains(const Lines &lines, const QString &statusLine)
    {
        for (const auto &line : lines)
            if (kindOf(line) == DanMuStatus && textOf(line) == statusLine)
                return true;
        return false;
    }

    template <class Lines>
    static QString notAllBefore(const Lines &lines, const QString &endLine)
    {
        QList<Record> records;
        bool ended = false;
        for (const auto &line : lines) {
            if (kindOf(line) != DanMuStatus)
                records.append({textOf(line), kindOf(line)});
            else if ((ended = textOf(line) == endLine))
                break;
        }
        if (!ended)
            return QStringLiteral("no \"%1\"").arg(endLine);
        if (records.size() != kRecords)
            return QStringLiteral("%1 records before \"%2\" where %3 came; the first: %4")
                .arg(records.size())
                .arg(endLine)
                .arg(kRecords)
                .arg(records.isEmpty() ? QStringLiteral("none") : describe(records.first()));
        for (int i = 0; i < kRecords; ++i) {
            const Record &record = records.at(i);
            const bool right = i < kLines ? isChat(record, lineText(i))
                                          : i == kLines ? record.second == DanMuGift : isChat(record, afterTheGift());
            if (!right)
                return QStringLiteral("record %1 is %2").arg(i).arg(describe(record));
        }
        return QString();
    }

    template <class Lines>
    static QString notABeginningThenTheStop(const Lines &lines)
    {
        const QString leave = LYDanMuStatusText::prepareLeave();
        QList<Record> all;
        for (const auto &line : lines)
            all.append({textOf(line), kindOf(line)});
        const int end = all.indexOf({leave, DanMuStatus});
        if (end < 0)
            return QStringLiteral("no \"%1\"").arg(leave);
        for (int i = 0; i < end; ++i) {
            if (!isChat(all.at(i), lineText(i)))
                return QStringLiteral("line %1 before \"%2\" is %3").arg(i).arg(leave).arg(describe(all.at(i)));
        }
        if (all.size() != end + 2 || all.at(end + 1) != Record{LYDanMuStatusText::left(), DanMuStatus})
            return QStringLiteral("%1 lines after \"%2\" where the stop gives 1; the first: %3")
                .arg(all.size() - end - 1)
                .arg(leave)
                .arg(end + 1 < all.size() ? describe(all.at(end + 1)) : QStringLiteral("none"));
        return QString();
    }

    template <class Line>
    static QString textOf(const Line &line)
    {
        return line.text;
    }
    static QString textOf(const Record &line) { return line.first; }
    template <class Line>
    static int kindOf(const Line &line)
    {
        return line.kind;
    }
    static int kindOf(const Record &line) { return line.second; }

    static bool isChat(const Record &record, const QString &message)
    {
        return describe(record) == QStringLiteral("chat ") + message;
    }
    static QString describe(const Record &record) { return describedRecord(record.first, record.second); }
};

} // namespace LYTest

Q_DECLARE_METATYPE(LYTest::LYEndingSession::End)
Q_DECLARE_METATYPE(LYTest::LYEndingSession::On)
Q_DECLARE_METATYPE(LYTest::LYEndingSession::Call)
Q_DECLARE_METATYPE(LYTest::LYEndingSession::Server)

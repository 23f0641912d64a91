// Measures how long a chat message takes from the chat server's write to the
// receiver's receiveMsg on the owning thread: the real DouyuDM against the
// fake Douyu chat server on loopback. Not a test: it prints what it saw.
//
//   latency_DouyuDM [--seconds N]
//
// Two runs of N seconds (10 by default): 500 messages/s, where the p99 should
// stay under 10 ms, and 10,000 messages/s, where the delay should not grow
// (the last second's median close to the first's, everything delivered).
#include "DouyuDM.h"
#include "LYDanMuRecord.h"
#include "LYFakeDouyuServer.h"
#include "LYPercentile.h"
#include "LYTempAppData.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHash>
#include <QMutex>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

using LYTest::LYFakeDouyuServer;
using LYTest::percentile;

namespace {

// The steady clock does not jump when the system time is set, and it is the clock of the time
// points given to the write observer, so the two can be subtracted.
qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

const QByteArray kStampTag = "lat:";

// A chat message shaped like the platform's (about 300 bytes), its text
// carrying the moment it was written.
QByteArray stampedMessage(int serial, qint64 stampNs)
{
    // The text reads like lat:123456789; with the semicolon ending the number. It holds neither @
    // nor a slash, so the protocol's escaping leaves it unchanged and the same search works on
    // frames and on records.
    const QString text = QString::fromLatin1(kStampTag) + QString::number(stampNs) + QStringLiteral(";");
    return LYFakeDouyuServer::frame({{QStringLiteral("type"), QStringLiteral("chatmsg")},
                                     {QStringLiteral("rid"), QStringLiteral("4321")},
                                     {QStringLiteral("ct"), QStringLiteral("2")},
                                     {QStringLiteral("uid"), QString::number(100000 + serial)},
                                     {QStringLiteral("nn"), QStringLiteral("观众%1").arg(serial % 1000)},
                                     {QStringLiteral("txt"), text},
                                     {QStringLiteral("cid"), QStringLiteral("6b0d8e5a3c2f41d7a9e1000000000000")},
                                     {QStringLiteral("ic"), QStringLiteral("avatar_v3/201905/0c1d2e3f4a5b6c7d")},
                                     {QStringLiteral("level"), QStringLiteral("23")},
                                     {QStringLiteral("sahf"), QStringLiteral("0")},
                                     {QStringLiteral("nl"), QStringLiteral("0")},
                                     {QStringLiteral("bnn"), QStringLiteral("鱼丸")},
                                     {QStringLiteral("bl"), QStringLiteral("7")},
                                     {QStringLiteral("brid"), QStringLiteral("4321")},
                                     {QStringLiteral("hc"), QStringLiteral("a1b2c3d4e5f6")},
                                     {QStringLiteral("el"), QString()},
                                     {QStringLiteral("lk"), QString()},
                                     {QStringLiteral("dms"), QStringLiteral("5")},
                                     {QStringLiteral("pdg"), QStringLiteral("42")},
                                     {QStringLiteral("pdk"), QStringLiteral("78")}});
}

// The first stamp in a text, -1 when it has none.
qint64 stampOf(const QByteArray &bytes)
{
    // For "lat:42;" at is 0 and end is 6, so 6 - 0 - 4 = 2 characters are read. In a batch of many
    // messages the first stamp is enough, because the whole batch shares one.
    const int at = bytes.indexOf(kStampTag);
    if (at < 0)
        return -1;
    const int end = bytes.indexOf(';', at);
    bool ok = false;
    const qint64 stamp = bytes.mid(at + kStampTag.size(), end - at - kStampTag.size()).toLongLong(&ok);
    return ok ? stamp : -1;
}

qint64 stampOf(const QString &record)
{
    return stampOf(record.toUtf8());
}

struct Sample
{
    // The moment the batch was built, which serves to sort samples into seconds. latencyMs counts
    // from the later moment when the fake server wrote the bytes.
    qint64 sentNs;
    double latencyMs;
};

struct Result
{
    int rate = 0;
    int sent = 0;
    std::vector<Sample> samples;
    qint64 startNs = 0;
    int seconds = 0;

    std::vector<double> all() const
    {
        std::vector<double> out;
        out.reserve(samples.size());
        for (const Sample &s : samples)
            out.push_back(s.latencyMs);
        return out;
    }
    // Latencies of the messages sent in second `second` of the run.
    std::vector<double> ofSecond(int second) const
    {
        std::vector<double> out;
        for (const Sample &s : samples) {
            // Whole-number division gives the second: a message stamped 2.4 s after the start
            // belongs to second 2.
            if ((s.sentNs - startNs) / 1000000000 == second)
                out.push_back(s.latencyMs);
        }
        return out;
    }
};

// Sends `rate` messages a second for `seconds` seconds, in a batch each
// millisecond, and collects what reaches receiveMsg; waits at most `drainMs`
// after the last write for the rest.
Result measure(Rara::DouyuDM &dm, LYFakeDouyuServer &chat, int rate, int seconds, int drainMs)
{
    Result result;
    result.rate = rate;
    result.seconds = seconds;
    const int total = rate * seconds;
    result.samples.reserve(size_t(total));

    // A batch's stamp is when it was built; the fake reports when it
    // actually left, after its own queueing, and that moment is the start.
    QMutex writesMutex;
    // Maps a batch's stamp to the moment it left. Each message of a batch finds the same entry.
    QHash<qint64, qint64> leftAt;
    chat.tcp().setWriteObserver([&](int, const QByteArray &bytes, std::chrono::steady_clock::time_point sentAt) {
        // Writes without a stamp, such as protocol answers, are skipped.
        const qint64 stamp = stampOf(bytes);
        if (stamp < 0)
            return;
        const qint64 ns = std::chrono::duration_cast<std::chrono::nanoseconds>(sentAt.time_since_epoch()).count();
        QMutexLocker lock(&writesMutex);
        leftAt.insert(stamp, ns);
    });
    std::vector<std::pair<qint64, qint64>> arrivals; // stamp, arrival
    arrivals.reserve(size_t(total));
    QMetaObject::Connection listening =
        QObject::connect(&dm, &Rara::DouyuDM::receiveMsg, &dm, [&arrivals](QString text, int kind) {
            if (kind != DanMuBarrage)
                return;
            const qint64 stamp = stampOf(text);
            if (stamp >= 0)
                arrivals.emplace_back(stamp, nowNs());
        });

    std::atomic<bool> sendingDone{false};
    // Set before the thread starts, since the sender takes its schedule from it.
    result.startNs = nowNs();
    std::thread sender([&] {
        const qint64 start = result.startNs;
        int sent = 0;
        while (sent < total) {
            const qint64 elapsed = nowNs() - start;
            // The number that should be out by now: at 500 a second and 10 ms elapsed it is 5 + 1
            // = 6. Working from the elapsed time lets a late wake-up be made good with a larger
            // batch, so the rate holds on average; min() stops at the total.
            const int due = std::min(total, int(elapsed * rate / 1000000000) + 1);
            if (due > sent) {
                QByteArray batch;
                const qint64 stamp = nowNs();
                for (; sent < due; ++sent)
                    batch += stampedMessage(sent, stamp);
                chat.push(batch);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        sendingDone = true;
    });

    // Running an event loop, rather than sleeping, lets receiveMsg reach this thread while the
    // sender works.
    QEventLoop loop;
    QTimer poll;
    QElapsedTimer drain;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (!sendingDone)
            return;
        // The wait starts at the first poll that sees the sender finished. It ends when all
        // messages are in or after drainMs, so lost messages cannot hang the run; they show up as
        // fewer samples than sent.
        if (!drain.isValid())
            drain.start();
        if (int(arrivals.size()) >= total || drain.elapsed() > drainMs)
            loop.quit();
    });
    poll.start(20);
    loop.exec();
    // The thread, the connection and the observer all refer to locals of this function, and dm and
    // chat live on into the next run, so all three must be ended before returning.
    sender.join();
    QObject::disconnect(listening);
    chat.tcp().setWriteObserver(nullptr);
    for (const auto &arrival : arrivals) {
        // When no write was reported for a stamp, the build time stands in, and the latency then
        // includes the server's queueing. A message that left at 1,000,000 ns and arrived at
        // 3,500,000 ns counts as 2.5 ms.
        const qint64 left = leftAt.value(arrival.first, arrival.first);
        result.samples.push_back({arrival.first, double(arrival.second - left) / 1e6});
    }
    result.sent = total;
    return result;
}

void printRow(const Result &r)
{
    const std::vector<double> all = r.all();
    const std::vector<double> first = r.ofSecond(0);
    const std::vector<double> last = r.ofSecond(r.seconds - 1);
    // A last-second median of -1 means that no sample was stamped in that second; it is not a
    // time.
    std::printf("%8d %8d %9d %8.2f %8.2f %9.2f %12.2f %12.2f\n", r.rate, r.sent, int(r.samples.size()),
                percentile(all, 0.5), percentile(all, 0.99), all.empty() ? 0.0 : *std::max_element(all.begin(), all.end()),
                percentile(first, 0.5), last.empty() ? -1.0 : percentile(last, 0.5));
}

void quietDebug(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // Warnings and worse still come through, on stderr, so they stay out of a table redirected
    // from stdout.
    if (type == QtDebugMsg || type == QtInfoMsg)
        return;
    std::fprintf(stderr, "%s\n", qPrintable(message));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    int seconds = 10;
    const QStringList args = app.arguments();
    const int at = args.indexOf(QStringLiteral("--seconds"));
    // Index 0 is the program itself. Text that is no number converts to 0 and is raised to 2, the
    // least at which the first and last second are different ones.
    if (at > 0 && at + 1 < args.size())
        seconds = qMax(2, args.at(at + 1).toInt());
    // The session log's lines would drown the table.
    qInstallMessageHandler(quietDebug);

    LYTest::LYTempAppData appData;
    LYFakeDouyuServer chat;
    if (!chat.listen()) {
        std::fprintf(stderr, "the fake chat server could not listen\n");
        return 1;
    }
    // The server has to be listening first, because its port goes into the address, and the
    // services must be written before the receiver starts and connects.
    appData.writeServices({{QStringLiteral("douyu.chat"), QStringLiteral("tcp://127.0.0.1:%1").arg(chat.port())},
                           {QStringLiteral("douyu.api"), QString()},
                           {QStringLiteral("douyu.web"), QStringLiteral("https://www.site.test")},
                           {QStringLiteral("douyu.avatar"), QString()},
                           {QStringLiteral("giftlist.api"), QString()}});

    Rara::DouyuDM dm;
    dm.startDanMu(QStringLiteral("https://www.site.test/4321"));
    // Sending begins after the join request has been seen; otherwise the first samples would
    // include connecting and logging in, or be missing.
    if (!chat.waitForRequests(QStringLiteral("joingroup"), 1, 10000)) {
        std::fprintf(stderr, "the receiver did not join the room\n");
        return 1;
    }

    std::printf("latency_DouyuDM: chat server write -> receiveMsg on the owning thread, loopback\n");
    // The size is that of the message with serial 0. Later names have up to three digits instead
    // of one, so those messages are slightly longer.
    std::printf("chat message of %d bytes; %d s per rate; times in ms\n\n", int(stampedMessage(0, nowNs()).size()),
                seconds);
    std::printf("%8s %8s %9s %8s %8s %9s %12s %12s\n", "msg/s", "sent", "received", "p50", "p99", "max",
                "1st s p50", "last s p50");

    const Result slow = measure(dm, chat, 500, seconds, 5000);
    printRow(slow);
    // The second run takes several seconds, and buffered output would hide the first row until
    // then.
    std::fflush(stdout);
    const Result fast = measure(dm, chat, 10000, seconds, 10000);
    printRow(fast);

    const double slowP99 = percentile(slow.all(), 0.99);
    const double firstP50 = percentile(fast.ofSecond(0), 0.5);
    const std::vector<double> lastSecond = fast.ofSecond(fast.seconds - 1);
    const bool allThere = int(fast.samples.size()) == fast.sent;
    // All messages must have arrived, and the last second's median must be less than 10 ms above
    // the first's: with 0.8 ms at the start it has to stay under 10.8 ms. An empty last second
    // counts as not held and is tested before its median is taken.
    const bool held = allThere && !lastSecond.empty() && percentile(lastSecond, 0.5) < firstP50 + 10.0;
    // A lost message leaves no sample and so cannot raise the p99; that is why the yes also needs
    // the full count.
    std::printf("\n500 msg/s, p99 under 10 ms: %s (%.2f ms, %d of %d received)\n",
                slowP99 < 10.0 && int(slow.samples.size()) == slow.sent ? "yes" : "NO", slowP99,
                int(slow.samples.size()), slow.sent);
    std::printf("10,000 msg/s held, no growing delay: %s (%d of %d received; median %.2f ms in the first second, "
                "%.2f ms in the last)\n",
                held ? "yes" : "NO", int(fast.samples.size()), fast.sent, firstP50,
                lastSecond.empty() ? -1.0 : percentile(lastSecond, 0.5));

    dm.stopDanMu();
    // The verdicts are printed and do not change the exit code; 1 is returned just for a failed
    // setup.
    return 0;
}

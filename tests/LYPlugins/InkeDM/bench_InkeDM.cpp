// What Inke's reading thread costs a chat: the real receiver against the
// fake socket.io server, which floods its websocket with one chat a frame at
// 50,000 a second while the host (this thread) keeps up. The figure is the
// reading thread's time on a core (the system's count of it,
// /proc/self/task/<id>/schedstat) over the flood, divided by the chats that
// reached the host. Beside it, from the same run: the same frames decoded to
// records by the codec and the record writer alone on this thread, the least
// any reading of them costs. Run by hand: build/bin/bench_InkeDM [chats].
#include "InkeCodec.h"
#include "InkeRecordWriter.h"
#include "InkeRig.h"
#include "LYSystemThreads.h"

#include <QCoreApplication>

#include <cstdio>
#include <map>

namespace {

using LYTest::LYFakeInkeServer;

constexpr int kRate = 50000;

QString frame(int i)
{
    return LYFakeInkeServer::messageFrame(
        LYFakeInkeServer::chat(QStringLiteral("观众%1").arg(i % 97), i % 40, QStringLiteral("主播好厉害 666 第%1条").arg(i)),
        100000 + i);
}

// Nanoseconds on a core of each of this process's threads, by id.
std::map<int, qint64> threadTimes()
{
    std::map<int, qint64> ns;
    for (int id : LYTest::LYSystemThreads::all())
        ns[id] = LYTest::LYSystemThreads::cpuNs(id);
    return ns;
}

} // namespace

int main(int argc, char **argv)
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    QCoreApplication app(argc, argv);
    const int chats = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 200000;

    // The receiver, its reading thread named after its class.
    double receiverUs = -1;
    QString thread;
    int got = 0;
    {
        InkeRig rig;
        if (!rig.setUp() || !rig.startAndConnect()) {
            std::fprintf(stderr, "the receiver did not connect\n");
            return 1;
        }
        const int before = rig.records().size();
        const std::map<int, qint64> start = threadTimes();
        rig.chat.startFlood(&frame, kRate);
        LYTest::waitFor([&] { return rig.got.size() - before - 2 >= chats; }, chats / kRate * 1000 * 20);
        rig.chat.stopFlood();
        got = rig.records().size() - before;
        for (const auto &t : threadTimes()) {
            const QString name = QString::fromUtf8(LYTest::LYSystemThreads::name(t.first));
            if (!name.contains(QLatin1String("InkeDM")))
                continue;
            const auto was = start.find(t.first);
            receiverUs = double(t.second - (was == start.end() ? 0 : was->second)) / 1000.0 / qMax(got, 1);
            thread = name;
        }
        rig.dm->stopDanMu();
    }

    // The codec and the record writer alone, on the same frames.
    QStringList frames;
    for (int i = 0; i < chats; ++i)
        frames << frame(i);
    int written = 0;
    const Rara::InkeRecordWriter writer([&](const QString &, int) { ++written; });
    const Rara::InkeCodec codec([&](Rara::InkeCodec::Event, const Rara::InkeMessage &m) { writer.write(m); });
    const int self = LYTest::LYSystemThreads::currentId();
    const qint64 decodeStart = LYTest::LYSystemThreads::cpuNs(self);
    for (const QString &f : frames)
        codec.decode(f);
    const double decodeUs = double(LYTest::LYSystemThreads::cpuNs(self) - decodeStart) / 1000.0 / qMax(written, 1);

    std::printf("%-44s %12s %10s\n", "", "us a chat", "chats");
    std::printf("%-44s %12.2f %10d\n", qPrintable(QStringLiteral("reading thread (%1)").arg(thread)), receiverUs, got);
    std::printf("%-44s %12.2f %10d\n", "baseline: codec and record writer alone", decodeUs, written);
    return receiverUs < 0 ? 1 : 0;
}

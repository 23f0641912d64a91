// Records per second from a captured-style chat stream: mostly chat, some
// gifts, entries of both kinds, block notices, heartbeat answers and now and
// then a compressed packet, fed in reads of uneven size so packets straddle
// reads. Three figures from one run: decoding alone, decoding to records,
// and the baseline, one QJsonDocument::toJson(Compact) of each of the same
// records. The platform's gifts carry their names and prices: no gift table.
#include "BilibiliCodec.h"
#include "BilibiliRecordWriter.h"
#include "LYFakeBilibiliServer.h"
#include "LYRecordBenchmark.h"

namespace {

using LYTest::LYFakeBilibiliServer;

QByteArray capturedStream(int messages)
{
    using S = LYFakeBilibiliServer;
    QByteArray stream = S::joinAnswer();
    for (int i = 0; i < messages; ++i) {
        const int uid = 100000 + i;
        const QString name = QStringLiteral("观众%1").arg(i % 97);
        switch (i % 20) {
        case 0:
        case 10:
            stream += S::message(S::gift(uid, name, QStringLiteral("辣条"), 1, 1 + i % 3, 100));
            break;
        case 5:
            stream += S::message(S::gift(uid, name, QStringLiteral("小电视"), 25, 1, 1245000));
            break;
        case 7:
            stream += S::message(S::welcome(name, i % 40 == 7 ? QJsonValue(QStringLiteral("1")) : QJsonValue(0)));
            break;
        case 13:
            stream += S::message(S::welcomeGuard(name, 3));
            break;
        case 17:
            stream += S::heartbeatAnswer(uint(5000 + i));
            break;
        case 18:
            stream += S::packet(5, qCompress(S::message(S::roomBlock(name))).mid(4), 2);
            break;
        case 19:
            stream += S::message(S::roomBlock(name));
            break;
        default:
            stream += S::message(S::danmu(uid, name, QStringLiteral("主播好厉害 666 第%1条 \"引号\"").arg(i), i % 40));
        }
    }
    return stream;
}

} // namespace

int main(int argc, char **argv)
{
    // No gift table, no file: only the terminal is kept quiet.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    QCoreApplication app(argc, argv);
    LYTest::registerRecordBenchmarks<Rara::BilibiliCodec>(capturedStream(1000), [](LYTest::LYRecordCounter &counter) {
        return Rara::BilibiliRecordWriter([&counter](const QString &text, int kind) { counter(text, kind); });
    });
    return LYTest::runRecordBenchmarks(argc, argv);
}

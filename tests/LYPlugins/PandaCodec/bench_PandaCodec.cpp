// Records per second from a captured-style chat stream: mostly chat, some
// bamboos and paid gifts, messages of other types and heartbeat answers, each
// behind its binary header, fed in reads of uneven size so messages straddle
// reads. Three figures from one run: decoding alone, decoding to records, and
// the baseline, one QJsonDocument::toJson(Compact) of each of the same records.
#include "LYFakePandaServer.h"
#include "LYRecordBenchmark.h"
#include "PandaCodec.h"
#include "PandaRecordWriter.h"

namespace {

using LYTest::LYFakePandaServer;

QByteArray capturedStream(int messages)
{
    QByteArray stream;
    for (int i = 0; i < messages; ++i) {
        const int rid = 100000 + i;
        const QString name = QStringLiteral("观众%1").arg(i % 97);
        switch (i % 20) {
        case 0:
        case 10:
            stream += LYFakePandaServer::bambooMessage(rid, name, QString::number(100 * (1 + i % 5)));
            break;
        case 5:
            stream += LYFakePandaServer::giftMessage(QString::number(rid), name, QStringLiteral("火箭"),
                                                     QStringLiteral("50000"), QString::number(1 + i % 3));
            break;
        case 7:
            // Room notices the writer does not turn into records.
            stream += LYFakePandaServer::message(QStringLiteral("205"), {{"content", QString::number(i)}});
            break;
        case 13:
            stream += LYFakePandaServer::heartbeatAnswer();
            break;
        default:
            stream += LYFakePandaServer::chatMessage(QString::number(rid), name,
                                                     QStringLiteral("主播好厉害 666 第%1条 \"引号\"").arg(i),
                                                     QString::number(i % 40));
        }
    }
    return stream;
}

} // namespace

int main(int argc, char **argv)
{
    // Keep the run away from the user's files and the terminal quiet.
    qputenv("TZ", "Asia/Shanghai");
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    QCoreApplication app(argc, argv);
    LYTest::LYTempAppData appData;

    LYTest::registerRecordBenchmarks<Rara::PandaCodec>(capturedStream(1000), [](LYTest::LYRecordCounter &counter) {
        return Rara::PandaRecordWriter(QStringLiteral("https://img.example/bamboo.png"),
                                       [&counter](const QString &text, int kind) { counter(text, kind); });
    });
    return LYTest::runRecordBenchmarks(argc, argv);
}

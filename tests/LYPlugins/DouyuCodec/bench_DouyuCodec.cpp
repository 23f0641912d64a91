// Records per second from a captured-style chat stream: mostly chat, some
// gifts and entries, fed in reads of uneven size so frames straddle reads.
// Three figures from one run: decoding alone, decoding to records (gifts
// looked up in a real gift table of 300 entries), and the baseline, one
// QJsonDocument::toJson(Compact) of each of the same records.
#include "DouyuCodec.h"
#include "DouyuRecordWriter.h"
#include "LYFakeDouyuServer.h"
#include "LYGiftTable.h"
#include "LYRecordBenchmark.h"

namespace {

using LYTest::LYFakeDouyuServer;

constexpr int kFirstGiftId = 100;
constexpr int kGifts = 300;

QByteArray capturedStream(int messages)
{
    QByteArray stream = LYFakeDouyuServer::loginAnswer();
    for (int i = 0; i < messages; ++i) {
        const QString uid = QString::number(100000 + i);
        const QString name = QStringLiteral("观众%1").arg(i % 97);
        switch (i % 10) {
        case 0:
        case 5: {
            // Now and then a gift the table does not know.
            const int gift = i % 50 == 0 ? 99999 : kFirstGiftId + (i * 37) % kGifts;
            stream += LYFakeDouyuServer::giftMessage(uid, name, QString::number(gift), QString::number(1 + i % 3),
                                                     QString::number(i % 20), QStringLiteral("15"),
                                                     QStringLiteral("avatar/face/201712/abc"));
            break;
        }
        case 7:
            stream += LYFakeDouyuServer::entryMessage(uid, name, QString::number(i % 9), QStringLiteral("30"),
                                                      QStringLiteral("avatar/face/201712/abc"));
            break;
        default:
            stream += LYFakeDouyuServer::chatMessage(uid, name, QStringLiteral("主播好厉害 666 第%1条 / type @").arg(i),
                                                     QStringLiteral("12"), QStringLiteral("avatar/face/201712/abc"));
        }
    }
    return stream;
}

} // namespace

int main(int argc, char **argv)
{
    // Keep the run away from the user's files and the terminal quiet.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    QCoreApplication app(argc, argv);
    LYTest::LYTempAppData appData;
    appData.writeServices({{QStringLiteral("giftlist.api"), QString()}});
    LYTest::writeGiftCache(appData, QStringLiteral("douyuGiftJson.json"), kFirstGiftId, kGifts, 100);
    LYGiftTable gifts(QStringLiteral("douyu"), QStringLiteral("douyuGiftJson.json"));
    gifts.load();

    LYTest::registerRecordBenchmarks<Rara::DouyuCodec>(capturedStream(1000), [&gifts](LYTest::LYRecordCounter &counter) {
        return Rara::DouyuRecordWriter([&gifts](const QString &id) { return gifts.gift(id); },
                                       [&counter](const QString &text, int kind) { counter(text, kind); },
                                       QUrl(QStringLiteral("https://img.test")));
    });
    return LYTest::runRecordBenchmarks(argc, argv);
}

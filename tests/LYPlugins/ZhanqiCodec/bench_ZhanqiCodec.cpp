// Records per second from a captured-style chat stream: mostly chat, some
// gifts (of this room and others), fan notices, car entries and keep-alive
// prompts, fed in reads of uneven size so frames straddle reads. Three
// figures from one run: decoding alone, decoding to records (gifts looked up
// in a real gift table of 300 entries), and the baseline, one
// QJsonDocument::toJson(Compact) of each of the same records.
#include "LYFakeZhanqiServer.h"
#include "LYGiftTable.h"
#include "LYRecordBenchmark.h"
#include "ZhanqiCodec.h"
#include "ZhanqiRecordWriter.h"

namespace {

using LYTest::LYFakeZhanqiServer;

constexpr int kFirstGiftId = 100;
constexpr int kGifts = 300;

QByteArray capturedStream(int messages)
{
    QByteArray stream = LYFakeZhanqiServer::serverCheckAnswer() + LYFakeZhanqiServer::loginAnswer();
    for (int i = 0; i < messages; ++i) {
        const int uid = 100000 + i;
        const QString name = QStringLiteral("观众%1").arg(i % 97);
        switch (i % 20) {
        case 0:
        case 10: {
            // Now and then a gift the table does not know.
            const int gift = i % 100 == 0 ? 99999 : kFirstGiftId + (i * 37) % kGifts;
            stream += LYFakeZhanqiServer::giftMessage(123456, uid, name, gift, QStringLiteral("鲜花"), 1 + i % 3);
            break;
        }
        case 5:
            stream += LYFakeZhanqiServer::giftMessage(777, uid, name, 100, QStringLiteral("鲜花"), 1);
            break;
        case 7:
            stream += LYFakeZhanqiServer::fansLevelNotice(name);
            break;
        case 13:
            stream += LYFakeZhanqiServer::carShow(name, QStringLiteral("开着跑车进入了房间"));
            break;
        case 17:
            stream += LYFakeZhanqiServer::userOnline();
            break;
        case 19:
            stream += LYFakeZhanqiServer::chatMessage(uid, name, QStringLiteral("注意发言"), 30, 1);
            break;
        default:
            stream += LYFakeZhanqiServer::chatMessage(uid, name, QStringLiteral("主播好厉害 666 第%1条 \"引号\"").arg(i),
                                                      i % 40);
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
    appData.writeServices({{QStringLiteral("giftlist.api"), QString()}});
    LYTest::writeGiftCache(appData, Rara::ZhanqiRecordWriter::giftCacheFileName(), kFirstGiftId, kGifts, 15);
    LYGiftTable gifts(QString(), Rara::ZhanqiRecordWriter::giftCacheFileName(),
                      &Rara::ZhanqiRecordWriter::defaultGiftEntry);
    gifts.load();

    LYTest::registerRecordBenchmarks<Rara::ZhanqiCodec>(capturedStream(1000), [&gifts](LYTest::LYRecordCounter &counter) {
        return Rara::ZhanqiRecordWriter(QStringLiteral("123456"), [&gifts](const QString &id) { return gifts.gift(id); },
                                        [&counter](const QString &text, int kind) { counter(text, kind); });
    });
    return LYTest::runRecordBenchmarks(argc, argv);
}

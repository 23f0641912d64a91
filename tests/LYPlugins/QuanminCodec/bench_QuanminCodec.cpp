// Records per second from a captured-style chat stream: mostly chat, some
// gifts (now and then one the table lacks), entries of viewers and VIPs,
// and frames that carry nothing, fed in reads of uneven size so frames
// straddle reads. Three figures from one run: decoding alone, decoding to
// records (gifts looked up in a real gift table of 300 entries), and the
// baseline, one QJsonDocument::toJson(Compact) of each of the same records.
#include "LYFakeQuanminServer.h"
#include "LYGiftTable.h"
#include "LYRecordBenchmark.h"
#include "QuanminCodec.h"
#include "QuanminRecordWriter.h"

namespace {

using LYTest::LYFakeQuanminServer;

constexpr int kFirstGiftId = 100;
constexpr int kGifts = 300;

QByteArray capturedStream(int messages)
{
    QByteArray stream;
    for (int i = 0; i < messages; ++i) {
        const int uid = 100000 + i;
        const QString nick = QStringLiteral("观众%1").arg(i % 97);
        switch (i % 20) {
        case 0:
        case 10: {
            const int type = i % 100 == 0 ? 99999 : kFirstGiftId + (i * 37) % kGifts;
            stream += LYFakeQuanminServer::giftMessage(type, QString::number(uid), nick, QStringLiteral("小心心"),
                                                       1 + i % 3, 1 + i % 5);
            break;
        }
        case 5:
            stream += LYFakeQuanminServer::giftMessage(1, QString::number(uid), nick, QStringLiteral("鱼丸"), 1);
            break;
        case 7:
            stream += LYFakeQuanminServer::entryMessage(nick, false, QStringLiteral("x:avatar/u.jpg"));
            break;
        case 13:
            stream += LYFakeQuanminServer::entryMessage(nick, true, QStringLiteral("x:avatar/v.jpg"));
            break;
        case 17:
            // A frame of another version: skipped.
            stream += LYFakeQuanminServer::message(QJsonObject{{QStringLiteral("type"), 0}}, 2);
            break;
        case 19:
            stream += LYFakeQuanminServer::chatMessage(uid, nick, QStringLiteral("注意发言"), true);
            break;
        default:
            stream += LYFakeQuanminServer::chatMessage(uid, nick,
                                                       QStringLiteral("主播好厉害 666 第%1条 \"引号\"").arg(i));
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
    LYTest::writeGiftCache(appData, Rara::QuanminRecordWriter::giftCacheFileName(), kFirstGiftId, kGifts, 100);
    LYGiftTable gifts(QString(), Rara::QuanminRecordWriter::giftCacheFileName(),
                      &Rara::QuanminRecordWriter::defaultGiftEntry);
    gifts.load();

    LYTest::registerRecordBenchmarks<Rara::QuanminCodec>(
        capturedStream(1000), [&gifts](LYTest::LYRecordCounter &counter) {
            return Rara::QuanminRecordWriter([&gifts](const QString &id) { return gifts.gift(id); },
                                             [&counter](const QString &text, int kind) { counter(text, kind); },
                                             QUrl(QStringLiteral("https://avatar.test")));
        });
    return LYTest::runRecordBenchmarks(argc, argv);
}

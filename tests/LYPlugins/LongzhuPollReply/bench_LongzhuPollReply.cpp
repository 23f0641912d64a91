// Records per second from captured-style poll replies: mostly chat, some
// gifts (now and then one the table lacks), grade and VIP entries and
// viewers' entries that give nothing. Three figures from one run: decoding
// alone, decoding to records (gifts looked up in a real gift table of 300
// entries), and the baseline, one QJsonDocument::toJson(Compact) of each of
// the same records.
#include "LYGiftTable.h"
#include "LYRecordBenchmark.h"
#include "LongzhuPollReply.h"
#include "LongzhuRecordWriter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

constexpr int kFirstGiftId = 100;
constexpr int kGifts = 300;
constexpr int kMessagesPerReply = 20;

// Poll replies one after another, each ended by a line break: the kit's
// stream benchmarks then see one reply per "frame".
class ReplyStream
{
public:
    enum class Event { Message };
    using Callback = std::function<void(Event, const LongzhuMessage &)>;

    explicit ReplyStream(Callback callback) : m_callback(std::move(callback)) {}

    void feed(const char *data, int size)
    {
        m_buffer.append(data, size);
        int start = 0;
        for (int end = m_buffer.indexOf('\n'); end >= 0; end = m_buffer.indexOf('\n', start)) {
            const LongzhuPollReply reply = LongzhuPollReply::decode(m_buffer.mid(start, end - start));
            for (const LongzhuMessage &message : reply.messages)
                m_callback(Event::Message, message);
            start = end + 1;
        }
        m_buffer.remove(0, start);
    }

private:
    Callback m_callback;
    QByteArray m_buffer;
};

QJsonObject user(int i)
{
    return {{"uid", 100000 + i},
            {"username", QStringLiteral("观众%1").arg(i % 97)},
            {"avatar", QStringLiteral("https://img.test/%1.png").arg(i % 97)},
            {"newGrade", i % 30}};
}

QJsonObject message(int i)
{
    const QString time = QStringLiteral("/Date(%1+0800)/").arg(1507012345678LL + i);
    switch (i % 20) {
    case 0:
    case 10: {
        const int id = i % 100 == 0 ? 99999 : kFirstGiftId + (i * 37) % kGifts;
        return {{"type", "gift"},
                {"msg", QJsonObject{{"itemType", QString::number(id)}, {"number", 1 + i % 3}, {"time", time},
                                    {"user", user(i)}}}};
    }
    case 7:
        return {{"type", "gradeuserjoin"}, {"msg", QJsonObject{{"user", user(i)}}}};
    case 13:
        return {{"type", "vipjoin"}, {"msg", QJsonObject{{"user", user(i)}}}};
    case 17:
        return {{"type", "onlineuserjoin"}, {"msg", QJsonObject{{"user", user(i)}}}};
    default:
        return {{"type", "chat"},
                {"msg", QJsonObject{{"content", QStringLiteral("主播好厉害 666 第%1条 \"引号\"").arg(i)},
                                    {"time", time},
                                    {"user", user(i)}}}};
    }
}

QByteArray capturedStream(int replies)
{
    QByteArray stream;
    int n = 0;
    for (int r = 0; r < replies; ++r) {
        QJsonArray msgs;
        for (int i = 0; i < kMessagesPerReply; ++i)
            msgs.append(message(n++));
        const QJsonObject body{{"from", n - kMessagesPerReply}, {"next", n}, {"msgs", msgs}};
        stream += "_c_1wt078i(" + QJsonDocument(body).toJson(QJsonDocument::Compact) + ");\n";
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
    LYTest::writeGiftCache(appData, Rara::LongzhuRecordWriter::giftCacheFileName(), kFirstGiftId, kGifts, 100);
    LYGiftTable gifts(QString(), Rara::LongzhuRecordWriter::giftCacheFileName(),
                      &Rara::LongzhuRecordWriter::defaultGiftEntry);
    gifts.load();

    LYTest::registerRecordBenchmarks<ReplyStream>(capturedStream(50), [&gifts](LYTest::LYRecordCounter &counter) {
        return Rara::LongzhuRecordWriter([&gifts](const QString &id) { return gifts.gift(id); },
                                         [&counter](const QString &text, int kind) { counter(text, kind); });
    });
    return LYTest::runRecordBenchmarks(argc, argv);
}

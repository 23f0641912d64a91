// Records per second from captured-style poll replies: mostly chat, some
// gifts and special items, and items of other types, twenty to a reply.
// Three figures from one run: decoding alone, decoding to records, and the
// baseline, one QJsonDocument::toJson(Compact) of each of the same records.
//
// The kit measures codecs fed a byte stream; the replies are laid one per
// line and a small reader hands each whole line, as one poll's body, to the
// decoder.
#include "ChushouPoll.h"
#include "ChushouRecordWriter.h"
#include "LYFakeChushouChat.h"
#include "LYRecordBenchmark.h"

#include <functional>

namespace {

using LYTest::LYFakeChushouChat;

class ReplyLines
{
public:
    enum class Event { Item };
    using Callback = std::function<void(Event, const Rara::ChushouItem &)>;

    explicit ReplyLines(Callback callback) : m_callback(std::move(callback)) {}

    void feed(const char *data, int size)
    {
        m_buffer.append(data, size);
        int start = 0;
        for (int end = m_buffer.indexOf('\n'); end >= 0; end = m_buffer.indexOf('\n', start)) {
            const Rara::ChushouPoll poll = Rara::ChushouPoll::decode(m_buffer.mid(start, end - start));
            for (const Rara::ChushouItem &item : poll.items)
                m_callback(Event::Item, item);
            start = end + 1;
        }
        m_buffer.remove(0, start);
    }

private:
    Callback m_callback;
    QByteArray m_buffer;
};

QByteArray capturedReplies(int replies)
{
    QByteArray stream;
    int n = 0;
    for (int r = 0; r < replies; ++r) {
        QList<QJsonObject> items;
        for (int i = 0; i < 20; ++i, ++n) {
            const QString name = QStringLiteral("观众%1").arg(n % 97);
            const QString avatar = QStringLiteral("https://img.example/u/%1.jpg").arg(n % 97);
            switch (n % 20) {
            case 0:
            case 10:
                items << LYFakeChushouChat::giftItem(name, QStringLiteral("火箭"), 59, 100000,
                                                     QStringLiteral("https://img.example/g/59.png"), avatar);
                break;
            case 5:
                items << LYFakeChushouChat::specialItem(name, QStringLiteral("点亮了主播"), avatar);
                break;
            case 7:
                items << LYFakeChushouChat::item(2, name, QStringLiteral("进入了直播间"));
                break;
            default:
                items << LYFakeChushouChat::chatItem(
                    name, QStringLiteral("主播好厉害 666 第%1条 \"引号\"").arg(n), avatar);
            }
        }
        stream += LYFakeChushouChat::reply(QStringLiteral("bp-%1").arg(n), items) + '\n';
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

    LYTest::registerRecordBenchmarks<ReplyLines>(capturedReplies(50), [](LYTest::LYRecordCounter &counter) {
        return Rara::ChushouRecordWriter([&counter](const QString &text, int kind) { counter(text, kind); });
    });
    return LYTest::runRecordBenchmarks(argc, argv);
}

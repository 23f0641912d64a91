// Records per second from a captured-style run of socket.io frames: mostly
// chat, some gifts, entry notices and text lines, frames of several messages,
// heartbeats and connect frames between. Three figures from one run: decoding
// alone, decoding to records, and the baseline, one
// QJsonDocument::toJson(Compact) of each of the same records.
#include "InkeCodec.h"
#include "InkeRecordWriter.h"
#include "LYFakeInkeServer.h"
#include "LYRecordBenchmark.h"

#include <cstring>

namespace {

using LYTest::LYFakeInkeServer;

// The websocket hands over whole text frames; the kit's benchmarks feed byte
// streams. Frames are joined by line feeds (compact JSON holds none) and cut
// apart again here, as the transport would deliver them.
class FrameStream
{
public:
    using Event = Rara::InkeCodec::Event;

    explicit FrameStream(Rara::InkeCodec::Sink sink) : m_codec(std::move(sink)) {}

    void feed(const char *data, int size)
    {
        const char *end = data + size;
        while (data < end) {
            const char *lineEnd = static_cast<const char *>(std::memchr(data, '\n', size_t(end - data)));
            if (!lineEnd) {
                m_pending.append(data, int(end - data));
                return;
            }
            m_pending.append(data, int(lineEnd - data));
            m_codec.decode(QString::fromUtf8(m_pending));
            m_pending.clear();
            data = lineEnd + 1;
        }
    }

private:
    Rara::InkeCodec m_codec;
    QByteArray m_pending;
};

QByteArray capturedStream(int frames)
{
    QStringList out;
    for (int i = 0; i < frames; ++i) {
        const QString name = QStringLiteral("观众%1").arg(i % 97);
        const int userId = 100000 + i;
        switch (i % 20) {
        case 0:
        case 10:
            out << LYFakeInkeServer::messageFrame(
                LYFakeInkeServer::gift(name, i % 40, QStringLiteral("玫瑰"), 11 + i % 5, 1 + i % 3, 300), userId);
            break;
        case 5:
            out << LYFakeInkeServer::messageFrame(LYFakeInkeServer::entry(name + QStringLiteral("进入直播间")), userId);
            break;
        case 7:
            out << LYFakeInkeServer::heartbeat();
            break;
        case 13:
            out << LYFakeInkeServer::messageFrame(LYFakeInkeServer::line(name, QStringLiteral("关注了主播")), userId);
            break;
        case 17:
            out << LYFakeInkeServer::messageFrame(
                QJsonArray{LYFakeInkeServer::chat(name, i % 40, QStringLiteral("一起 %1").arg(i)),
                           LYFakeInkeServer::chat(name, i % 40, QStringLiteral("再来 %1").arg(i))},
                userId);
            break;
        default:
            out << LYFakeInkeServer::messageFrame(
                LYFakeInkeServer::chat(name, i % 40, QStringLiteral("主播好厉害 666 第%1条 \"引号\"").arg(i)), userId);
        }
    }
    return out.join(QLatin1Char('\n')).toUtf8() + '\n';
}

} // namespace

int main(int argc, char **argv)
{
    // Keep the run away from the user's files and the terminal quiet.
    qputenv("TZ", "Asia/Shanghai");
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    QCoreApplication app(argc, argv);
    LYTest::LYTempAppData appData;

    LYTest::registerRecordBenchmarks<FrameStream>(capturedStream(1000), [](LYTest::LYRecordCounter &counter) {
        return Rara::InkeRecordWriter([&counter](const QString &text, int kind) { counter(text, kind); });
    });
    return LYTest::runRecordBenchmarks(argc, argv);
}

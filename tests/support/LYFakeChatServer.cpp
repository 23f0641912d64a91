/*
 * Cuts the bytes that each client connection sends into frames, records them and hands back the
 * answers set for their kinds. The TCP server calls take() with a chunk; take() adds it to that
 * connection's stream, asks FrameRule::frameSize() whether a frame is complete, and returns the
 * answers as one byte array. Tests read the records through frames() and waitForFrames() from
 * their own thread, so streams, records and answers are shared under m_mutex.
 */
#include "LYFakeChatServer.h"

namespace LYTest {

LYFakeChatServer::FrameRule LYFakeChatServer::FrameRule::bodyLength(int headerSize, int lengthOffset, int lengthWidth,
                                                                    bool bigEndian)
{
    FrameRule rule = wholeLength(headerSize, lengthOffset, lengthWidth, bigEndian);
    // A 4-byte header with 10 bytes of body carries the length 10; adding 4 gives the frame size
    // 14, and writeLength() subtracts the same 4.
    rule.lengthAdds = headerSize;
    return rule;
}

LYFakeChatServer::FrameRule LYFakeChatServer::FrameRule::wholeLength(int headerSize, int lengthOffset, int lengthWidth,
                                                                     bool bigEndian)
{
    FrameRule rule;
    rule.headerSize = headerSize;
    rule.lengthOffset = lengthOffset;
    rule.lengthWidth = lengthWidth;
    rule.bigEndian = bigEndian;
    return rule;
}

int LYFakeChatServer::FrameRule::frameSize(const QByteArray &buffered) const
{
    // sizeOf replaces the field checks, maxFrame included. It may announce a size before the bytes
    // are there, as a size beyond the buffer becomes 0; -1 passes through.
    if (sizeOf) {
        const int size = sizeOf(buffered);
        return size > buffered.size() ? 0 : size;
    }
    if (buffered.size() < headerSize)
        return 0;
    // Summed in 64 bits, so a length near 2^32 stays large and is refused instead of wrapping.
    const qint64 size = qint64(readNumber(buffered, lengthOffset, lengthWidth, bigEndian)) + lengthAdds;
    // Checked before the body has arrived. With headerSize 0 a length of 0 must give -1, since 0
    // would mean "wait for more".
    if (size < headerSize || size < 1 || size > maxFrame)
        return -1;
    return buffered.size() >= size ? int(size) : 0;
}

void LYFakeChatServer::FrameRule::writeLength(QByteArray &frame) const
{
    writeNumber(frame, lengthOffset, lengthWidth, bigEndian, quint32(frame.size() - lengthAdds));
}

quint32 LYFakeChatServer::readNumber(const QByteArray &bytes, int at, int width, bool bigEndian)
{
    quint32 value = 0;
    for (int i = 0; i < width; ++i) {
        // The bytes 01 02 read as 258 big-endian (shifts 8, 0) and as 513 little-endian (shifts 0,
        // 8).
        const int shift = 8 * (bigEndian ? width - 1 - i : i);
        value |= quint32(uchar(bytes.at(at + i))) << shift;
    }
    return value;
}

void LYFakeChatServer::writeNumber(QByteArray &bytes, int at, int width, bool bigEndian, quint32 value)
{
    for (int i = 0; i < width; ++i) {
        const int shift = 8 * (bigEndian ? width - 1 - i : i);
        bytes[at + i] = char((value >> shift) & 0xff);
    }
}

LYFakeChatServer::LYFakeChatServer(FrameRule rule, KindOf kindOf)
    : m_rule(std::move(rule))
    , m_kindOf(std::move(kindOf))
{
    m_tcp.setHandler([this](int connection, const QByteArray &chunk) { return take(connection, chunk); });
}

void LYFakeChatServer::setAnswer(const QString &kind, const QByteArray &bytes)
{
    QMutexLocker lock(&m_mutex);
    if (bytes.isEmpty())
        m_answers.remove(kind);
    else
        m_answers.insert(kind, bytes);
}

void LYFakeChatServer::setSilent(bool silent)
{
    QMutexLocker lock(&m_mutex);
    m_silent = silent;
}

QByteArray LYFakeChatServer::take(int connection, const QByteArray &chunk)
{
    QMutexLocker lock(&m_mutex);
    if (m_streams.size() <= connection)
        m_streams.resize(connection + 1);
    Stream &stream = m_streams[connection];
    if (!stream.error.isEmpty())
        return QByteArray();
    stream.pending += chunk;
    QByteArray answer;
    // With 14-byte frames, 30 buffered bytes give two frames and leave 2 bytes pending for the
    // next chunk.
    for (;;) {
        const int size = m_rule.frameSize(stream.pending);
        if (size == 0)
            break;
        if (size < 0) {
            // A non-empty error also marks the stream as dead for later chunks. Answers to frames
            // cut before it in this chunk are still returned.
            stream.error = QStringLiteral("no frame at: %1")
                               .arg(QString::fromLatin1(stream.pending.left(qMax(m_rule.headerSize, 16)).toHex(' ')));
            qWarning("LYFakeChatServer: connection %d: %s", connection, qPrintable(stream.error));
            stream.pending.clear();
            m_changed.wakeAll();
            break;
        }
        Frame frame;
        frame.connection = connection;
        // A sizeOf rule can yield a frame shorter than headerSize; the clamp keeps the payload
        // length from going negative.
        const int headerSize = qMin(m_rule.headerSize, size);
        frame.header = stream.pending.left(headerSize);
        frame.payload = stream.pending.mid(headerSize, size - headerSize);
        stream.pending.remove(0, size);
        // Runs with m_mutex held, which is not recursive: the function must not call methods of
        // this server that lock it.
        if (m_kindOf)
            frame.kind = m_kindOf(frame);
        if (!m_silent)
            answer += m_answers.value(frame.kind);
        m_frames.append(frame);
        m_changed.wakeAll();
    }
    return answer;
}

QList<LYFakeChatServer::Frame> LYFakeChatServer::frames() const
{
    QMutexLocker lock(&m_mutex);
    return m_frames;
}

QList<LYFakeChatServer::Frame> LYFakeChatServer::frames(const QString &kind) const
{
    QList<Frame> out;
    // frames() locks and returns a copy, so this method must not take the lock itself.
    for (const Frame &frame : frames()) {
        if (frame.kind == kind)
            out.append(frame);
    }
    return out;
}

QString LYFakeChatServer::framingError(int connection) const
{
    QMutexLocker lock(&m_mutex);
    return m_streams.value(connection).error;
}

bool LYFakeChatServer::waitForFrames(const QString &kind, int count, int timeoutMs) const
{
    return LYFakeTcpServer::waitUntil(
        m_mutex, m_changed,
        [&] {
            // Counts from the server's start: after two frames of a kind, waiting for one more
            // takes count 3.
            int seen = 0;
            for (const Frame &frame : m_frames)
                seen += frame.kind == kind ? 1 : 0;
            return seen >= count;
        },
        timeoutMs);
}

} // namespace LYTest

#pragma once

#include "LYFakeTcpServer.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>
#include <QVector>
#include <QWaitCondition>

#include <functional>

namespace LYTest {

// A loopback chat server for one framed protocol: a platform's fake gives it
// the frame rule, names each frame the client sends (its kind), and sets the
// answers; the rest is here. It cuts what every connection sends into frames,
// records them in arrival order, answers by kind, and pushes server frames
// on demand: whole, several in one write, or cut into separate writes.
//
// Its framing is its own, written from the byte layouts, so that it does not
// share a fault with the frame code under test.
class LYFakeChatServer
{
public:
    // Where a frame's length lives and what it counts.
    struct FrameRule
    {
        int headerSize = 0;
        int lengthOffset = 0;
        int lengthWidth = 4; // 1, 2 or 4 bytes
        bool bigEndian = false;
        int lengthAdds = 0;  // bytes of the frame the length does not count
        int maxFrame = 1 << 20;
        // For a header the fields cannot describe: the frame's whole size from
        // the buffered bytes; 0 while more are needed, -1 when they are no frame.
        std::function<int(const QByteArray &buffered)> sizeOf;

        // The length counts what follows the header, or the whole frame.
        static FrameRule bodyLength(int headerSize, int lengthOffset, int lengthWidth, bool bigEndian);
        static FrameRule wholeLength(int headerSize, int lengthOffset, int lengthWidth, bool bigEndian);

        // The whole size of the frame the bytes start with; 0 while more are
        // needed, -1 when they are no frame.
        int frameSize(const QByteArray &buffered) const;
        // Sets the length field of a frame that is complete.
        void writeLength(QByteArray &frame) const;
    };

    static quint32 readNumber(const QByteArray &bytes, int at, int width, bool bigEndian);
    static void writeNumber(QByteArray &bytes, int at, int width, bool bigEndian, quint32 value);

    // One frame a client sent.
    struct Frame
    {
        int connection = 0;
        QByteArray header;
        QByteArray payload; // what follows the header
        QString kind;       // named by the platform's fake
    };
    using KindOf = std::function<QString(const Frame &frame)>;

    explicit LYFakeChatServer(FrameRule rule, KindOf kindOf = KindOf());
    LYFakeChatServer(const LYFakeChatServer &) = delete;
    LYFakeChatServer &operator=(const LYFakeChatServer &) = delete;

    bool listen() { return m_tcp.listen(); }
    quint16 port() const { return m_tcp.port(); }
    static const char *host() { return LYFakeTcpServer::host(); }
    // Scripts, raw bytes and the write observer.
    LYFakeTcpServer &tcp() { return m_tcp; }

    // The bytes written back for every frame of that kind; empty: none.
    void setAnswer(const QString &kind, const QByteArray &bytes);
    // Silent, the server accepts and records but answers nothing.
    void setSilent(bool silent);

    QList<Frame> frames() const;
    QList<Frame> frames(const QString &kind) const;
    // Non-empty once that connection sent bytes that are no frame; its later
    // bytes are not framed.
    QString framingError(int connection) const;
    int connectionCount() const { return m_tcp.connectionCount(); }
    bool isOpen(int connection) const { return m_tcp.isOpen(connection); }

    // Wait up to timeoutMs, processing the caller's events meanwhile.
    bool waitForFrames(const QString &kind, int count = 1, int timeoutMs = 5000) const;
    bool waitForConnections(int count, int timeoutMs = 5000) const { return m_tcp.waitForConnections(count, timeoutMs); }
    bool waitForClosed(int connection, int timeoutMs = 5000) const { return m_tcp.waitForClosed(connection, timeoutMs); }

    // connection -1: the latest accepted. In call order with one another.
    void push(const QByteArray &bytes, int connection = -1) { m_tcp.send(bytes, connection); }
    // The bytes in separate writes of pieceSize bytes, pauseMs apart.
    void pushSplit(const QByteArray &bytes, int pieceSize, int pauseMs = 2, int connection = -1)
    {
        m_tcp.sendPieces(bytes, pieceSize, pauseMs, connection);
    }
    void closeConnection(int connection = -1) { m_tcp.closeConnection(connection); }
    void resetConnection(int connection = -1) { m_tcp.resetConnection(connection); }

private:
    struct Stream
    {
        QByteArray pending; // an incomplete frame
        QString error;
    };

    // Server thread: frames the chunk, records, answers.
    QByteArray take(int connection, const QByteArray &chunk);

    const FrameRule m_rule;
    const KindOf m_kindOf;
    mutable QMutex m_mutex; // guards everything below but m_tcp
    mutable QWaitCondition m_changed;
    QVector<Stream> m_streams;
    QList<Frame> m_frames;
    QHash<QString, QByteArray> m_answers;
    bool m_silent = false;
    // Last, so it is destroyed first: its thread runs take(), which uses the
    // members above, until it is joined.
    LYFakeTcpServer m_tcp;
};

} // namespace LYTest

#pragma once

#include "ILiveSdk.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QJsonObject>

#include <optional>

// The hub's loopback protocol: each packet is a JSON object (the request or
// event) and a byte payload (a frame's pixels), framed as two 32-bit
// big-endian lengths followed by the two parts. Texts of the room service
// travel Base64-coded, since they are bytes to it.
//
// The hub sends a camera picture in parts: "frame" events that each carry
// the picture's fields, its whole length as "size", and where the part's
// bytes go as "at". So a picture is fed to a peer as its socket drains,
// other packets may come between two parts, and a picture the peer is too
// slow for can be given up: the next picture starts at 0 again, and the
// reader drops what it had of the last one. A "frame" event without "at" is
// a whole picture.
namespace ILiveHubWire {

// Over this size a connection is broken off: no peer of ours sends more.
constexpr quint32 kMaxHeader = 1 << 20;
constexpr quint32 kMaxPayload = 32 << 20;
// A member's identifier, in UTF-8 bytes; every picture of the member carries it.
constexpr int kMaxIdentifier = 1024;

struct Packet
{
    QJsonObject header;
    QByteArray payload;
    qint64 size = 0; // on the wire; what holding it costs, near enough
};

// The most bytes of a picture one part carries.
constexpr int kPartBytes = 64 * 1024;

QByteArray encode(const QJsonObject &header, const QByteArray &payload = QByteArray());
// What comes before a payload of payloadSize bytes: encode() without it.
QByteArray head(const QJsonObject &header, int payloadSize);
// A picture's header text as parts share it: the compact JSON of header
// without its closing brace.
QByteArray partPrefix(const QJsonObject &header);
// What comes before the bytes of a part: the prefix made whole with "at".
QByteArray partHead(const QByteArray &prefix, qint64 at, int partSize);

// What may wait, in bytes, for a side that is slow to take it, camera
// pictures counted: a picture is skipped while kFrameBacklog waits, since the
// next period brings another; past kMaxWaiting the side is given up. The
// last picture taken may take it past that while the side reads on; for a
// side given a time to read, only until it has taken nothing for that long.
// A side given a time to catch up is given up as well once more than
// kFrameBacklog has waited for that long without once falling back to it,
// however little it reads meanwhile.
class Backlog
{
public:
    static constexpr qint64 kMaxWaiting = 8 << 20;
    static constexpr qint64 kFrameBacklog = 4 << 20;
    enum Verdict { Take, Skip, GiveUp };

    // readMs: how long the side may take nothing while its last picture keeps
    // more than kMaxWaiting waiting; catchUpMs: how long more than
    // kFrameBacklog may wait for it; negative: for as long as it waits.
    explicit Backlog(qint64 readMs = -1, qint64 catchUpMs = -1) : m_readMs(readMs), m_catchUpMs(catchUpMs) {}

    // A packet of size bytes (frame: a camera picture) on top of waiting.
    // frameRoom false: a picture is skipped whatever waits for this side.
    Verdict admit(qint64 waiting, qint64 size, bool frame, bool frameRoom = true)
    {
        if (waiting > kMaxWaiting + allowance() || behind(waiting))
            return GiveUp;
        if (!frame)
            return Take;
        if (waiting >= kFrameBacklog || !frameRoom)
            return Skip;
        m_lastFrame = size;
        m_reading.start();
        return Take;
    }
    // The side took some of what waits for it, and waiting still waits;
    // false once it is to be given up for being behind too long.
    bool taken(qint64 waiting)
    {
        m_reading.start();
        return !behind(waiting);
    }

private:
    qint64 allowance() const
    {
        const bool reading = m_readMs < 0 || (m_reading.isValid() && !m_reading.hasExpired(m_readMs));
        return reading ? m_lastFrame : 0;
    }
    // Every packet is admitted on top of what was seen waiting, so the time
    // since the side was last seen at kFrameBacklog or below is how long
    // more has waited for it.
    bool behind(qint64 waiting)
    {
        if (waiting <= kFrameBacklog || !m_caughtUp.isValid()) {
            m_caughtUp.start();
            return false;
        }
        return m_catchUpMs >= 0 && m_caughtUp.hasExpired(m_catchUpMs);
    }

    qint64 m_readMs;
    qint64 m_catchUpMs;
    qint64 m_lastFrame = 0;
    QElapsedTimer m_reading;  // since the last picture taken or the last bytes the side took
    QElapsedTimer m_caughtUp; // since the side was last seen with no more than kFrameBacklog waiting
};

// Collects received bytes and yields whole packets in order; the parts of a
// picture come out as one "frame" packet, once its last part is in. Only the
// hub sends pictures in parts: its own reader takes none.
class Reader
{
public:
    enum Parts { JoinsParts, RefusesParts };
    explicit Reader(Parts parts = JoinsParts) : m_parts(parts) {}

    void append(const QByteArray &bytes);
    // From the next packet on: a header over maxHeader or a payload over
    // maxPayload breaks the reader as an impossible length does, and parts
    // go as parts says. A reader starts at the hub's own limits.
    void limit(quint32 maxHeader, quint32 maxPayload, Parts parts);
    // The next whole packet, or nothing yet. broken() after an impossible
    // length, a header that is no JSON object or names a key twice, or a
    // part that does not follow the parts before it (any part, for a reader
    // that refuses them).
    std::optional<Packet> next();
    bool broken() const { return m_broken; }
    // Bytes received and not yet yielded: what an incomplete packet, and a
    // picture whose parts are not all in, hold once next() has nothing more.
    qint64 buffered() const { return m_buffer.size() - m_start + m_pictureWire; }
    // What the packet under way will hold once whole, as its lengths say
    // (buffered() while they are not in yet, or are impossible).
    qint64 awaited() const;

private:
    std::optional<Packet> packet();
    // Takes a part; true when it made its picture whole, in *packet.
    bool part(Packet *packet);

    Parts m_parts;
    quint32 m_maxHeader = kMaxHeader;
    quint32 m_maxPayload = kMaxPayload;
    QByteArray m_buffer;
    // Where the next packet starts: a read of many packets is consumed by
    // moving this, not by moving what is left after each one.
    int m_start = 0;
    bool m_broken = false;
    // The picture whose parts are coming: its header (without "at"), its
    // bytes so far and its whole length.
    QJsonObject m_pictureHeader;
    QByteArray m_picture;
    qint64 m_pictureSize = -1;
    qint64 m_pictureWire = 0;
};

QString bytes(const std::string &text);
std::string text(const QJsonValue &value);

QJsonObject message(const ilive::Message &m);
ilive::Message message(const QJsonObject &o);

// The frame's fields; its pixels go in the payload.
QJsonObject frameHeader(const ilive::VideoFrame &f);
// f points into payload, which must outlive it.
ilive::VideoFrame frame(const QJsonObject &o, const QByteArray &payload);

} // namespace ILiveHubWire

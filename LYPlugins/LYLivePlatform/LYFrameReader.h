#pragma once

#include "LYFrameRule.h"

#include <QByteArray>

#include <functional>

namespace Rara {

// Cuts a byte stream into whole frames by a LYFrameRule. Feed it every read
// as it comes; each complete frame goes to the frame sink once, in order,
// however the reads cut the stream. Only the bytes of an unfinished frame
// are kept between reads, and at most one frame's worth is copied per read.
//
// A header that is no frame is a read error: the error sink hears of it
// once, at the moment the header is complete, and the reader yields nothing
// more until reset(). The sinks may call reset() or halt(); the feed stops
// there. They must not call feed().
class LYFrameReader
{
public:
    enum class Error {
        None,
        BadHeader, // refused by the rule, or announcing a size no frame has
    };
    // A whole frame, header included; valid during the call only.
    using FrameSink = std::function<void(const char *frame, int size)>;
    using ErrorSink = std::function<void(Error error)>;

    LYFrameReader(LYFrameRule rule, FrameSink frames, ErrorSink errors);

    void feed(const char *data, int size);
    void feed(const QByteArray &bytes) { feed(bytes.constData(), bytes.size()); }
    // Forgets buffered bytes and any error: for a new connection.
    void reset();
    // Ignores the rest of the stream until reset(), reporting nothing: for a
    // codec that finds the stream over by what a frame says.
    void halt();

    bool failed() const { return m_halted; }
    Error error() const { return m_error; }
    // Bytes of an incomplete frame waiting for the next read.
    int buffered() const { return m_pending.size(); }
    const LYFrameRule &rule() const { return m_rule; }

private:
    // -1: bad header (reported); 0: need more bytes; else the frame size.
    qint64 sizeOf(const char *header);
    // Completes the pending frame from data; returns the bytes taken, or -1
    // when the feed must stop.
    int completePending(const char *data, int size);
    bool deliver(const char *frame, int size);
    void fail(Error error);

    const LYFrameRule m_rule;
    FrameSink m_frames;
    ErrorSink m_errors;
    QByteArray m_pending;
    bool m_halted = false;
    Error m_error = Error::None;
    // Changes on reset() and halt(), so a sink's call stops the feed.
    quint64 m_generation = 0;
};

} // namespace Rara

#pragma once

#include <QByteArray>

#include <functional>

namespace Rara {

// Finds whole JSON objects in a byte stream that has no framing of its own
// (binary header bytes, zero bytes and other noise between the objects).
// Feed it every read as it comes; each complete object goes to the sink
// once, in order, however the reads cut the stream.
//
// An object starts at a "{" that is followed, after blanks, by a double
// quote or by "}"; any other "{" is a noise byte (a header byte 0x7B) and is
// skipped. The object ends at the brace that closes it, braces inside
// strings not counting. A zero byte inside an object breaks it: the bytes so
// far are dropped and the scan goes on after the zero byte. An object larger
// than maxObjectSize is a read error: the error sink hears of it once and
// the scanner yields nothing more until reset(). The sinks may call reset()
// or halt(); the feed stops there. They must not call feed().
class LYJsonObjectScanner
{
public:
    static constexpr int kMaxObjectSize = 1 << 20;

    // The object's bytes, braces included; valid during the call only.
    using ObjectSink = std::function<void(const char *object, int size)>;
    using ErrorSink = std::function<void()>;

    LYJsonObjectScanner(ObjectSink objects, ErrorSink errors, int maxObjectSize = kMaxObjectSize);

    void feed(const char *data, int size);
    void feed(const QByteArray &bytes) { feed(bytes.constData(), bytes.size()); }
    // Forgets buffered bytes and any error: for a new connection.
    void reset();
    // Ignores the rest of the stream until reset(), reporting nothing.
    void halt();

    bool failed() const { return m_halted; }
    // Bytes of an unfinished object (or of a "{" not yet decided) kept for
    // the next read.
    int buffered() const { return m_pending.size(); }

private:
    enum class State {
        Outside, // between objects
        Opening, // after a "{", blanks so far: object or noise?
        Inside,  // in an object, outside strings
        InString,
        Escaped, // after a backslash in a string
    };

    // Steps over one byte; false when the feed must stop.
    bool step(char c);
    void dropObject();

    ObjectSink m_objects;
    ErrorSink m_errors;
    const int m_maxObjectSize;
    QByteArray m_pending;
    State m_state = State::Outside;
    int m_depth = 0;
    bool m_halted = false;
    // Changes on reset() and halt(), so a sink's call stops the feed.
    quint64 m_generation = 0;
};

} // namespace Rara

/*
 * Cuts a stream of reads into whole frames, with the rule telling each frame's size from its
 * header. feed first completes a frame left over from earlier reads, then passes whole frames
 * straight from the caller's bytes and stores the tail. A sink may reset or halt the reader in the
 * middle of a feed, which the generation counter makes visible.
 */
#include "LYFrameReader.h"

namespace Rara {

LYFrameReader::LYFrameReader(LYFrameRule rule, FrameSink frames, ErrorSink errors)
    : m_rule(std::move(rule))
    , m_frames(std::move(frames))
    , m_errors(std::move(errors))
{
    Q_ASSERT(m_rule.lengthWidth == 1 || m_rule.lengthWidth == 2 || m_rule.lengthWidth == 4);
    Q_ASSERT(m_rule.lengthOffset >= 0 && m_rule.lengthOffset + m_rule.lengthWidth <= m_rule.headerSize);
}

void LYFrameReader::reset()
{
    m_pending.clear();
    m_halted = false;
    m_error = Error::None;
    ++m_generation;
}

void LYFrameReader::halt()
{
    m_halted = true;
    m_pending.clear();
    ++m_generation;
}

void LYFrameReader::fail(Error error)
{
    // The error sink comes last, so a reset() made from it is not overwritten by the error set
    // here.
    halt();
    m_error = error;
    if (m_errors)
        m_errors(error);
}

qint64 LYFrameReader::sizeOf(const char *header)
{
    const qint64 size = m_rule.frameSize(reinterpret_cast<const uchar *>(header));
    if (size < 0)
        fail(Error::BadHeader);
    return size;
}

bool LYFrameReader::deliver(const char *frame, int size)
{
    // m_halted alone would not do: a reset() from the sink leaves it false, yet the rest of this
    // read belongs to the old stream.
    const quint64 generation = m_generation;
    if (m_frames)
        m_frames(frame, size);
    return generation == m_generation;
}

int LYFrameReader::completePending(const char *data, int size)
{
    const int header = m_rule.headerSize;
    int taken = 0;
    if (m_pending.size() < header) {
        taken = qMin(header - m_pending.size(), size);
        m_pending.append(data, taken);
        if (m_pending.size() < header)
            return taken;
    }
    const qint64 frameSize = sizeOf(m_pending.constData());
    if (frameSize < 0)
        return -1;
    // With a 4-byte header, 3 bytes pending and a 10-byte frame, a read of 20 gives 1 byte to the
    // header and 6 here; feed goes on with the other 13.
    const int more = int(qMin<qint64>(frameSize - m_pending.size(), size - taken));
    m_pending.append(data + taken, more);
    taken += more;
    // Still incomplete means the whole read was taken, so feed finds nothing left to mistake for a
    // header.
    if (m_pending.size() < frameSize)
        return taken;
    // Handed over whole: a sink that resets the reader cannot pull the bytes
    // away under itself.
    QByteArray frame;
    frame.swap(m_pending);
    return deliver(frame.constData(), frame.size()) ? taken : -1;
}

void LYFrameReader::feed(const char *data, int size)
{
    if (m_halted || !data || size <= 0)
        return;
    if (!m_pending.isEmpty()) {
        const int taken = completePending(data, size);
        if (taken < 0)
            return;
        data += taken;
        size -= taken;
    }
    // Whole frames straight from the read; only a tail is kept.
    int at = 0;
    while (size - at >= m_rule.headerSize) {
        const qint64 frameSize = sizeOf(data + at);
        if (frameSize < 0)
            return;
        if (size - at < frameSize)
            break;
        if (!deliver(data + at, int(frameSize)))
            return;
        at += int(frameSize);
    }
    if (at < size)
        m_pending.append(data + at, size - at);
}

} // namespace Rara

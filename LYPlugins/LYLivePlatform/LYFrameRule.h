#pragma once

#include <QtEndian>
#include <QtGlobal>

#include <functional>

namespace Rara {

// How a chat protocol marks where one frame ends: a fixed header that holds
// the frame's length. A frame's size is the header's length field plus
// lengthAdjust:
//   the length counts the whole frame      -> lengthAdjust 0
//   the length counts what follows the header -> lengthAdjust headerSize
//   the length counts from some byte k     -> lengthAdjust k
// A frame smaller than its header or larger than maxFrameSize cannot be a
// frame, and neither can a header that headerCheck refuses (wrong magic
// bytes, a second length field that differs): the stream is lost.
struct LYFrameRule
{
    enum class ByteOrder { LittleEndian, BigEndian };

    static constexpr int kMaxFrameSize = 1 << 20;

    int headerSize = 0;
    int lengthOffset = 0;
    int lengthWidth = 4; // 1, 2 or 4 bytes
    ByteOrder byteOrder = ByteOrder::LittleEndian;
    int lengthAdjust = 0;
    int maxFrameSize = kMaxFrameSize;
    // Sees the whole header (headerSize bytes); false: not a frame. Optional.
    std::function<bool(const uchar *header)> headerCheck;

    // The unsigned number of width bytes at at, in this rule's byte order.
    quint32 number(const uchar *at, int width) const
    {
        const bool little = byteOrder == ByteOrder::LittleEndian;
        switch (width) {
        case 1:
            return *at;
        case 2:
            return little ? qFromLittleEndian<quint16>(at) : qFromBigEndian<quint16>(at);
        default:
            return little ? qFromLittleEndian<quint32>(at) : qFromBigEndian<quint32>(at);
        }
    }

    // The size of the frame this header starts, or -1 when it is no frame.
    qint64 frameSize(const uchar *header) const
    {
        const qint64 size = qint64(number(header + lengthOffset, lengthWidth)) + lengthAdjust;
        if (size < headerSize || size > maxFrameSize)
            return -1;
        if (headerCheck && !headerCheck(header))
            return -1;
        return size;
    }
};

} // namespace Rara

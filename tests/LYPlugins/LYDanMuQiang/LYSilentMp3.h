#pragma once

#include <QByteArray>

namespace LYTest {

// frames MPEG-1 layer III frames of silence (128 kbit/s, 44.1 kHz, about
// 26 ms each): a header and all-zero side information and data decode to
// silence.
inline QByteArray silentMp3(int frames)
{
    QByteArray frame(417, '\0');
    frame[0] = char(0xFF);
    frame[1] = char(0xFB);
    frame[2] = char(0x90);
    frame[3] = char(0x00);
    QByteArray mp3;
    for (int i = 0; i < frames; ++i)
        mp3 += frame;
    return mp3;
}

} // namespace LYTest

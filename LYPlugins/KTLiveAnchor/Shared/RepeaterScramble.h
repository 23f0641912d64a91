#pragma once

#include <QString>

// The relayed frame inside a "liveRepeater" act travels as Base64 XORed
// with a five-byte key that both lottery programs share. Every key byte is
// below 0x80, so the scrambled text stays 7-bit through the text and JSON
// conversions, and none is a Base64 character, so no scrambled byte is NUL.

// The frame's text to the "msg" value.
QString scrambleRepeaterMsg(const QString &text);
// The inverse; a text scrambled otherwise gives an unusable text.
QString unscrambleRepeaterMsg(const QString &text);
// Byte-wise XOR of the UTF-8 bytes with the key; its own inverse on 7-bit text.
QString xorRepeaterKey(const QString &text);

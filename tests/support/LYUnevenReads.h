#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <cstddef>

namespace LYTest {

// Feeds a captured byte stream the way a socket hands it over: in reads of
// uneven sizes (a full 10,240-byte read among them), so that frames straddle
// reads. feed(const char *data, int size) is called once per read.
template <typename Feed>
void feedInUnevenReads(const QByteArray &stream, Feed feed)
{
    static const int reads[] = {1460, 10240, 313, 4096, 777};
    int at = 0;
    for (int i = 0; at < stream.size(); ++i) {
        const int n = qMin(reads[i % 5], stream.size() - at);
        feed(stream.constData() + at, n);
        at += n;
    }
}

// A fuzz input as two reads: its first byte chooses where the rest is cut.
// feed(const char *data, int size) is called twice.
template <typename Feed>
void feedCutInTwo(const unsigned char *input, size_t size, Feed feed)
{
    if (size == 0)
        return;
    const char *bytes = reinterpret_cast<const char *>(input) + 1;
    const int total = int(size - 1);
    const int cut = input[0] % (total + 1);
    feed(bytes, cut);
    feed(bytes + cut, total - cut);
}

} // namespace LYTest

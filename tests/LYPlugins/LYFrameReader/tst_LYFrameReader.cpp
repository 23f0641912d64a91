/*
 * Feeds byte streams to a frame reader and checks what comes out for seven length-prefixed
 * layouts. Each layout pairs the rule given to the reader with a builder that writes the same
 * bytes by hand, so the rule is checked against an independent encoding. The tests cut these
 * streams at chosen points, feed the pieces, and compare the frames handed to the sink, the error
 * count and the bytes still buffered. Damaged headers, the size limit, and sinks that reset or
 * halt the reader during a feed are covered too.
 */
#include "LYFrameReader.h"
#include "LYTestMain.h"

using Rara::LYFrameReader;
using Rara::LYFrameRule;

namespace {

// Writes the low bytes of n first and drops whatever lies above width: le(10000, 2) gives 0x10
// 0x27.
QByteArray le(quint32 n, int width)
{
    QByteArray out;
    for (int i = 0; i < width; ++i)
        out += char((n >> (8 * i)) & 0xff);
    return out;
}

// Mirror of le() with the highest kept byte first: be(16, 2) gives 0x00 0x10.
QByteArray be(quint32 n, int width)
{
    QByteArray out;
    for (int i = width - 1; i >= 0; --i)
        out += char((n >> (8 * i)) & 0xff);
    return out;
}

// The framings of the chat protocols in use or next in line, each with a
// frame builder written out from its byte layout.
struct Framing
{
    LYFrameRule rule;
    // A plain function pointer, so the builders have to be lambdas without captures.
    QByteArray (*frame)(const QByteArray &payload);
};

// Picks the layout by comparing the whole name, so callers must pass one of the kFramings texts
// exactly. Rule fields a branch leaves alone keep their defaults, which the builders match: length
// at offset 0, four bytes wide, little-endian.
Framing framing(const QString &name)
{
    Framing f;
    LYFrameRule &r = f.rule;
    if (name == QLatin1String("two LE lengths from byte 4")) {
        // length = payload + 8, twice, then a u16 type and two zero bytes.
        r.headerSize = 12;
        // The adjust is what must be added to the length field to get the whole frame. A 5-byte
        // payload is announced as 13, and 13 + 4 = 17, which is the 12-byte header plus 5.
        r.lengthAdjust = 4;
        r.headerCheck = [](const uchar *h) { return memcmp(h, h + 4, 4) == 0; };
        f.frame = [](const QByteArray &p) {
            const quint32 n = quint32(p.size()) + 8;
            // The explicit size 4 keeps the two trailing zero bytes, which a plain C string
            // conversion would cut off.
            return le(n, 4) + le(n, 4) + QByteArray("\xb2\x02\x00\x00", 4) + p;
        };
    } else if (name == QLatin1String("magic, LE payload length at 6")) {
        r.headerSize = 12;
        r.lengthOffset = 6;
        // This field counts the payload alone, so the full header size is added: 5 + 12 = 17.
        r.lengthAdjust = 12;
        r.headerCheck = [](const uchar *h) {
            return h[0] == 0xBB && h[1] == 0xCC && !h[2] && !h[3] && !h[4] && !h[5];
        };
        f.frame = [](const QByteArray &p) {
            return QByteArray("\xBB\xCC\0\0\0\0", 6) + le(quint32(p.size()), 4) + le(10000, 2) + p;
        };
    } else if (name == QLatin1String("BE payload length, 4-byte header")) {
        r.headerSize = 4;
        r.byteOrder = LYFrameRule::ByteOrder::BigEndian;
        r.lengthAdjust = 4;
        f.frame = [](const QByteArray &p) { return be(quint32(p.size()), 4) + p; };
    } else if (name == QLatin1String("BE total length, 16-byte header")) {
        // u32 packet length, u16 header length (16), u16 version, u32 op, u32 seq.
        r.headerSize = 16;
        // No adjust is set here because the length already includes the header: a 5-byte payload
        // is announced as 21.
        r.byteOrder = LYFrameRule::ByteOrder::BigEndian;
        r.headerCheck = [](const uchar *h) { return h[4] == 0 && h[5] == 16; };
        f.frame = [](const QByteArray &p) {
            return be(quint32(p.size()) + 16, 4) + be(16, 2) + be(1, 2) + be(5, 4) + be(1, 4) + p;
        };
    } else if (name == QLatin1String("u16 BE total length")) {
        r.headerSize = 3;
        // The length follows one leading byte, and it counts all three header bytes: a 5-byte
        // payload gives 8.
        r.lengthOffset = 1;
        r.lengthWidth = 2;
        r.byteOrder = LYFrameRule::ByteOrder::BigEndian;
        f.frame = [](const QByteArray &p) { return QByteArray("\x07", 1) + be(quint32(p.size()) + 3, 2) + p; };
    } else if (name == QLatin1String("u16 LE payload length")) {
        r.headerSize = 2;
        r.lengthWidth = 2;
        r.lengthAdjust = 2;
        f.frame = [](const QByteArray &p) { return le(quint32(p.size()), 2) + p; };
    } else if (name == QLatin1String("u8 payload length")) {
        r.headerSize = 1;
        r.lengthWidth = 1;
        // One byte can announce at most 255, so payloads used with this layout must not be longer.
        r.lengthAdjust = 1;
        f.frame = [](const QByteArray &p) { return le(quint32(p.size()), 1) + p; };
    }
    return f;
}

// Shared by the data function and framing(), so a new layout needs its name here as well as a
// branch there.
const QStringList kFramings = {
    QStringLiteral("two LE lengths from byte 4"), QStringLiteral("magic, LE payload length at 6"),
    QStringLiteral("BE payload length, 4-byte header"), QStringLiteral("BE total length, 16-byte header"),
    QStringLiteral("u16 BE total length"), QStringLiteral("u16 LE payload length"),
    QStringLiteral("u8 payload length"),
};

// A reader collecting what it yields.
struct Collector
{
    // Declared before the reader whose sinks write to them, so they exist before it is built and
    // outlive it.
    QList<QByteArray> frames;
    int errors = 0;
    LYFrameReader reader;

    // The sinks capture this, so a Collector must stay where it was built and not be copied. Each
    // frame is copied out, which keeps the list independent of the reader's buffer.
    explicit Collector(const LYFrameRule &rule)
        : reader(
            rule, [this](const char *f, int n) { frames.append(QByteArray(f, n)); },
            [this](LYFrameReader::Error) { ++errors; })
    {
    }
};

// Covers a header-only frame, a zero byte inside the data (hence the explicit size 7), and a
// 200-byte payload that still fits the u8 length.
const QList<QByteArray> kPayloads = {QByteArray("first"), QByteArray(), QByteArray("x"),
                                     QByteArray(200, 'y'), QByteArray("\0\xff last", 7)};

} // namespace

class TestLYFrameReader : public QObject
{
    Q_OBJECT
private slots:
    // Several frames in one read, and every cut of the stream into two reads
    // or into single bytes, give each frame once, whole, in order.
    void wholeFramesHoweverCut_data()
    {
        QTest::addColumn<QString>("name");
        for (const QString &name : kFramings)
            QTest::newRow(qPrintable(name)) << name;
    }
    void wholeFramesHoweverCut()
    {
        QFETCH(QString, name);
        const Framing f = framing(name);
        QList<QByteArray> expected;
        QByteArray stream;
        for (const QByteArray &p : kPayloads) {
            expected << f.frame(p);
            stream += expected.last();
        }
        {
            Collector c(f.rule);
            c.reader.feed(stream);
            QCOMPARE(c.frames, expected);
            QCOMPARE(c.reader.buffered(), 0);
        }
        // Both ends are included, so at cut 0 and at the full size one of the two reads is empty.
        for (int cut = 0; cut <= stream.size(); ++cut) {
            Collector c(f.rule);
            c.reader.feed(stream.left(cut));
            c.reader.feed(stream.mid(cut));
            QVERIFY2(c.frames == expected, qPrintable(QString::number(cut)));
            QCOMPARE(c.errors, 0);
            QCOMPARE(c.reader.buffered(), 0);
        }
        Collector bytewise(f.rule);
        for (int i = 0; i < stream.size(); ++i)
            bytewise.reader.feed(stream.constData() + i, 1);
        QCOMPARE(bytewise.frames, expected);

        // An unfinished frame waits for its last byte.
        Collector tail(f.rule);
        // Frame 3 carries the 200-byte payload. With one byte held back, everything else of it
        // must stay buffered and nothing may be yielded yet.
        tail.reader.feed(stream + expected.at(3).left(expected.at(3).size() - 1));
        QCOMPARE(tail.frames, expected);
        QCOMPARE(tail.reader.buffered(), expected.at(3).size() - 1);
        tail.reader.feed(expected.at(3).right(1));
        QCOMPARE(tail.frames.size(), expected.size() + 1);
        QCOMPARE(tail.frames.last(), expected.at(3));
    }

    // Bytes that cannot start a frame are a read error as soon as the header
    // is complete, however long the length they announce: the frames before
    // come out, nothing after, and the error is told once.
    void impossibleHeaders_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bad");
        const QString douyu = QStringLiteral("two LE lengths from byte 4");
        const QString magic = QStringLiteral("magic, LE payload length at 6");
        const QString bilibili = QStringLiteral("BE total length, 16-byte header");
        QTest::newRow("lengths differ") << douyu << le(4000, 4) + le(4001, 4) + QByteArray(4, '\0');
        // 4 + 4 announces 8 bytes in all, less than the 12-byte header; the two lengths agree, so
        // only the size rule can refuse it.
        QTest::newRow("length inside the header") << douyu << le(4, 4) + le(4, 4) + QByteArray(4, '\0');
        // Read as two lengths, "type" and "@=ch" differ, so the header check fails.
        QTest::newRow("text, no frame") << douyu << QByteArray("type@=chatmsg/txt@=hello/");
        QTest::newRow("wrong magic") << magic << QByteArray("\xBB\xCD\0\0\0\0", 6) + le(3000, 4) + le(1, 2);
        QTest::newRow("zero bytes not zero") << magic << QByteArray("\xBB\xCC\0\0\x01\0", 6) + le(3000, 4) + le(1, 2);
        // (1 << 20) - 11 plus the adjust of 12 is 1048577, one byte over the limit.
        QTest::newRow("over 1 MiB") << magic << QByteArray("\xBB\xCC\0\0\0\0", 6) + le((1 << 20) - 11, 4) + le(1, 2);
        // Adding the adjust of 4 passes the 32-bit range; a wrapped sum would be 3 instead of
        // 4294967299.
        QTest::newRow("length field all ones") << QStringLiteral("BE payload length, 4-byte header") << be(0xffffffff, 4);
        QTest::newRow("total below header") << bilibili << be(15, 4) + be(16, 2) + QByteArray(10, '\0');
        QTest::newRow("header length not 16") << bilibili << be(100, 4) + be(12, 2) + QByteArray(10, '\0');
        QTest::newRow("u16 total below header") << QStringLiteral("u16 BE total length") << QByteArray("\x07\x00\x02", 3);
    }
    void impossibleHeaders()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bad);
        const Framing f = framing(name);
        const QByteArray good = f.frame("good");
        const int header = f.rule.headerSize;

        Collector c(f.rule);
        // One byte short of a full header the reader must not judge yet, even if the bytes so far
        // are already wrong.
        c.reader.feed(good + bad.left(header - 1));
        QCOMPARE(c.frames, QList<QByteArray>{good});
        QCOMPARE(c.errors, 0);
        c.reader.feed(bad.mid(header - 1, 1));
        QCOMPARE(c.errors, 1);
        QVERIFY(c.reader.failed());
        QCOMPARE(c.reader.error(), LYFrameReader::Error::BadHeader);
        QCOMPARE(c.reader.buffered(), 0);
        // After the failure even good frames are ignored, and the error sink is not called again.
        c.reader.feed(bad.mid(header) + good + good);
        QCOMPARE(c.frames.size(), 1);
        QCOMPARE(c.errors, 1);

        // Packed with good frames behind it in one read: the same.
        Collector packed(f.rule);
        packed.reader.feed(good + bad + good + good);
        QCOMPARE(packed.frames, QList<QByteArray>{good});
        QCOMPARE(packed.errors, 1);

        // A new connection starts clean.
        c.reader.reset();
        QVERIFY(!c.reader.failed());
        QCOMPARE(c.reader.error(), LYFrameReader::Error::None);
        c.reader.feed(good + good);
        QCOMPARE(c.frames.size(), 3);
    }

    void largestFrameIsTaken_data()
    {
        QTest::addColumn<int>("frameSize");
        QTest::addColumn<bool>("taken");
        QTest::newRow("1 MiB") << (1 << 20) << true;
        QTest::newRow("1 MiB and a byte") << (1 << 20) + 1 << false;
    }
    void largestFrameIsTaken()
    {
        QFETCH(int, frameSize);
        QFETCH(bool, taken);
        const Framing f = framing(QStringLiteral("BE payload length, 4-byte header"));
        // The header takes 4 bytes, so the payload is cut by 4 to make the whole frame exactly
        // frameSize long.
        const QByteArray frame = f.frame(QByteArray(frameSize - 4, 'z'));
        Collector c(f.rule);
        // In socket-sized reads: the frame is gathered once, not re-copied per read.
        for (int at = 0; at < frame.size(); at += 10240)
            c.reader.feed(frame.mid(at, 10240));
        QCOMPARE(c.frames.size(), taken ? 1 : 0);
        QCOMPARE(c.errors, taken ? 0 : 1);
        if (taken)
            QCOMPARE(c.frames.at(0), frame);
    }

    // The frame sink may reset or halt the reader: the read stops there and
    // nothing of it is kept.
    void sinkStopsTheRead_data()
    {
        QTest::addColumn<bool>("reset");
        QTest::addColumn<int>("cut"); // where the read before the stopping one ends
        QTest::newRow("reset, whole frames") << true << 0;
        QTest::newRow("reset, frame completed from the buffer") << true << 5;
        QTest::newRow("halt, whole frames") << false << 0;
        QTest::newRow("halt, frame completed from the buffer") << false << 5;
    }
    void sinkStopsTheRead()
    {
        QFETCH(bool, reset);
        QFETCH(int, cut);
        const Framing f = framing(QStringLiteral("magic, LE payload length at 6"));
        QList<QByteArray> got;
        int errors = 0;
        LYFrameReader *self = nullptr;
        // The sink needs the reader's address, which is only known after construction, so self is
        // set below, before the first feed.
        LYFrameReader reader(
            f.rule,
            [&](const char *data, int n) {
                got.append(QByteArray(data, n));
                if (got.last().endsWith("stop"))
                    reset ? self->reset() : self->halt();
            },
            [&](LYFrameReader::Error) { ++errors; });
        self = &reader;
        // The last frame is cut after its 12-byte header and 2 payload bytes, so a reader that
        // kept the tail would show it in buffered().
        const QByteArray stream = f.frame("one") + f.frame("stop") + f.frame("two") + f.frame("three").left(14);
        // With cut 5 the first read ends 5 bytes into the "stop" frame: 15 + 5 = 20 bytes. That
        // frame is then completed across two reads.
        const int first = f.frame("one").size() + cut;
        reader.feed(stream.left(first));
        reader.feed(stream.mid(first));
        QCOMPARE(got, (QList<QByteArray>{f.frame("one"), f.frame("stop")}));
        QCOMPARE(reader.buffered(), 0);
        QCOMPARE(errors, 0);
        // Halting leaves the reader failed without telling the error sink, and it then takes no
        // more frames; a reset one takes "after".
        QCOMPARE(reader.failed(), !reset);
        reader.feed(f.frame("after"));
        QCOMPARE(got.size(), reset ? 3 : 2);
    }

    // The error sink may start over at once; the read that failed is over.
    void errorSinkMayReset()
    {
        const Framing f = framing(QStringLiteral("magic, LE payload length at 6"));
        QList<QByteArray> got;
        LYFrameReader *self = nullptr;
        LYFrameReader reader(
            f.rule, [&](const char *data, int n) { got.append(QByteArray(data, n)); },
            [&](LYFrameReader::Error) { self->reset(); });
        self = &reader;
        // Twelve 'x' bytes fill one header with the wrong magic. The sink's reset does not revive
        // this read, so "b" is dropped although it is a good frame.
        reader.feed(f.frame("a") + QByteArray(12, 'x') + f.frame("b"));
        QCOMPARE(got, QList<QByteArray>{f.frame("a")});
        QVERIFY(!reader.failed());
        reader.feed(f.frame("c"));
        QCOMPARE(got.size(), 2);
    }
};

// The .moc include after this line is needed because the Q_OBJECT class is defined in a .cpp file.
LY_TEST_MAIN_CORE(TestLYFrameReader)
#include "tst_LYFrameReader.moc"

/*
 * Feeds byte streams to LYJsonObjectScanner and checks which byte runs reach its object sink and
 * how often its error sink fires. The sinks are lambdas that copy what they get into a Collected,
 * which the test then compares with the expected list. The cases cover noise around objects, reads
 * cut at arbitrary places, the size limit, and a reset made from inside the object sink.
 */
#include "LYJsonObjectScanner.h"
#include "LYTestMain.h"

#include <QJsonDocument>

using Rara::LYJsonObjectScanner;

namespace {

// Header bytes as a platform might put them before each object, one of them
// the "{" byte 0x7B.
const QByteArray kHeader = QByteArray::fromHex("0006000300007b0000");

struct Collected
{
    QList<QByteArray> objects;
    int errors = 0;
};

} // namespace

class TestLYJsonObjectScanner : public QObject
{
    Q_OBJECT
private slots:
    void findsObjects_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<QList<QByteArray>>("objects");
        const QByteArray a = "{\"type\":\"1\",\"data\":{\"content\":\"hi {there}\"}}";
        const QByteArray b = "{\"type\":\"306\",\"data\":{\"content\":{\"name\":\"\\\"}\\\\\"}}}";
        QTest::newRow("one object") << a << QList<QByteArray>{a};
        // The header's 0x7B is followed by a zero byte, so it cannot open an object and must not
        // swallow the real one behind it.
        QTest::newRow("behind header bytes") << kHeader + a << QList<QByteArray>{a};
        QTest::newRow("two packed") << a + b << QList<QByteArray>{a, b};
        QTest::newRow("each behind a header") << kHeader + a + kHeader + b << QList<QByteArray>{a, b};
        QTest::newRow("zero bytes between") << a + QByteArray(3, '\0') + b << QList<QByteArray>{a, b};
        QTest::newRow("empty object") << QByteArray("xx{}yy") << QList<QByteArray>{"{}"};
        QTest::newRow("blanks after the brace") << QByteArray("{ \r\n\"a\":1}") << QList<QByteArray>{"{ \r\n\"a\":1}"};
        QTest::newRow("noise brace before a real one") << QByteArray("{{\"a\":1}") << QList<QByteArray>{"{\"a\":1}"};
        QTest::newRow("noise brace and a digit") << QByteArray("{7") + a << QList<QByteArray>{a};
        // The length 6 is given because the constructor would otherwise stop at the NUL and leave
        // it out of the stream.
        QTest::newRow("zero byte breaks an object") << QByteArray("{\"a\":\0", 6) + a << QList<QByteArray>{a};
        QTest::newRow("unfinished object") << QByteArray("{\"a\":{") << QList<QByteArray>{};
    }
    void findsObjects()
    {
        QFETCH(QByteArray, stream);
        QFETCH(QList<QByteArray>, objects);
        // Whole, and cut at every point into two reads, and byte by byte.
        for (int cut = -1; cut <= stream.size(); ++cut) {
            Collected got;
            LYJsonObjectScanner scanner([&](const char *o, int n) { got.objects << QByteArray(o, n); },
                                        [&] { ++got.errors; });
            // A cut of -1 is the byte-by-byte pass; cuts 0 and size() make one of the two reads
            // empty.
            if (cut < 0) {
                for (char c : stream)
                    scanner.feed(&c, 1);
            } else {
                scanner.feed(stream.left(cut));
                scanner.feed(stream.mid(cut));
            }
            QCOMPARE(got.objects, objects);
            // Noise, broken objects and an unfinished tail are not errors.
            QCOMPARE(got.errors, 0);
        }
    }

    void everyObjectFoundIsJson()
    {
        Collected got;
        LYJsonObjectScanner scanner([&](const char *o, int n) { got.objects << QByteArray(o, n); }, nullptr);
        QByteArray stream;
        for (int i = 0; i < 200; ++i)
            stream += kHeader + QByteArray("{\"n\":") + QByteArray::number(i) + ",\"s\":\"}{\\\"x\"}";
        // A record is 27 bytes plus the digits of i: 28 bytes keep the 7-byte reads aligned, while
        // the 29 bytes from i = 10 on shift the cut by one byte per record, through every offset.
        for (int at = 0; at < stream.size(); at += 7)
            scanner.feed(stream.mid(at, 7));
        QCOMPARE(got.objects.size(), 200);
        for (int i = 0; i < 200; ++i) {
            const QJsonDocument doc = QJsonDocument::fromJson(got.objects.at(i));
            QVERIFY(doc.isObject());
            QCOMPARE(doc.object().value(QStringLiteral("n")).toInt(), i);
        }
    }

    void oversizeIsOneErrorUntilReset()
    {
        Collected got;
        LYJsonObjectScanner scanner([&](const char *o, int n) { got.objects << QByteArray(o, n); },
                                    [&] { ++got.errors; }, 64);
        // 6 + 100 + 2 = 108 bytes, over the limit of 64.
        scanner.feed(QByteArray("{\"a\":\"") + QByteArray(100, 'x') + "\"}");
        QCOMPARE(got.errors, 1);
        QVERIFY(scanner.failed());
        // A complete small object is ignored while the failure stands, and adds no second error.
        scanner.feed(QByteArray("{\"b\":1}"));
        QVERIFY(got.objects.isEmpty());
        QCOMPARE(got.errors, 1);

        scanner.reset();
        QVERIFY(!scanner.failed());
        // Exactly at the limit is still an object.
        const QByteArray fits = QByteArray("{\"a\":\"") + QByteArray(64 - 8, 'x') + "\"}";
        QCOMPARE(fits.size(), 64);
        scanner.feed(fits);
        QCOMPARE(got.objects, QList<QByteArray>{fits});
    }

    void sinkMayResetMidFeed()
    {
        Collected got;
        // The sink is built before the scanner exists, so it reaches it through this pointer,
        // which must be set before the first feed.
        LYJsonObjectScanner *self = nullptr;
        LYJsonObjectScanner scanner(
            [&](const char *o, int n) {
                got.objects << QByteArray(o, n);
                self->reset();
            },
            nullptr);
        self = &scanner;
        // The reset during the first object drops the rest of this feed: neither the second object
        // nor the started third may be reported or stay buffered.
        scanner.feed(QByteArray("{\"a\":1}{\"b\":2}{\"c\""));
        QCOMPARE(got.objects, QList<QByteArray>{"{\"a\":1}"});
        QCOMPARE(scanner.buffered(), 0);
        scanner.feed(QByteArray("{\"d\":4}"));
        QCOMPARE(got.objects.last(), QByteArray("{\"d\":4}"));
    }
};

LY_TEST_MAIN_CORE(TestLYJsonObjectScanner)
#include "tst_LYJsonObjectScanner.moc"

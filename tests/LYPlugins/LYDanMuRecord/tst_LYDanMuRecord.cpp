/*
 * Pins down the exact text that LYDanMuRecord writes for chat, gift and entry records and for room
 * figures, and the time stamp it hands out. Two references judge the record text: Qt's indented
 * JSON writer, rebuilt in qtRecord(), and the LYResolveJson helpers called key by key. One table
 * of key names and member pointers feeds both the Qt reference and the loops that put awkward
 * values into the fields, so a new field in LYDanMuData has to be entered there too. The time
 * tests compare with the system clock, and one of them changes the process's TZ and must put it
 * back.
 */
#include "LYDanMuRecord.h"
#include "LYResolveJson.h"
#include "LYTestMain.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

using Member = QString LYDanMuData::*;
// Pairs each JSON key with the member that holds its value. The order is free, because QJsonObject
// sorts its keys. nobleSymbol is the one optional key, so the 18 entries give 17 keys for a record
// without it.
const QList<QPair<const char *, Member>> kMembers = {
    {"noble", &LYDanMuData::noble},         {"type", &LYDanMuData::type},
    {"bid", &LYDanMuData::bid},             {"platform", &LYDanMuData::platform},
    {"id", &LYDanMuData::id},               {"name", &LYDanMuData::name},
    {"message", &LYDanMuData::message},     {"level", &LYDanMuData::level},
    {"avatar", &LYDanMuData::avatar},       {"time", &LYDanMuData::time},
    {"giftType", &LYDanMuData::giftType},   {"giftName", &LYDanMuData::giftName},
    {"giftId", &LYDanMuData::giftId},       {"giftCount", &LYDanMuData::giftCount},
    {"giftIcon", &LYDanMuData::giftIcon},   {"giftPrice", &LYDanMuData::giftPrice},
    {"giftCombo", &LYDanMuData::giftCombo}, {"nobleSymbol", &LYDanMuData::nobleSymbol},
};

// The record as Qt's JSON writer gives it: what stored records and readers know.
QString qtRecord(const QString &event, const LYDanMuData &d)
{
    // Fields left empty are still inserted, as empty strings, so the reference always has the full
    // set of keys. Only nobleSymbol depends on a flag, hasNobleSymbol, and not on its text.
    QJsonObject data;
    for (const auto &m : kMembers) {
        if (m.second != &LYDanMuData::nobleSymbol || d.hasNobleSymbol)
            data.insert(QLatin1String(m.first), d.*m.second);
    }
    // QJsonObject orders keys by name, so "data" comes out before "event" whatever order they are
    // given in here.
    const QJsonObject record{{QStringLiteral("event"), event}, {QStringLiteral("data"), data}};
    return QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Indented));
}

// Builds a string from raw UTF-16 code units, so that a test can hold unpaired surrogates and
// embedded zeros, which an ordinary literal can't carry reliably.
QString units(std::initializer_list<ushort> codes)
{
    QString s;
    for (const ushort c : codes)
        s += QChar(c);
    return s;
}

} // namespace

class TestLYDanMuRecord : public QObject
{
    Q_OBJECT
private slots:
    void chatRecordHasEveryKeyButNobleSymbol()
    {
        LYDanMuData d;
        d.type = QStringLiteral("1");
        d.platform = QStringLiteral("douyu");
        d.name = QStringLiteral("观众");
        d.message = QStringLiteral("你好 \"quoted\"\nline");
        const QString text = LYDanMuRecord::write(LYDanMuRecord::barrage(), d);
        // The indented form ends with a line break, and the writer has to keep it.
        QVERIFY(text.endsWith(QLatin1Char('\n')));
        const QJsonObject o = QJsonDocument::fromJson(text.toUtf8()).object();
        QCOMPARE(o.value(QStringLiteral("event")).toString(), QStringLiteral("Barrage"));
        const QJsonObject data = o.value(QStringLiteral("data")).toObject();
        // 18 known keys less nobleSymbol, as hasNobleSymbol is not set here.
        QCOMPARE(data.size(), 17);
        QVERIFY(!data.contains(QStringLiteral("nobleSymbol")));
        // The test never sets noble, so "0" is what a record carries by default.
        QCOMPARE(data.value(QStringLiteral("noble")).toString(), QStringLiteral("0"));
        QCOMPARE(data.value(QStringLiteral("message")).toString(), d.message);
        // Readers get strings throughout, even for levels, counts and prices; a bare JSON number
        // would fail here and the message names its key.
        for (auto it = data.begin(); it != data.end(); ++it)
            QVERIFY2(it.value().isString(), qPrintable(it.key()));
    }

    void entryCarriesNobleSymbol()
    {
        LYDanMuData d;
        d.type = QStringLiteral("3");
        d.hasNobleSymbol = true;
        d.nobleSymbol = QStringLiteral("骑士");
        const QJsonObject data = QJsonDocument::fromJson(LYDanMuRecord::write(LYDanMuRecord::joinBarrage(), d).toUtf8())
                                     .object().value(QStringLiteral("data")).toObject();
        // The 17 keys of an ordinary record plus nobleSymbol.
        QCOMPARE(data.size(), 18);
        QCOMPARE(data.value(QStringLiteral("nobleSymbol")).toString(), QStringLiteral("骑士"));
    }

    // The writer builds the record in one go; its text must be exactly what
    // writing key by key through the JSON helpers gives, which readers and
    // stored records know.
    void sameTextAsKeyByKeyWriting()
    {
        LYDanMuData d;
        d.type = QStringLiteral("3");
        d.name = QStringLiteral("名字 \"q\" \\ \n\t\u0001 </x>");
        d.message = QStringLiteral("line\nline");
        d.giftPrice = QStringLiteral("0.1");
        d.hasNobleSymbol = true;
        d.nobleSymbol = QStringLiteral("公爵");
        LYResolveJson *json = LYResolveJson::instance();
        // Starts empty and grows by one key per setString() call. The finished text is then nested
        // under "data" by setObject(), so the inner object must be complete first.
        QString data;
        const QList<QPair<QString, QString>> keys = {
            {"noble", d.noble}, {"type", d.type}, {"bid", d.bid}, {"platform", d.platform},
            {"id", d.id}, {"name", d.name}, {"message", d.message}, {"level", d.level},
            {"avatar", d.avatar}, {"time", d.time}, {"giftType", d.giftType}, {"giftName", d.giftName},
            {"giftId", d.giftId}, {"giftCount", d.giftCount}, {"giftIcon", d.giftIcon},
            {"giftPrice", d.giftPrice}, {"giftCombo", d.giftCombo}, {"nobleSymbol", d.nobleSymbol}};
        for (const auto &k : keys)
            json->setString(data, k.first, k.second);
        QString expected;
        json->setString(expected, QStringLiteral("event"), QStringLiteral("JoinBarrage"));
        json->setObject(expected, QStringLiteral("data"), data);
        QCOMPARE(LYDanMuRecord::write(LYDanMuRecord::joinBarrage(), d), expected);
    }

    // The record is written straight into text; it must be exactly Qt's
    // writer's text for any value a platform hands over.
    void sameTextAsQtWriter_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("empty") << QString();
        QTest::newRow("plain") << QStringLiteral("hello 666");
        QTest::newRow("quotes") << QStringLiteral("say \"hi\" \"\"");
        // Holds a backslash followed by u0041 as plain text: the backslash must be doubled, or a
        // reader would see the letter A. The last backslash sits right before the closing quote,
        // which it must not escape.
        QTest::newRow("backslash") << QStringLiteral("C:\\path\\ \\u0041 \\");
        QTest::newRow("slash and angle brackets") << QStringLiteral("</script> a/b //");
        QTest::newRow("U+007F and U+0080") << units({'a', 0x7f, 0x80, 'b'});
        QString controls;
        for (ushort c = 0; c < 0x20; ++c)
            controls += QChar(c);
        QTest::newRow("every control character") << controls;
        // One row per code, so a failure names the control character that went wrong, which the
        // combined row above can't do.
        for (ushort c = 0; c < 0x20; ++c)
            QTest::addRow("control 0x%02x between text", c) << units({'x', c, 'y'});
        QTest::newRow("chinese") << QStringLiteral("主播好厉害 弹幕君");
        QTest::newRow("outside the basic plane") << QString::fromUcs4(U"\U0001F600 \U00020000 \U0010FFFF");
        QTest::newRow("lone high surrogate") << units({'a', 0xD83D, 'b'});
        QTest::newRow("lone high surrogate at the end") << units({'a', 0xDBFF});
        QTest::newRow("lone low surrogate") << units({0xDE00, 'a'});
        QTest::newRow("low before high") << units({0xDC00, 0xD800});
        // The first unit stays unpaired while the next two form U+1F600, so a writer that pairs
        // from the first high surrogate goes wrong here.
        QTest::newRow("two highs, then a low") << units({0xD800, 0xD83D, 0xDE00});
        QTest::newRow("noncharacters") << units({0xFFFE, 0xFFFF, 0xFDD0}) + QString::fromUcs4(U"\U0001FFFF");
        QTest::newRow("line separators") << units({0x2028, 0x2029, 0x85});
        // Five units repeated 400 times make 2000, and three in each five need an escape, so the
        // written text is much longer than the value.
        QTest::newRow("long mixed") << QString(QStringLiteral("弹\"幕\n\\")).repeated(400);
    }
    void sameTextAsQtWriter()
    {
        QFETCH(QString, value);
        // With entry false the loop still fills nobleSymbol in its turn, and the key must stay out
        // of the record all the same.
        for (const bool entry : {false, true}) {
            // The value in each key in turn, the others empty or ordinary.
            for (const auto &m : kMembers) {
                LYDanMuData d;
                d.type = QStringLiteral("2");
                d.platform = QStringLiteral("douyu");
                d.hasNobleSymbol = entry;
                // Set last, so that the value replaces the ordinary type or platform when the turn
                // comes to one of them.
                d.*m.second = value;
                const QString event = entry ? LYDanMuRecord::joinBarrage() : LYDanMuRecord::giftBarrage();
                QCOMPARE(LYDanMuRecord::write(event, d), qtRecord(event, d));
            }
            // And in every key at once, and in the event name.
            LYDanMuData all;
            all.hasNobleSymbol = entry;
            // The key's name is appended to make all the fields differ; a writer that swapped two
            // of them would pass with equal values.
            for (const auto &m : kMembers)
                all.*m.second = value + QLatin1String(m.first);
            QCOMPARE(LYDanMuRecord::write(value, all), qtRecord(value, all));
        }
    }

    void roomInfoIsFourStrings()
    {
        const QString text = LYDanMuRecord::writeRoomInfo(QStringLiteral("12"), QStringLiteral("-1"),
                                                          QStringLiteral("3"), QStringLiteral("1"));
        // The arguments come as attention, online, weight, live state, but the keys are written
        // sorted by name. Four different values show up any mix-up between the two orders.
        QCOMPARE(text, QStringLiteral("{\n    \"attention\": \"12\",\n    \"isLive\": \"1\",\n"
                                      "    \"online\": \"-1\",\n    \"weight\": \"3\"\n}\n"));
    }

    void timeIsUnixTimeInShanghai()
    {
        // CTest runs every test with TZ=Asia/Shanghai (UTC+8 all year).
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        const qint64 t = LYDanMuRecord::timeNow().toLongLong();
        // The clock is read first, so a second may turn before timeNow() reads it.
        QVERIFY(qAbs(t - now) <= 1);
    }

    // The text is kept for the second it stands for; it follows the clock
    // and the local time zone as the uncached value would.
    void timeFollowsClockAndZone_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<qint64>("offset"); // seconds east of UTC on 1970-01-01
        QTest::newRow("UTC") << QByteArray("UTC") << qint64(0);
        // The offset in force at the epoch counts, not today's, so daylight saving time doesn't
        // enter into it.
        QTest::newRow("UTC-5") << QByteArray("America/New_York") << qint64(-5 * 3600);
    }
    void timeFollowsClockAndZone()
    {
        QFETCH(QByteArray, zone);
        QFETCH(qint64, offset);
        const QByteArray saved = qgetenv("TZ");
        qputenv("TZ", zone);
        // Makes the C library read the changed TZ.
        tzset();
        // A new second picks the zone up.
        QDeadlineTimer nextSecond(1500);
        // This may still be text kept from before the zone change. Waiting for a different text
        // ensures that t was worked out in the new zone; 1500 ms is enough for a second to turn.
        const QString before = LYDanMuRecord::timeNow();
        QString t = before;
        while (t == before && !nextSecond.hasExpired()) {
            QThread::msleep(10);
            t = LYDanMuRecord::timeNow();
        }
        // Restored before the checks, because a failing QVERIFY returns at once and would leave
        // the wrong zone to the tests that follow.
        qputenv("TZ", saved);
        tzset();
        QVERIFY(t != before);
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        // In Shanghai the two terms cancel and the result is plain Unix time. For UTC it is now -
        // 28800, for New York now - 28800 - 18000 = now - 46800.
        const qint64 expected = now - 8 * 3600 + offset;
        QVERIFY2(qAbs(t.toLongLong() - expected) <= 1, qPrintable(t + QLatin1Char(' ') + QString::number(expected)));
    }
};

// The class with Q_OBJECT lives in a .cpp file, so moc's output has to be included after it.
LY_TEST_MAIN_CORE(TestLYDanMuRecord)
#include "tst_LYDanMuRecord.moc"

#include "LYDanMuRecord.h"
#include "LYResolveJson.h"
#include "LYTestMain.h"

#include <QJsonDocument>
#include <QJsonObject>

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
        QVERIFY(text.endsWith(QLatin1Char('\n')));
        const QJsonObject o = QJsonDocument::fromJson(text.toUtf8()).object();
        QCOMPARE(o.value(QStringLiteral("event")).toString(), QStringLiteral("Barrage"));
        const QJsonObject data = o.value(QStringLiteral("data")).toObject();
        QCOMPARE(data.size(), 17);
        QVERIFY(!data.contains(QStringLiteral("nobleSymbol")));
        QCOMPARE(data.value(QStringLiteral("noble")).toString(), QStringLiteral("0"));
        QCOMPARE(data.value(QStringLiteral("message")).toString(), d.message);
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

    void roomInfoIsFourStrings()
    {
        const QString text = LYDanMuRecord::writeRoomInfo(QStringLiteral("12"), QStringLiteral("-1"),
                                                          QStringLiteral("3"), QStringLiteral("1"));
        QCOMPARE(text, QStringLiteral("{\n    \"attention\": \"12\",\n    \"isLive\": \"1\",\n"
                                      "    \"online\": \"-1\",\n    \"weight\": \"3\"\n}\n"));
    }

    void timeIsUnixTimeInShanghai()
    {
        // CTest runs every test with TZ=Asia/Shanghai (UTC+8 all year).
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        const qint64 t = LYDanMuRecord::timeNow().toLongLong();
        QVERIFY(qAbs(t - now) <= 1);
    }
};

LY_TEST_MAIN_CORE(TestLYDanMuRecord)
#include "tst_LYDanMuRecord.moc"

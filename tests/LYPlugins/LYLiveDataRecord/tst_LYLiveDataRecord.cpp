/*
 * Checks the JSON text that LYLiveDataRecord builds and rewrites. Each test gets a record from
 * initial(), the later ones pass it to setError() or setSuccess(), which change the string in
 * place, and the result is parsed back so that keys and values are compared rather than raw text.
 * No state is shared between tests, so they can run in any order.
 */
#include "LYLiveDataRecord.h"
#include "LYTestMain.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {
// Text that is not a JSON object yields an empty object, so a malformed record shows up as missing
// keys in the comparisons.
QJsonObject parse(const QString &text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}
} // namespace

class TestLYLiveDataRecord : public QObject
{
    Q_OBJECT
private slots:
    void initialRecordCarriesEveryKeyEmpty_data()
    {
        // The enum travels as an int and is cast back in the test, which spares it a metatype
        // declaration.
        QTest::addColumn<int>("start");
        QTest::addColumn<QString>("sixthKey");
        QTest::newRow("errorMsg") << int(LYLiveDataRecord::Start::WithErrorMsg) << "errorMsg";
        QTest::newRow("cookie") << int(LYLiveDataRecord::Start::WithCookie) << "cookie";
    }
    void initialRecordCarriesEveryKeyEmpty()
    {
        QFETCH(int, start);
        QFETCH(QString, sixthKey);
        const QJsonObject o = parse(LYLiveDataRecord::initial(LYLiveDataRecord::Start(start)));
        QStringList keys = {"rtmp", "code", "roomUrl", "iconUrl", "uname", sixthKey};
        // QJsonObject::keys() returns sorted keys, so the expected list must be sorted too.
        keys.sort();
        QCOMPARE(o.keys(), keys);
        // Comparing QJsonValue instead of toString() tells an empty string from an absent key,
        // which is Undefined.
        for (const QString &k : keys)
            QCOMPARE(o.value(k), QJsonValue(QString()));
    }

    void failureKeepsTheInitialKeys()
    {
        QString record = LYLiveDataRecord::initial();
        LYLiveDataRecord::setError(record, QStringLiteral("oneKeySteamingFailure"));
        const QJsonObject o = parse(record);
        QCOMPARE(o.value(QStringLiteral("errorMsg")).toString(), QStringLiteral("oneKeySteamingFailure"));
        // Still six keys: the error fills the existing errorMsg and adds nothing.
        QCOMPARE(o.size(), 6);
        QCOMPARE(o.value(QStringLiteral("rtmp")).toString(), QString());
    }

    void extraIsAlwaysAnObject_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QJsonObject>("extra");
        QTest::newRow("empty") << "" << QJsonObject();
        QTest::newRow("not json") << "roomName=R" << QJsonObject();
        // Valid JSON, but not an object, so it must give an empty extra like unparsable text.
        QTest::newRow("an array") << "[1, 2]" << QJsonObject();
        QTest::newRow("an object")
            << "{\"roomName\": \"R\", \"cateId\": \"3\"}"
            << QJsonObject{{"roomName", "R"}, {"cateId", "3"}};
    }
    void extraIsAlwaysAnObject()
    {
        QFETCH(QString, setting);
        QFETCH(QJsonObject, extra);
        QString record = LYLiveDataRecord::initial();
        LYLiveDataRecord::Success s;
        s.rtmp = QStringLiteral("rtmp://127.0.0.1/live");
        s.code = QStringLiteral("key");
        s.cookie = QStringLiteral("a=1;");
        s.channelSetting = setting;
        LYLiveDataRecord::setSuccess(record, s);
        const QJsonObject o = parse(record);
        QVERIFY(o.value(QStringLiteral("extra")).isObject());
        QCOMPARE(o.value(QStringLiteral("extra")).toObject(), extra);
        QCOMPARE(o.value(QStringLiteral("errorMsg")).toString(), QString());
        QCOMPARE(o.value(QStringLiteral("cookie")).toString(), QStringLiteral("a=1;"));
        // withChannelChoice is left unset here, so even the row whose setting holds roomName keeps
        // it inside extra.
        QVERIFY(!o.contains(QStringLiteral("roomName")));
    }

    void channelChoiceOnlyWhenAsked()
    {
        QString record = LYLiveDataRecord::initial();
        LYLiveDataRecord::Success s;
        s.withChannelChoice = true;
        s.roomName = QStringLiteral("标题");
        s.rtmpType = QStringLiteral("7");
        LYLiveDataRecord::setSuccess(record, s);
        const QJsonObject o = parse(record);
        QCOMPARE(o.value(QStringLiteral("roomName")).toString(), QStringLiteral("标题"));
        QCOMPARE(o.value(QStringLiteral("rtmpType")).toString(), QStringLiteral("7"));
        // channelSetting was never set, yet extra must still be an object.
        QVERIFY(o.value(QStringLiteral("extra")).isObject());
    }
};

LY_TEST_MAIN_CORE(TestLYLiveDataRecord)
#include "tst_LYLiveDataRecord.moc"

#include "LYFakeHttpServer.h"
#include "LYGiftTable.h"
#include "LYTempAppData.h"
#include "LYTestMain.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

using LYTest::LYFakeHttpServer;
using LYTest::LYHttpAnswer;

namespace {

const QString kPath = QStringLiteral("/api/v1/platform_gift/info");
const QByteArray kGoodReply = R"({"code": 0, "data": {
    "101": {"name": "火箭", "id": "101", "price": 50000, "iconUrl": "icon-101.png"},
    "102": {"name": "鱼丸", "id": "102", "price": 10}}})";
const QByteArray kCachedTable = R"({"7": {"name": "旧礼物", "id": "7", "price": 1}})";

QJsonObject jsonOf(const QString &text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

} // namespace

class TestLYGiftTable : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        m_appData.reset(new LYTest::LYTempAppData);
        m_http.reset(new LYFakeHttpServer);
        QVERIFY(m_http->listen());
        m_appData->writeServices({{"giftlist.api", m_http->urlText(QString())}});
    }
    void cleanup()
    {
        m_http.reset();
        m_appData.reset();
    }

    void fetchWritesCache()
    {
        m_http->setAnswer(kPath, LYHttpAnswer::make(200, kGoodReply, "application/json"));
        LYGiftTable table(QStringLiteral("douyu"), QStringLiteral("douyuGiftJson.json"));
        const QString text = table.load();
        QVERIFY(table.lastError().isEmpty());
        QCOMPARE(m_http->requestCount(), 1);
        const LYTest::LYHttpRequest request = m_http->lastRequest();
        QCOMPARE(request.method, QByteArray("GET"));
        QCOMPARE(request.path, kPath);
        QCOMPARE(request.queryItems().queryItemValue("platform"), QStringLiteral("douyu"));

        const QJsonObject expected = QJsonDocument::fromJson(kGoodReply).object().value("data").toObject();
        QCOMPARE(jsonOf(text), expected);
        QFile cache(m_appData->file("Deveruv/DanMuGiftJson/douyuGiftJson.json"));
        QCOMPARE(table.cacheFilePath(), cache.fileName());
        QVERIFY(cache.open(QIODevice::ReadOnly));
        QCOMPARE(QJsonDocument::fromJson(cache.readAll()).object(), expected);

        QCOMPARE(jsonOf(table.entry("101")).value("name").toString(), QStringLiteral("火箭"));
        QCOMPARE(m_http->requestCount(), 1); // a held table is not fetched again
    }

    void serviceAddressGetsFixedPort()
    {
        m_appData->writeServices({{"giftlist.api", "http://gifts.test"}});
        const QUrl url = LYGiftTable(QStringLiteral("a b"), QStringLiteral("x.json")).requestUrl();
        QCOMPARE(url.toString(QUrl::FullyEncoded),
                 QStringLiteral("http://gifts.test:9527/api/v1/platform_gift/info?platform=a%20b"));
    }

    // Every way the service can fail leaves the cache as it was and serves it.
    void failuresKeepCache_data()
    {
        QTest::addColumn<LYHttpAnswer>("answer");
        QTest::newRow("code 1") << LYHttpAnswer::make(200, R"({"code": 1, "data": {"1": {"name": "x"}}})");
        QTest::newRow("code 0, no data") << LYHttpAnswer::make(200, R"({"code": 0})");
        QTest::newRow("code 0, empty data") << LYHttpAnswer::make(200, R"({"code": 0, "data": {}})");
        QTest::newRow("code 0, data not an object") << LYHttpAnswer::make(200, R"({"code": 0, "data": [1]})");
        QTest::newRow("not JSON") << LYHttpAnswer::make(200, "<html>busy</html>");
        QTest::newRow("server error") << LYHttpAnswer::make(500, "");
        QTest::newRow("connection dropped") << LYHttpAnswer::close();
    }
    void failuresKeepCache()
    {
        QFETCH(LYHttpAnswer, answer);
        m_http->setAnswer(kPath, answer);
        const QString cachePath = m_appData->file("Deveruv/DanMuGiftJson/douyuGiftJson.json");
        QFile cache(cachePath);
        QVERIFY(cache.open(QIODevice::WriteOnly));
        cache.write(kCachedTable);
        cache.close();

        LYGiftTable table(QStringLiteral("douyu"), QStringLiteral("douyuGiftJson.json"));
        QCOMPARE(table.load(), QString::fromUtf8(kCachedTable));
        QCOMPARE(m_http->requestCount(), 1);
        QVERIFY(!table.lastError().isEmpty());
        QVERIFY(cache.open(QIODevice::ReadOnly));
        QCOMPARE(cache.readAll(), kCachedTable);
        QCOMPARE(jsonOf(table.entry("7")).value("name").toString(), QStringLiteral("旧礼物"));
    }

    void offlineStartReadsCache()
    {
        // No service address at all: no request, a clear error, the cache serves.
        m_appData->writeServices({{"giftlist.api", ""}});
        QFile cache(m_appData->file("Deveruv/DanMuGiftJson/zhanqiGiftJson.json"));
        QVERIFY(cache.open(QIODevice::WriteOnly));
        cache.write(kCachedTable);
        cache.close();
        LYGiftTable table(QStringLiteral("zhanqi"), QStringLiteral("zhanqiGiftJson.json"));
        QCOMPARE(table.load(), QString::fromUtf8(kCachedTable));
        QVERIFY(table.lastError().contains(QStringLiteral("giftlist.api")));
        QCOMPARE(m_http->requestCount(), 0);

        // A platform without a word in the service reads only its cache.
        LYGiftTable cacheOnly(QString(), QStringLiteral("zhanqiGiftJson.json"));
        m_appData->writeServices({{"giftlist.api", m_http->urlText(QString())}});
        QCOMPARE(cacheOnly.load(), QString::fromUtf8(kCachedTable));
        QCOMPARE(m_http->requestCount(), 0);
    }

    void noTableNoCache()
    {
        m_http->setAnswer(kPath, LYHttpAnswer::make(200, R"({"code": 2})"));
        LYGiftTable table(QStringLiteral("douyu"), QStringLiteral("douyuGiftJson.json"));
        QCOMPARE(table.load(), QString());
        QVERIFY(!QFile::exists(table.cacheFilePath()));
        // While the table is empty each lookup asks again, then falls back.
        QCOMPARE(jsonOf(table.entry("5")).value("name").toString(), QStringLiteral("5"));
        QCOMPARE(m_http->requestCount(), 2);
        m_http->setAnswer(kPath, LYHttpAnswer::make(200, kGoodReply));
        QCOMPARE(jsonOf(table.entry("102")).value("name").toString(), QStringLiteral("鱼丸"));
        QCOMPARE(m_http->requestCount(), 3);
        QVERIFY(QFile::exists(table.cacheFilePath()));
    }

    void damagedCacheCountsAsNone()
    {
        m_appData->writeServices({{"giftlist.api", ""}});
        QFile cache(m_appData->file("Deveruv/DanMuGiftJson/douyuGiftJson.json"));
        QVERIFY(cache.open(QIODevice::WriteOnly));
        cache.write("{\"1\": {\"name\": ");
        cache.close();
        LYGiftTable table(QStringLiteral("douyu"), QStringLiteral("douyuGiftJson.json"));
        QCOMPARE(table.load(), QString());
    }

    void defaultEntryForUnknownIds()
    {
        m_http->setAnswer(kPath, LYHttpAnswer::make(200, kGoodReply));
        LYGiftTable table(QStringLiteral("douyu"), QStringLiteral("douyuGiftJson.json"));
        table.load();
        const QJsonObject expected = jsonOf(R"({"name": "999", "id": "999", "price": "0", "iconUrl": "",
                                                "pc_full_icon": "", "big_effect_icon": "", "himg": ""})");
        QCOMPARE(jsonOf(table.entry("999")), expected);
        QCOMPARE(jsonOf(table.entry(QString())).value("price").toString(), QStringLiteral("0"));

        LYGiftTable custom(QStringLiteral("douyu"), QStringLiteral("douyuGiftJson.json"),
                           [](const QString &id) { return QStringLiteral("{\"name\": \"gift %1\"}").arg(id); });
        custom.load();
        QCOMPARE(jsonOf(custom.entry("42")).value("name").toString(), QStringLiteral("gift 42"));
    }

private:
    QScopedPointer<LYTest::LYTempAppData> m_appData;
    QScopedPointer<LYFakeHttpServer> m_http;
};

LY_TEST_MAIN_CORE(TestLYGiftTable)
#include "tst_LYGiftTable.moc"

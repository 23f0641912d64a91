/*
 * Runs the gift table and its loader against a loopback HTTP server and a temporary application
 * data folder. A table gets its entries from the service or from a cache file, and look-ups answer
 * from whatever is held, or with a default entry. Used alone, load() fetches before it returns;
 * the loader fetches on its own thread and reports through loaded(). The tests steer the server's
 * answers, often holding one back with semaphores, and then compare the entries, the cache file
 * and the number of requests. Each test starts with a new folder and server, so cache files and
 * request counts do not carry over.
 */
#include "LYFakeHttpServer.h"
#include "LYGiftLoader.h"
#include "LYGiftTable.h"
#include "LYLogCapture.h"
#include "LYTempAppData.h"
#include "LYTestMain.h"
#include "LYWaitFor.h"
#include "SessionLogFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSemaphore>
#include <QThread>

#include <atomic>

using LYTest::LYFakeHttpServer;
using LYTest::LYHttpAnswer;

namespace {

// The path the table adds itself to the configured service address.
const QString kPath = QStringLiteral("/api/v1/platform_gift/info");
const QByteArray kGoodReply = R"({"code": 0, "data": {
    "101": {"name": "火箭", "id": "101", "price": 50000, "iconUrl": "icon-101.png"},
    "102": {"name": "鱼丸", "id": "102", "price": 10}}})";
// Written without a raw literal: moc loses its way in this one.
const QByteArray kOddReply = "{\"code\": 0, \"data\": {"
                             "\"1\": {\"name\": \"火箭\", \"price\": 50000, \"iconUrl\": \"https://i.test/1.png\"},"
                             "\"2\": {\"name\": 2, \"price\": \"15\", \"iconUrl\": null},"
                             "\"3\": \"not an entry\", \"4\": {}}}";
// Has the shape of a cache file, which is the bare table without the reply's "code" and "data"
// wrapper. Its only id, 7, is absent from kGoodReply, so the ids found in a table show which
// source it came from.
const QByteArray kCachedTable = R"({"7": {"name": "旧礼物", "id": "7", "price": 1}})";

// Lets tests compare content regardless of spacing and key order. Text that is not a JSON object
// gives an empty object.
QJsonObject jsonOf(const QString &text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

} // namespace

class TestLYGiftTable : public QObject
{
    Q_OBJECT
private:
    // The service answers the good reply only once the test releases it;
    // requested tells that a request has come.
    void answerGoodReplyWhenReleased(QSemaphore &requested, QSemaphore &release)
    {
        // The handler keeps only the addresses, so both semaphores must outlive the requests it
        // serves.
        QSemaphore *asked = &requested;
        QSemaphore *go = &release;
        m_http->setHandler([asked, go](const LYTest::LYHttpRequest &) {
            asked->release();
            // The limit of a minute ends the wait even if a failing test returns before releasing
            // the answer.
            go->tryAcquire(1, 60000);
            return LYHttpAnswer::make(200, kGoodReply);
        });
    }

private slots:
    // The server has to listen before its address is written into the services settings, which the
    // tables read to find it.
    void init()
    {
        m_appData.reset(new LYTest::LYTempAppData);
        m_http.reset(new LYFakeHttpServer);
        QVERIFY(m_http->listen());
        m_appData->writeServices({{"giftlist.api", m_http->urlText(QString())}});
    }
    void cleanup()
    {
        // Takes things down in the reverse order of init(), the server before the folder.
        m_http.reset();
        m_appData.reset();
    }

    void fetchWritesCache()
    {
        m_http->setAnswer(kPath, LYHttpAnswer::make(200, kGoodReply, "application/json"));
        LYGiftTable table(QStringLiteral("douyu"), QStringLiteral("douyuGiftJson.json"));
        // load() on a bare table returns only after the fetch, so the request can be counted right
        // away.
        const QString text = table.load();
        QVERIFY(table.lastError().isEmpty());
        QCOMPARE(m_http->requestCount(), 1);
        const LYTest::LYHttpRequest request = m_http->lastRequest();
        QCOMPARE(request.method, QByteArray("GET"));
        QCOMPARE(request.path, kPath);
        QCOMPARE(request.queryItems().queryItemValue("platform"), QStringLiteral("douyu"));

        // Only the "data" object is returned and cached; the "code" beside it is dropped.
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
        // The address has no port or path, so both in the expected text come from the table.
        // FullyEncoded is needed to see the space in the platform name as %20.
        m_appData->writeServices({{"giftlist.api", "http://gifts.test"}});
        const QUrl url = LYGiftTable(QStringLiteral("a b"), QStringLiteral("x.json")).requestUrl();
        QCOMPARE(url.toString(QUrl::FullyEncoded),
                 QStringLiteral("http://gifts.test:9527/api/v1/platform_gift/info?platform=a%20b"));
    }

    // Every way the service can fail leaves the cache as it was and serves it.
    void failuresKeepCache_data()
    {
        QTest::addColumn<LYHttpAnswer>("answer");
        // This reply carries a usable table, yet a code other than 0 must keep it from being
        // taken.
        QTest::newRow("code 1") << LYHttpAnswer::make(200, R"({"code": 1, "data": {"1": {"name": "x"}}})");
        QTest::newRow("code 0, no data") << LYHttpAnswer::make(200, R"({"code": 0})");
        QTest::newRow("code 0, data null") << LYHttpAnswer::make(200, R"({"code": 0, "data": null})");
        // The code must be the number 0; the text "0" does not count as success.
        QTest::newRow("code as text") << LYHttpAnswer::make(200, R"({"code": "0", "data": {"1": {"name": "x"}}})");
        QTest::newRow("code 0, data not an object") << LYHttpAnswer::make(200, R"({"code": 0, "data": [1]})");
        // An empty table is treated as a failure, so it cannot wipe a filled cache.
        QTest::newRow("code 0, empty table") << LYHttpAnswer::make(200, R"({"code": 0, "data": {}})");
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
        // Closing flushes the bytes to disk before the table reads the file, and lets the same
        // QFile be opened again below.
        cache.close();

        LYGiftTable table(QStringLiteral("douyu"), QStringLiteral("douyuGiftJson.json"));
        // The cache text comes back byte for byte, not rewritten from parsed JSON.
        QCOMPARE(table.load(), QString::fromUtf8(kCachedTable));
        // The service is asked first even though a cache exists; the file is only the fallback.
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
        // The error names the setting that is missing, so the log reader can tell this from a
        // failing server.
        QVERIFY(table.lastError().contains(QStringLiteral("giftlist.api")));
        QCOMPARE(m_http->requestCount(), 0);

        // A platform without a word in the service reads only its cache.
        LYGiftTable cacheOnly(QString(), QStringLiteral("zhanqiGiftJson.json"));
        // The address is restored first, so the zero requests below can only be due to the empty
        // platform name.
        m_appData->writeServices({{"giftlist.api", m_http->urlText(QString())}});
        QCOMPARE(cacheOnly.load(), QString::fromUtf8(kCachedTable));
        QCOMPARE(m_http->requestCount(), 0);
    }

    // An empty cache file name switches caching off altogether: the reply is used from memory, and
    // not even the cache folder is created.
    void withoutCacheFileTouchesNoFile()
    {
        m_http->setAnswer(kPath, LYHttpAnswer::make(200, kGoodReply, "application/json"));
        LYGiftTable table(QStringLiteral("cc"), QString());
        QCOMPARE(jsonOf(table.load()).keys(), QStringList({"101", "102"}));
        QVERIFY(!QFileInfo::exists(LYGiftTable::cacheFolder()));

        // A failed fetch has no cache to fall back on.
        m_http->setAnswer(kPath, LYHttpAnswer::make(500, "", "text/plain"));
        // A new object is needed here, since the first one still holds its table and would keep
        // returning it.
        LYGiftTable again(QStringLiteral("cc"), QString());
        QVERIFY(again.load().isEmpty());
        QVERIFY(!again.lastError().isEmpty());
        QVERIFY(!QFileInfo::exists(LYGiftTable::cacheFolder()));
    }

    // A table once held stays when a later fetch fails, whether or not a
    // cache file is there to fall back to; the service's table replaces it.
    void heldTableOutlivesFailedFetches_data()
    {
        QTest::addColumn<QString>("cacheFile");
        QTest::addColumn<LYHttpAnswer>("failure");
        const QString none;
        const QString cache = QStringLiteral("douyuGiftJson.json");
        QTest::newRow("no cache, server error") << none << LYHttpAnswer::make(500, "");
        QTest::newRow("no cache, no success") << none << LYHttpAnswer::make(200, R"({"code": 2})");
        QTest::newRow("no cache, connection closed") << none << LYHttpAnswer::close();
        QTest::newRow("no cache, no list") << none << LYHttpAnswer::make(200, R"({"code": 0})");
        QTest::newRow("no cache, empty table") << none << LYHttpAnswer::make(200, R"({"code": 0, "data": {}})");
        QTest::newRow("older cache, server error") << cache << LYHttpAnswer::make(500, "");
    }
    void heldTableOutlivesFailedFetches()
    {
        QFETCH(QString, cacheFile);
        QFETCH(LYHttpAnswer, failure);
        m_http->setAnswer(kPath, LYHttpAnswer::make(200, kGoodReply));
        LYGiftTable table(QStringLiteral("douyu"), cacheFile);
        const QString held = table.load();
        QCOMPARE(jsonOf(held).keys(), QStringList({"101", "102"}));
        // The first load has just written the good reply to this file. Replacing it with a table
        // that holds only id 7 would reveal a fallback to the file. The QFile closes at the end of
        // the block, before the next load.
        if (!cacheFile.isEmpty()) {
            QFile cache(table.cacheFilePath());
            QVERIFY(cache.open(QIODevice::WriteOnly));
            cache.write(kCachedTable);
        }

        m_http->setAnswer(kPath, failure);
        // The held table wins over the cache file, and lastError() still reports the failure.
        QCOMPARE(table.load(), held);
        QVERIFY(!table.lastError().isEmpty());
        QCOMPARE(table.gift(QStringLiteral("101")).name, QStringLiteral("火箭"));
        QVERIFY(!table.gift(QStringLiteral("7")).inTable);

        // A good reply replaces the whole table instead of merging into it, so 101 is gone
        // afterwards.
        m_http->setAnswer(kPath, LYHttpAnswer::make(200, R"({"code": 0, "data": {"9": {"name": "新礼物", "price": 3}}})"));
        QCOMPARE(jsonOf(table.load()).keys(), QStringList({"9"}));
        QVERIFY(table.lastError().isEmpty());
        QVERIFY(!table.gift(QStringLiteral("101")).inTable);
        // One request per load(): a bare table asks the service each time, even while it holds
        // entries. The loader, in contrast, stops asking once it has a table.
        QCOMPARE(m_http->requestCount(), 3);
    }

    // Without a table, look-ups give default entries at once and have the
    // loader ask the service again at most once a retry interval, not once
    // per gift; a table once held is never asked for again.
    void noTableRetriesOncePerInterval()
    {
        // Code 2 without data leaves the loader with no table and no cache, so later look-ups keep
        // wanting a retry.
        m_http->setAnswer(kPath, LYHttpAnswer::make(200, R"({"code": 2})"));
        Rara::LYGiftLoader loader(QStringLiteral("douyu"), QStringLiteral("douyuGiftJson.json"));
        LYGiftTable &table = loader.table();
        // Time moves only when the test adds to this clock, so the interval can be checked to the
        // millisecond without waiting.
        std::atomic<qint64> clock{1000};
        loader.setClock([&clock] { return clock.load(); });
        const auto settled = [&loader] { return LYTest::waitFor([&loader] { return !loader.isLoading(); }); };
        loader.load();
        QVERIFY(settled());
        QCOMPARE(table.table(), QString());
        QVERIFY(!QFile::exists(table.cacheFilePath()));
        QCOMPARE(m_http->requestCount(), 1);

        // One call makes 100 look-ups, 50 through gift() and 50 through entry(), each of which
        // could ask for a retry.
        const auto lookUpMany = [&table] {
            for (int i = 0; i < 50; ++i) {
                QCOMPARE(table.gift(QStringLiteral("5")).name, QStringLiteral("5"));
                QCOMPARE(jsonOf(table.entry("5")).value("name").toString(), QStringLiteral("5"));
            }
        };
        lookUpMany();
        // One millisecond short of the interval since the first attempt, so no look-up may start a
        // fetch.
        clock += Rara::LYGiftLoader::kRetryIntervalMs - 1;
        lookUpMany();
        QVERIFY(settled());
        QCOMPARE(m_http->requestCount(), 1);

        // The interval is now exactly full, which is enough: the first look-up starts a fetch and
        // the other 99 add none.
        clock += 1;
        lookUpMany();
        // The request is awaited before the loader is checked for rest, and the count is then
        // compared again to catch a second fetch.
        QVERIFY(LYTest::waitFor([&] { return m_http->requestCount() == 2; }));
        QVERIFY(settled());
        QCOMPARE(m_http->requestCount(), 2);

        m_http->setAnswer(kPath, LYHttpAnswer::make(200, kGoodReply));
        clock += Rara::LYGiftLoader::kRetryIntervalMs;
        // This look-up starts the fetch but is itself still answered with the default entry. The
        // next line polls until the new table is in use.
        QVERIFY(!table.gift(QStringLiteral("102")).inTable);
        QVERIFY(LYTest::waitFor([&] { return table.gift(QStringLiteral("102")).inTable; }));
        QCOMPARE(table.gift(QStringLiteral("102")).name, QStringLiteral("鱼丸"));
        QCOMPARE(m_http->requestCount(), 3);
        // The cache is written once the table is in use, before the fetch ends.
        QVERIFY(settled());
        QVERIFY(QFile::exists(table.cacheFilePath()));
        // Held now: never fetched again.
        clock += 10 * Rara::LYGiftLoader::kRetryIntervalMs;
        lookUpMany();
        loader.load();
        QVERIFY(!loader.isLoading());
        QCOMPARE(m_http->requestCount(), 3);
    }

    // A look-up never waits for the service: with no loader nothing is
    // fetched at all, and with one the fetch runs on the loader's thread
    // while the look-up answers the default entry at once.
    void aLookUpNeverFetchesOnItsThread()
    {
        QSemaphore requested;
        QSemaphore release;
        // A table without a loader leaves fetching to an explicit load(), so a look-up on an empty
        // one just gives the default.
        LYGiftTable alone(QStringLiteral("douyu"), QStringLiteral("douyuGiftJson.json"));
        QVERIFY(!alone.gift(QStringLiteral("101")).inTable);
        QCOMPARE(m_http->requestCount(), 0);

        Rara::LYGiftLoader loader(QStringLiteral("douyu"), QStringLiteral("douyuGiftJson.json"));
        answerGoodReplyWhenReleased(requested, release);
        // No load() is called on this loader; the look-up alone sets the fetch off.
        const LYGiftEntry first = loader.table().gift(QStringLiteral("101"));
        QVERIFY(!first.inTable);
        QCOMPARE(first.name, QStringLiteral("101"));
        QVERIFY(requested.tryAcquire(1, 30000));
        // The request is still open at the server, so these look-ups must neither wait for it nor
        // start another.
        for (int i = 0; i < 20; ++i)
            QVERIFY(!loader.table().gift(QStringLiteral("101")).inTable);
        QCOMPARE(m_http->requestCount(), 1);

        bool loaded = false;
        // Connecting this late misses nothing, because the service holds its answer until the
        // release below.
        connect(&loader, &Rara::LYGiftLoader::loaded, this, [&] { loaded = true; });
        release.release();
        QVERIFY(LYTest::waitFor([&] { return loaded; }));
        QCOMPARE(loader.table().gift(QStringLiteral("101")).name, QStringLiteral("火箭"));
        QCOMPARE(m_http->requestCount(), 1);
    }

    // While no table is held, the loader installs the cache at once and then
    // asks the service: gifts are priced from the cache meanwhile, only a
    // good reply replaces it, and a failed one leaves it.
    void loaderServesTheCacheWhileTheServiceAnswers_data()
    {
        QTest::addColumn<LYHttpAnswer>("answer");
        // The ids the table must hold once the service has answered.
        QTest::addColumn<QStringList>("finally");
        QTest::newRow("good reply replaces the cache") << LYHttpAnswer::make(200, kGoodReply)
                                                       << QStringList({"101", "102"});
        QTest::newRow("failure keeps the cache") << LYHttpAnswer::make(500, "") << QStringList({"7"});
    }
    void loaderServesTheCacheWhileTheServiceAnswers()
    {
        QFETCH(LYHttpAnswer, answer);
        QFETCH(QStringList, finally);
        QFile cache(m_appData->file("Deveruv/DanMuGiftJson/douyuGiftJson.json"));
        QVERIFY(cache.open(QIODevice::WriteOnly));
        cache.write(kCachedTable);
        cache.close();
        QSemaphore requested;
        QSemaphore release;
        // The handler refers to locals of this test, including the answer, which stay in place
        // while the loader below is at work.
        m_http->setHandler([&](const LYTest::LYHttpRequest &) {
            requested.release();
            release.tryAcquire(1, 60000);
            return answer;
        });
        Rara::LYGiftLoader loader(QStringLiteral("douyu"), QStringLiteral("douyuGiftJson.json"));
        int loads = 0;
        connect(&loader, &Rara::LYGiftLoader::loaded, this, [&] { ++loads; });
        loader.load();
        // At once, while the service has not answered.
        QCOMPARE(loader.table().gift(QStringLiteral("7")).name, QStringLiteral("旧礼物"));
        QVERIFY(requested.tryAcquire(1, 30000));
        // loaded() comes twice: first for the cache while the fetch is still open, then when the
        // fetch ends, even if it failed.
        QVERIFY(LYTest::waitFor([&] { return loads == 1; }));
        QVERIFY(loader.isLoading());

        release.release();
        QVERIFY(LYTest::waitFor([&] { return loads == 2; }));
        QVERIFY(!loader.isLoading());
        QCOMPARE(jsonOf(loader.table().table()).keys(), finally);
        // A table taken from the cache counts as held too, so this load() sends nothing, even in
        // the row where the service failed.
        loader.load();
        QVERIFY(!loader.isLoading());
        QCOMPARE(m_http->requestCount(), 1);
    }

    // An empty table prices nothing: with no cache (or an empty one, as an
    // older version wrote) every look-up gives the default entry, and the
    // service is asked again once the retry interval has passed.
    void emptyTableIsNoTable_data()
    {
        QTest::addColumn<QByteArray>("cache"); // null: no cache file
        QTest::newRow("no cache") << QByteArray();
        QTest::newRow("empty cache") << QByteArray("{}");
    }
    void emptyTableIsNoTable()
    {
        QFETCH(QByteArray, cache);
        m_http->setAnswer(kPath, LYHttpAnswer::make(200, R"({"code": 0, "data": {}})"));
        QFile file(m_appData->file("Deveruv/DanMuGiftJson/douyuGiftJson.json"));
        // A null QByteArray means no file at all, while "{}" writes one that parses but has no
        // entries.
        if (!cache.isNull()) {
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(cache);
            file.close();
        }

        LYGiftTable table(QStringLiteral("douyu"), QStringLiteral("douyuGiftJson.json"));
        QVERIFY(table.load().isEmpty());
        QVERIFY(!table.lastError().isEmpty());
        // The empty reply must not create a cache file where there was none.
        QCOMPARE(file.exists(), !cache.isNull());
        // Tries an id known only to the cache sample, one known only to the good reply, and the
        // empty id. All of them get the default entry named after the id.
        for (const char *id : {"7", "101", ""}) {
            const LYGiftEntry gift = table.gift(QString::fromLatin1(id));
            QVERIFY(!gift.inTable);
            QCOMPARE(gift.name, QString::fromLatin1(id));
            QCOMPARE(jsonOf(table.entry(QString::fromLatin1(id))).value("price").toString(), QStringLiteral("0"));
        }

        // No table is held, so the next load asks the service again.
        m_http->setAnswer(kPath, LYHttpAnswer::make(200, kGoodReply));
        QCOMPARE(jsonOf(table.load()).keys(), QStringList({"101", "102"}));
        QCOMPARE(m_http->requestCount(), 2);
    }

    // Entries are read once, at load: what each field holds in the table.
    void entriesAsLoaded()
    {
        m_http->setAnswer(kPath, LYHttpAnswer::make(200, kOddReply));
        LYGiftTable table(QStringLiteral("douyu"), QStringLiteral("douyuGiftJson.json"));
        table.load();
        const LYGiftEntry one = table.gift(QStringLiteral("1"));
        QVERIFY(one.inTable);
        QCOMPARE(one.id, QStringLiteral("1"));
        QCOMPARE(one.name, QStringLiteral("火箭"));
        QCOMPARE(one.iconUrl, QStringLiteral("https://i.test/1.png"));
        QCOMPARE(one.price, QJsonValue(50000));
        // The name is a number and the icon null, and both read as empty strings. The price keeps
        // its JSON type, so the text "15" stays text.
        const LYGiftEntry two = table.gift(QStringLiteral("2"));
        QVERIFY(two.inTable);
        QCOMPARE(two.name, QString());
        QCOMPARE(two.iconUrl, QString());
        QCOMPARE(two.price, QJsonValue(QStringLiteral("15")));
        // An entry that is not an object counts as missing, so the default entry with the id as
        // its name is given.
        const LYGiftEntry three = table.gift(QStringLiteral("3"));
        QVERIFY(!three.inTable);
        QCOMPARE(three.name, QStringLiteral("3"));
        QCOMPARE(three.price, QJsonValue(QStringLiteral("0")));
        QCOMPARE(jsonOf(table.entry("3")).value("name").toString(), QStringLiteral("3"));
        // An empty object does count as an entry: nothing is filled in from the default, and the
        // absent price stays undefined rather than becoming "0".
        const LYGiftEntry four = table.gift(QStringLiteral("4"));
        QVERIFY(four.inTable);
        QVERIFY(four.price.isUndefined());
        QCOMPARE(jsonOf(table.entry("4")), QJsonObject());
    }

    // While the loader fetches, look-ups answer at once from what is loaded
    // and start no second fetch.
    void lookUpsDuringFetchDoNotWait()
    {
        QSemaphore requested;
        QSemaphore release;
        answerGoodReplyWhenReleased(requested, release);
        Rara::LYGiftLoader loader(QStringLiteral("douyu"), QStringLiteral("douyuGiftJson.json"));
        // With no interval to hold retries back, only the fetch already running can keep look-ups
        // from starting another.
        loader.setRetryInterval(0);
        LYGiftTable &table = loader.table();
        loader.load();
        QVERIFY(requested.tryAcquire(1, 30000));

        // From another thread, as a socket's receive thread looks gifts up.
        std::atomic<int> defaults{0};
        QScopedPointer<QThread> reader(QThread::create([&] {
            // The outcome is counted here and compared on the test's own thread after the wait,
            // because a failing QCOMPARE would merely return from this lambda.
            for (int i = 0; i < 20; ++i) {
                const LYGiftEntry meanwhile = table.gift(QStringLiteral("101"));
                if (!meanwhile.inTable && meanwhile.name == QStringLiteral("101"))
                    ++defaults;
            }
        }));
        reader->start();
        // The thread finishes while the service still holds its answer, which shows that none of
        // its look-ups waited for the reply.
        QVERIFY(reader->wait(30000));
        QCOMPARE(defaults.load(), 20);
        QCOMPARE(table.table(), QString());
        QCOMPARE(m_http->requestCount(), 1);

        release.release();
        QVERIFY(LYTest::waitFor([&] { return !loader.isLoading(); }));
        QCOMPARE(table.gift(QStringLiteral("101")).name, QStringLiteral("火箭"));
        QCOMPARE(m_http->requestCount(), 1);
    }

    // The loader fetches on a thread of its own: load() returns while the
    // service has not answered, loaded() comes on the owner's thread once it
    // has, and a table held is never asked for again.
    void loaderFetchesBesideItsOwner()
    {
        QSemaphore requested;
        QSemaphore release;
        answerGoodReplyWhenReleased(requested, release);
        Rara::LYGiftLoader loader(QStringLiteral("douyu"), QStringLiteral("douyuGiftJson.json"));
        // A zero interval rules out the retry limit as the reason for the single request counted
        // at the end.
        loader.setRetryInterval(0);
        // Also serves as the flag that loaded() has come, since it stays null until then.
        QThread *loadedOn = nullptr;
        connect(&loader, &Rara::LYGiftLoader::loaded, this, [&] { loadedOn = QThread::currentThread(); });
        loader.load();
        QVERIFY(requested.tryAcquire(1, 30000));
        QVERIFY(loader.isLoading());
        // A second load() during the fetch joins the one under way; the request count at the end
        // shows that no other was sent.
        loader.load();
        QCOMPARE(loader.table().table(), QString());

        release.release();
        QVERIFY(LYTest::waitFor([&] { return loadedOn != nullptr; }));
        QCOMPARE(loadedOn, QThread::currentThread());
        QVERIFY(!loader.isLoading());
        QCOMPARE(loader.table().gift(QStringLiteral("101")).name, QStringLiteral("火箭"));
        loader.load(); // held: no fetch starts
        QVERIFY(!loader.isLoading());
        QCOMPARE(m_http->requestCount(), 1);
    }

    // A gift id missing from the table is written to the log once, not for
    // every gift message.
    void missingIdLoggedOnce()
    {
        m_http->setAnswer(kPath, LYHttpAnswer::make(200, kGoodReply));
        // The session log writes only into an existing folder.
        QVERIFY(QDir().mkpath(QFileInfo(SessionLogFile::defaultName()).path()));
        // The last argument is the text written to the log for a missing id, and the counts below
        // search for it.
        LYGiftTable table(QStringLiteral("douyu"), QStringLiteral("douyuGiftJson.json"), LYGiftTable::standardDefaultEntry,
                          QStringLiteral("no such gift"));
        table.load();
        LYTest::LYLogCapture log(LYTest::LYLogCapture::ForwardAllButDebug);
        // Id 999 is looked up 60 times, through both gift() and entry(), yet gives one line in
        // all. The known id 101 adds none.
        for (int i = 0; i < 30; ++i) {
            table.gift(QStringLiteral("999"));
            table.entry(QStringLiteral("999"));
            table.gift(QStringLiteral("101"));
        }
        QCOMPARE(log.count(QStringLiteral("no such gift")), 1);
        // The limit applies to each id separately, so another missing id gets a line of its own.
        table.gift(QStringLiteral("998"));
        QCOMPARE(log.count(QStringLiteral("no such gift")), 2);
    }

    void damagedCacheCountsAsNone()
    {
        // Without a service address the cache file is the only source left.
        m_appData->writeServices({{"giftlist.api", ""}});
        QFile cache(m_appData->file("Deveruv/DanMuGiftJson/douyuGiftJson.json"));
        QVERIFY(cache.open(QIODevice::WriteOnly));
        // JSON cut off in the middle of an entry: the file opens and reads normally but does not
        // parse.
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
        // In the standard default the name repeats the id and the price is the text "0", unlike
        // the numeric prices in the good reply.
        const QJsonObject expected = jsonOf(R"({"name": "999", "id": "999", "price": "0", "iconUrl": "",
                                                "pc_full_icon": "", "big_effect_icon": "", "himg": ""})");
        QCOMPARE(jsonOf(table.entry("999")), expected);
        QCOMPARE(jsonOf(table.entry(QString())).value("price").toString(), QStringLiteral("0"));

        // A caller can supply its own default entry as JSON text built from the id; entry() then
        // returns that for unknown ids, here "gift 42" for 42.
        LYGiftTable custom(QStringLiteral("douyu"), QStringLiteral("douyuGiftJson.json"),
                           [](const QString &id) { return QStringLiteral("{\"name\": \"gift %1\"}").arg(id); });
        custom.load();
        QCOMPARE(jsonOf(custom.entry("42")).value("name").toString(), QStringLiteral("gift 42"));
    }

private:
    // Declared before the server, so if cleanup() has not run the folder still outlives it, as
    // members are destroyed in reverse order.
    QScopedPointer<LYTest::LYTempAppData> m_appData;
    QScopedPointer<LYFakeHttpServer> m_http;
};

LY_TEST_MAIN_CORE(TestLYGiftTable)
#include "tst_LYGiftTable.moc"

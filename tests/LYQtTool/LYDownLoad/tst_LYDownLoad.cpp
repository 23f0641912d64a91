#include "DownLoadManager.h"
#include "LYCallWatch.h"
#include "LYDownLoadManager.h"
#include "Task.h"
#include "LYFakeHttpServer.h"
#include "LYLogCapture.h"
#include "LYTestCa.h"
#include "LYTempAppData.h"
#include "LYTestMain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QPointer>
#include <QSemaphore>
#include <QThread>

#include <atomic>
#include <memory>

using LYTest::LYFakeHttpServer;
using LYTest::LYHttpAnswer;
using Rara::DownLoadManager;

namespace {

// Sent in pieces of 100 bytes, 30 ms apart: about a second per file, so a
// test can stop a transfer part-way even on a busy machine.
const int FileSize = 3000;
// What the runner's destructor logs when its bounded wait for the worker
// ends with the worker still busy.
const QString kLeftBehind = QStringLiteral("left to end on its own");

QByteArray source(int n)
{
    QByteArray b(n, Qt::Uninitialized);
    for (int i = 0; i < n; ++i)
        b[i] = char((i * 7 + i / 251) & 0xff);
    return b;
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

LYHttpAnswer slowAnswer(const QByteArray &body, bool honourRange)
{
    LYHttpAnswer a = LYHttpAnswer::make(200, body, "application/octet-stream");
    a.honourRange = honourRange;
    a.pieceSize = 100;
    a.pieceDelayMs = 30;
    return a;
}

// Everything a downloader emits, in order, while the recorder lives.
struct Recorder {
    QStringList events;
    QList<QPair<qint64, qint64>> progress;
    QObject context;
    explicit Recorder(DownLoadManager *d)
    {
        QObject::connect(d, &DownLoadManager::signalDownloadProcess, &context, [this](qint64 r, qint64 t) { progress << qMakePair(r, t); });
        QObject::connect(d, &DownLoadManager::signalReplyFinished, &context, [this](int ok) { events << QStringLiteral("replyFinished%1").arg(ok); });
        QObject::connect(d, &DownLoadManager::signalDownloadError, &context, [this] { events << QStringLiteral("error"); });
        QObject::connect(d, &DownLoadManager::FileDownloadFinished, &context, [this] { events << QStringLiteral("fileFinished"); });
    }
    bool ended() const { return events.contains(QLatin1String("fileFinished")) || events.contains(QLatin1String("error")); }
};

} // namespace

class TestLYDownLoad : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(server.listen()); }
    void init()
    {
        appData.reset(new LYTest::LYTempAppData);
        server.clearRequests();
        QVERIFY(files.isValid());
        target = files.filePath(QStringLiteral("f%1.bin").arg(++serial));
    }
    void cleanup() { appData.reset(); }

    void downloadGoesThroughPartialFile()
    {
        const QByteArray body = source(FileSize);
        server.setAnswer(QStringLiteral("/file"), slowAnswer(body, false));
        DownLoadManager d;
        Recorder rec(&d);
        bool partialSeen = false;
        connect(&d, &DownLoadManager::signalDownloadProcess, this, [&] {
            partialSeen = partialSeen || (QFile::exists(target + "_tmp") && !QFile::exists(target));
        });
        d.downloadFile(server.urlText(QStringLiteral("/file")), target);
        QTRY_VERIFY_WITH_TIMEOUT(rec.ended(), 20000);
        QCOMPARE(rec.events, QStringList({"replyFinished1", "fileFinished"}));
        QVERIFY(partialSeen);
        QCOMPARE(readFile(target), body);
        QVERIFY(!QFile::exists(target + "_tmp"));
        QCOMPARE(rec.progress.last(), qMakePair(qint64(FileSize), qint64(FileSize)));
        QVERIFY(!server.lastRequest().hasHeader("Range")); // resume mode off
    }

    // Redirects and error answers are failures: nothing saved, only the
    // error signal.
    void answerThatIsNoFileFails_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("404") << 404;
        QTest::newRow("500") << 500;
        QTest::newRow("301") << 301;
        QTest::newRow("302") << 302;
    }
    void answerThatIsNoFileFails()
    {
        QFETCH(int, status);
        LYHttpAnswer a = LYHttpAnswer::make(status, source(FileSize));
        a.header("Location", server.urlText(QStringLiteral("/elsewhere")).toUtf8());
        server.setAnswer(QStringLiteral("/file"), a);
        DownLoadManager d;
        d.setDownInto(true);
        failsLeavingNoFile(d, server.urlText(QStringLiteral("/file")), target);
        QCOMPARE(server.requestCount(), 1); // the redirect is not followed
    }

    void resumeAsksForTheRestAndCompletesTheFile()
    {
        const QByteArray body = source(FileSize);
        server.setAnswer(QStringLiteral("/file"), slowAnswer(body, true));
        DownLoadManager d;
        d.setDownInto(true);
        Recorder rec(&d);
        d.downloadFile(server.urlText(QStringLiteral("/file")), target);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(target + "_tmp").size() >= 300, 20000);
        d.stopDownload();
        const qint64 kept = QFileInfo(target + "_tmp").size();
        QVERIFY(kept >= 300 && kept < FileSize);
        QCOMPARE(server.lastRequest().header("Range"), QByteArray("bytes=0-"));

        rec.progress.clear();
        d.downloadFile(server.urlText(QStringLiteral("/file")), target);
        QTRY_VERIFY_WITH_TIMEOUT(rec.ended(), 20000);
        QCOMPARE(rec.events, QStringList({"replyFinished1", "fileFinished"}));
        QCOMPARE(server.lastRequest().header("Range"), QByteArray("bytes=" + QByteArray::number(kept) + '-'));
        QCOMPARE(readFile(target), body);
        // Progress counts from the start of the file.
        QVERIFY(!rec.progress.isEmpty());
        for (const auto &p : qAsConst(rec.progress)) {
            QVERIFY(p.first >= kept);
            QCOMPARE(p.second, qint64(FileSize));
        }
    }

    // A request answered with the whole file (200) starts the file over
    // instead of appending it to what was kept.
    void wholeFileAnswerRestartsThePartialFile_data()
    {
        QTest::addColumn<bool>("honourRange");
        QTest::addColumn<bool>("resumeOnRestart");
        QTest::newRow("server ignores Range") << false << true;
        QTest::newRow("resume mode switched off") << true << false;
    }
    void wholeFileAnswerRestartsThePartialFile()
    {
        QFETCH(bool, honourRange);
        QFETCH(bool, resumeOnRestart);
        const QByteArray body = source(FileSize);
        server.setAnswer(QStringLiteral("/file"), slowAnswer(body, honourRange));
        DownLoadManager d;
        d.setDownInto(true);
        Recorder rec(&d);
        d.downloadFile(server.urlText(QStringLiteral("/file")), target);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(target + "_tmp").size() >= 300, 20000);
        d.stopDownload();
        d.setDownInto(resumeOnRestart);
        rec.progress.clear();
        d.downloadFile(server.urlText(QStringLiteral("/file")), target);
        QTRY_VERIFY_WITH_TIMEOUT(rec.ended(), 20000);
        QCOMPARE(rec.events, QStringList({"replyFinished1", "fileFinished"}));
        QCOMPARE(readFile(target), body);
        QCOMPARE(rec.progress.last(), qMakePair(qint64(FileSize), qint64(FileSize)));
    }

    void secondDownloadWhileRunningIsIgnored()
    {
        server.setAnswer(QStringLiteral("/slow"), LYHttpAnswer::stall());
        DownLoadManager d;
        Recorder rec(&d);
        d.downloadFile(server.urlText(QStringLiteral("/slow")), target);
        QTRY_COMPARE_WITH_TIMEOUT(server.requestCount(), 1, 20000);
        d.downloadFile(server.urlText(QStringLiteral("/other")), target + "2");
        QCOMPARE(d.getDownloadUrl(), server.urlText(QStringLiteral("/slow")));
        d.stopDownload();
        QVERIFY(rec.events.isEmpty()); // stopping emits nothing

        // Idle again: the next call works, and the ignored one never sent a request.
        server.setAnswer(QStringLiteral("/file"), LYHttpAnswer::make(200, "x"));
        d.downloadFile(server.urlText(QStringLiteral("/file")), target);
        QTRY_VERIFY_WITH_TIMEOUT(rec.ended(), 20000);
        QStringList paths;
        for (const LYTest::LYHttpRequest &r : server.requests())
            paths << r.path;
        QCOMPARE(paths, QStringList({"/slow", "/file"}));
    }

    void closeDownloadForgetsTheResumePoint()
    {
        const QByteArray body = source(FileSize);
        server.setAnswer(QStringLiteral("/file"), slowAnswer(body, true));
        DownLoadManager d;
        d.setDownInto(true);
        Recorder rec(&d);
        d.downloadFile(server.urlText(QStringLiteral("/file")), target);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(target + "_tmp").size() >= 300, 20000);
        d.stopDownload();
        d.stopDownload(); // idle: no effect
        QVERIFY(QFile::exists(target + "_tmp"));
        d.closeDownload();
        QVERIFY(!QFile::exists(target + "_tmp"));
        d.downloadFile(server.urlText(QStringLiteral("/file")), target);
        QTRY_VERIFY_WITH_TIMEOUT(rec.ended(), 20000);
        QCOMPARE(server.lastRequest().header("Range"), QByteArray("bytes=0-"));
        QCOMPARE(readFile(target), body);
    }

    // A complete download takes the place of an existing target in one step;
    // no partial or spare file stays beside it.
    void existingTargetIsReplaced_data()
    {
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("file") << false;
        QTest::newRow("read-only file") << true;
    }
    void existingTargetIsReplaced()
    {
        QFETCH(bool, readOnly);
        const QByteArray body = source(500);
        server.setAnswer(QStringLiteral("/file"), LYHttpAnswer::make(200, body));
        {
            QFile existing(target);
            QVERIFY(existing.open(QIODevice::WriteOnly));
            existing.write("old");
        }
        if (readOnly)
            QVERIFY(QFile::setPermissions(target, QFileDevice::ReadOwner));
        DownLoadManager d;
        Recorder rec(&d);
        d.downloadFile(server.urlText(QStringLiteral("/file")), target);
        QTRY_VERIFY_WITH_TIMEOUT(rec.ended(), 20000);
        QCOMPARE(rec.events, QStringList({"replyFinished1", "fileFinished"}));
        QCOMPARE(readFile(target), body);
        const QString name = QFileInfo(target).fileName();
        QCOMPARE(QDir(files.path()).entryList({name + QLatin1Char('*')}, QDir::AllEntries | QDir::Hidden), QStringList{name});
    }

    // A target that no file can replace: the download is reported as not in
    // place, and the complete file is kept under the partial name.
    void targetThatIsAFolderIsAFailure()
    {
        const QByteArray body = source(500);
        server.setAnswer(QStringLiteral("/file"), LYHttpAnswer::make(200, body));
        QVERIFY(QDir().mkpath(target + QStringLiteral("/inside")));
        DownLoadManager d;
        Recorder rec(&d);
        d.downloadFile(server.urlText(QStringLiteral("/file")), target);
        QTRY_VERIFY_WITH_TIMEOUT(rec.ended(), 20000);
        QCOMPARE(rec.events, QStringList({"replyFinished0", "fileFinished"}));
        QVERIFY(QFileInfo(target + QStringLiteral("/inside")).isDir());
        QCOMPARE(readFile(target + "_tmp"), body);
    }

    void failuresBeforeAnyFile_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("badFolder");
        QTest::newRow("partial file not writable") << "/file" << true;
        QTest::newRow("not an http address") << "file:///etc/hostname" << false;
    }
    void failuresBeforeAnyFile()
    {
        QFETCH(QString, address);
        QFETCH(bool, badFolder);
        server.setAnswer(QStringLiteral("/file"), LYHttpAnswer::make(200, source(500)));
        const QString path = badFolder ? files.filePath(QStringLiteral("missing/folder/f.bin")) : target;
        DownLoadManager d;
        failsLeavingNoFile(d, address.startsWith('/') ? server.urlText(address) : address, path);
    }

    void stalledTransferTimesOut()
    {
        appData->writeServices({}, {{QStringLiteral("download.stallTimeoutMs"), 300}});
        server.setAnswer(QStringLiteral("/slow"), LYHttpAnswer::stall());
        DownLoadManager d;
        Recorder rec(&d);
        d.downloadFile(server.urlText(QStringLiteral("/slow")), target);
        QTRY_VERIFY_WITH_TIMEOUT(rec.ended(), 20000);
        QCOMPARE(rec.events, QStringList({"error"}));
    }

    // A transfer cut off or gone silent part-way is a failure: the partial
    // file goes and nothing is resumed. The failed reply is let go without
    // being aborted a second time inside its own error report.
    //
    // Depending on when the close is seen, Qt may end a cut reply as if the
    // server had sent no length: the length announced is what tells it
    // apart, so a cut connection is tried several times.
    void brokenTransferFailsAndDropsThePartialFile_data()
    {
        QTest::addColumn<bool>("stall");
        QTest::addColumn<int>("rounds");
        QTest::newRow("connection cut mid-body") << false << 30;
        QTest::newRow("stalled mid-body past the stall time-out") << true << 1;
    }
    void brokenTransferFailsAndDropsThePartialFile()
    {
        QFETCH(bool, stall);
        QFETCH(int, rounds);
        appData->writeServices({}, {{QStringLiteral("download.stallTimeoutMs"), 300}});
        // Large enough that the close arrives while the body is still read.
        LYHttpAnswer a = LYHttpAnswer::make(200, source(200000), "application/octet-stream");
        a.cutAfter = 100000;
        a.stallWhenCut = stall;
        server.setAnswer(QStringLiteral("/file"), a);
        LYTest::LYLogCapture log(LYTest::LYLogCapture::ForwardAllButDebug);
        for (int round = 0; round < rounds; ++round) {
            DownLoadManager d;
            d.setDownInto(true);
            failsLeavingNoFile(d, server.urlText(QStringLiteral("/file")), target);
            if (QTest::currentTestFailed())
                return;
            // The reply is released once its handlers have returned.
            QTRY_VERIFY_WITH_TIMEOUT(d.findChildren<QNetworkReply *>().isEmpty(), 20000);
        }
        // Not resumed (Qt itself may send the same request again on a
        // connection closed under it).
        for (const LYTest::LYHttpRequest &request : server.requests())
            QCOMPARE(request.header("Range"), QByteArray("bytes=0-"));
        QVERIFY2(!log.text().contains(QLatin1String("Internal problem")), qPrintable(log.text()));
    }

    // A size limit stops a larger file as soon as that is known: from its
    // announced length, or from what arrives when none is announced. The
    // server sends 8 KiB and then nothing, so only a stop ends it.
    void sizeLimitStopsALargerFile_data()
    {
        QTest::addColumn<bool>("lengthAnnounced");
        QTest::newRow("length announced") << true;
        QTest::newRow("no length announced") << false;
    }
    void sizeLimitStopsALargerFile()
    {
        QFETCH(bool, lengthAnnounced);
        const QByteArray big(1 << 20, 'b');
        LYHttpAnswer a = lengthAnnounced ? LYHttpAnswer::make(200, big) : LYHttpAnswer::makeChunked(200, big, 1024);
        a.cutAfter = 8192;
        a.stallWhenCut = true;
        server.setAnswer(QStringLiteral("/file"), a);
        DownLoadManager d;
        d.setDownInto(true);
        d.setSizeLimit(4096);
        failsLeavingNoFile(d, server.urlText(QStringLiteral("/file")), target);
        if (QTest::currentTestFailed())
            return;

        // Within the limit, a file arrives as ever.
        server.setAnswer(QStringLiteral("/small"), LYHttpAnswer::make(200, source(4096)));
        Recorder rec(&d);
        d.downloadFile(server.urlText(QStringLiteral("/small")), target);
        QTRY_VERIFY_WITH_TIMEOUT(rec.ended(), 20000);
        QCOMPARE(rec.events, QStringList({"replyFinished1", "fileFinished"}));
        QCOMPARE(readFile(target), source(4096));
    }

    void httpsTrustsOnlyTheConfiguredAuthority_data()
    {
        QTest::addColumn<bool>("untrustedServer");
        QTest::newRow("certificate of the configured CA") << false;
        QTest::newRow("self-signed certificate") << true;
    }
    void httpsTrustsOnlyTheConfiguredAuthority()
    {
        QFETCH(bool, untrustedServer);
        LYTest::LYTestCa ca;
        QVERIFY2(ca.isValid(), qPrintable(ca.errorString()));
        {
            QSettings s(appData->file(QStringLiteral("Deveruv/services.ini")), QSettings::IniFormat);
            s.setValue(QStringLiteral("TLS/caFile"), ca.caCertPath());
        }
        LYFakeHttpServer tlsServer;
        QVERIFY(untrustedServer ? tlsServer.listenTls(ca.untrustedCertificate(), ca.untrustedKey())
                                : tlsServer.listenTls(ca.serverCertificate(), ca.serverKey()));
        tlsServer.setDefaultAnswer(LYHttpAnswer::make(200, "over tls"));
        DownLoadManager d;
        Recorder rec(&d);
        d.downloadFile(tlsServer.urlText(QStringLiteral("/file")), target);
        QTRY_VERIFY_WITH_TIMEOUT(rec.ended(), 20000);
        if (untrustedServer) {
            QCOMPARE(rec.events, QStringList({"error"}));
            QVERIFY(!QFile::exists(target));
        } else {
            QCOMPARE(rec.events, QStringList({"replyFinished1", "fileFinished"}));
            QCOMPARE(readFile(target), QByteArray("over tls"));
        }
    }

    void cacheBusterJoinsTheQuery_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("pattern");
        QTest::newRow("no query") << "http://127.0.0.1/f.zip" << "^http://127\\.0\\.0\\.1/f\\.zip\\?_=-\\d+$";
        QTest::newRow("with query") << "http://127.0.0.1/f.zip?v=2&k=a%20b" << "^http://127\\.0\\.0\\.1/f\\.zip\\?v=2&k=a%20b&_=-\\d+$";
        QTest::newRow("with fragment") << "http://127.0.0.1/f?v=2#x" << "^http://127\\.0\\.0\\.1/f\\?v=2&_=-\\d+#x$";
    }
    void cacheBusterJoinsTheQuery()
    {
        QFETCH(QString, address);
        QFETCH(QString, pattern);
        const QString unique = Rara::Task::uniqueAddress(address);
        QVERIFY2(QRegularExpression(pattern).match(unique).hasMatch(), qPrintable(unique));
    }

    // The runner downloads on its worker thread, with resume mode on, and
    // calls done there once the file is in place.
    void runnerDownloadsOnItsThread()
    {
        const QByteArray body = source(FileSize);
        server.setAnswer(QStringLiteral("/file"), slowAnswer(body, true));
        std::atomic<QThread *> doneThread{nullptr};
        std::atomic<bool> fileWasThere{false};
        const QString path = target;
        auto runner = std::make_unique<Rara::LYDownLoadManager>();
        runner->downloadFileWithFunc(server.urlText(QStringLiteral("/file?v=1")), path, [&] {
            fileWasThere = readFile(path) == body;
            doneThread = QThread::currentThread();
        });
        QTRY_VERIFY_WITH_TIMEOUT(doneThread.load() != nullptr, 20000);
        QVERIFY(doneThread.load() != QThread::currentThread());
        QVERIFY(fileWasThere);
        const LYTest::LYHttpRequest req = server.lastRequest();
        QVERIFY2(QRegularExpression(QStringLiteral("^v=1&_=-\\d+$")).match(req.query).hasMatch(), qPrintable(req.query));
        QCOMPARE(req.header("Range"), QByteArray("bytes=0-"));
        // The worker is idle: ending it joins it, rather than giving up on it
        // after the destructor's bounded wait.
        LYTest::LYLogCapture log(LYTest::LYLogCapture::ForwardAllButDebug);
        runner.reset();
        QCOMPARE(log.count(kLeftBehind), 0);
    }

    // A completion function that does not return holds the destructor up
    // for a bounded time only; its thread goes once it has ended.
    void destroyingTheRunnerWaitsForABusyCompletionOnlySoLong()
    {
        server.setAnswer(QStringLiteral("/file"), LYHttpAnswer::make(200, "x"));
        const auto gate = std::make_shared<QSemaphore>();
        std::atomic<QThread *> worker{nullptr};
        auto runner = std::make_unique<Rara::LYDownLoadManager>();
        runner->downloadFileWithFunc(server.urlText(QStringLiteral("/file")), target, [gate, &worker] {
            worker = QThread::currentThread();
            gate->tryAcquire(1, 60000);
        });
        QTRY_VERIFY_WITH_TIMEOUT(worker.load() != nullptr, 20000);
        const QPointer<QThread> thread(worker.load());
        // The destructor returns while the completion still runs, having left
        // its thread to end on its own.
        LYTest::LYLogCapture log(LYTest::LYLogCapture::ForwardAllButDebug);
        QVERIFY2(LYTest::LYCallWatch::returnsWhileItGoesOn([&] { runner.reset(); }, [gate] { gate->release(); }),
                 "the destructor waited for the completion");
        QCOMPARE(log.count(kLeftBehind), 1);
        QVERIFY(thread && thread->isRunning());
        gate->release();
        QTRY_VERIFY_WITH_TIMEOUT(thread.isNull(), 20000);
    }

    void destroyingTheRunnerDropsItsDownload()
    {
        server.setAnswer(QStringLiteral("/slow"), LYHttpAnswer::stall());
        std::atomic<bool> called{false};
        auto runner = std::make_unique<Rara::LYDownLoadManager>();
        runner->downloadFileWithFunc(server.urlText(QStringLiteral("/slow")), target, [&] { called = true; });
        QTRY_COMPARE_WITH_TIMEOUT(server.requestCount(), 1, 20000);
        // The download ends with its worker, which is joined, not left.
        LYTest::LYLogCapture log(LYTest::LYLogCapture::ForwardAllButDebug);
        runner.reset();
        QCOMPARE(log.count(kLeftBehind), 0);
        QVERIFY(!called);
        QVERIFY(!QFile::exists(target));
    }

private:
    // Downloads address into path with d and checks that it ends with the
    // error signal alone, leaving neither the file nor a partial one.
    void failsLeavingNoFile(DownLoadManager &d, const QString &address, const QString &path)
    {
        Recorder rec(&d);
        d.downloadFile(address, path);
        QTRY_VERIFY_WITH_TIMEOUT(rec.ended(), 20000);
        QCOMPARE(rec.events, QStringList({"error"}));
        QVERIFY(!QFile::exists(path));
        QVERIFY(!QFile::exists(path + "_tmp"));
    }

    LYFakeHttpServer server;
    QTemporaryDir files;
    QString target;
    int serial = 0;
    std::unique_ptr<LYTest::LYTempAppData> appData;
};

LY_TEST_MAIN_CORE(TestLYDownLoad)

#include "tst_LYDownLoad.moc"

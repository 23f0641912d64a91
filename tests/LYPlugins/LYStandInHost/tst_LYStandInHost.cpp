#include "LYStandInHost.h"
#include "LYTestMain.h"

#include <QProcess>

using LYTest::LYStandInHost;

class TestLYStandInHost : public QObject
{
    Q_OBJECT
private slots:
    void loadsAndRecordsCallsWithTheirThreads()
    {
        LYStandInHost host;
        QVERIFY2(host.load(QStringLiteral(LY_TEST_PLUGIN)), qPrintable(host.errorString()));
        Rara::LYBasicInterface *iface = host.newInterface();
        QVERIFY(iface);
        QCOMPARE(iface->getPlatformKey(), QStringLiteral("test"));
        QCOMPARE(iface->getButtonImages().size(), 3);

        iface->startDanMu(QStringLiteral("room-A"));
        QTRY_COMPARE(host.calls(QStringLiteral("recvDanMu")).size(), 3);
        const auto danmu = host.calls(QStringLiteral("recvDanMu"));
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(danmu.at(i).text, QStringLiteral("line %1").arg(i));
            QCOMPARE(danmu.at(i).kind, 7);
            QCOMPARE(danmu.at(i).room, QStringLiteral("room-A"));
            QVERIFY(danmu.at(i).onHostThread);
        }
        iface->getRoomInfo(QStringLiteral("room-B"));
        const auto info = host.calls(QStringLiteral("recvRoomInfo"));
        QCOMPARE(info.size(), 1);
        QCOMPARE(info.first().room, QStringLiteral("room-B"));
        QVERIFY(!info.first().onHostThread);

        host.deleteInterface();
        host.deleteInterface(); // the second call finds nothing to delete
        host.unload();
    }

    void namesAMissingExport()
    {
        LYStandInHost host;
        QVERIFY(!host.load(QStringLiteral(LY_BROKEN_PLUGIN)));
        QVERIFY2(host.errorString().contains(QStringLiteral("deleteLYLiveInterface")), qPrintable(host.errorString()));
        QVERIFY(!host.errorString().contains(QStringLiteral("newLYLiveInterface")));
        QCOMPARE(host.newInterface(), nullptr);
        host.deleteInterface(); // harmless
    }

    void namesAMissingFile()
    {
        LYStandInHost host;
        QVERIFY(!host.load(QStringLiteral("/nonexistent/LYNothing.so")));
        QVERIFY(host.errorString().contains(QStringLiteral("/nonexistent/LYNothing.so")));
    }

    void programPrintsOneJsonLinePerCall()
    {
        QProcess p;
        p.start(QStringLiteral(LY_HOST_PROGRAM),
                {QStringLiteral("--library"), QStringLiteral(LY_TEST_PLUGIN), QStringLiteral("--danmu"),
                 QStringLiteral("r1"), QStringLiteral("--seconds"), QStringLiteral("1")});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 0);
        const QList<QByteArray> lines = p.readAllStandardOutput().trimmed().split('\n');
        // Three chat lines, then the stop line printed at the end.
        QCOMPARE(lines.size(), 4);
        const QJsonObject first = QJsonDocument::fromJson(lines.first()).object();
        QCOMPARE(first.value(QStringLiteral("callback")).toString(), QStringLiteral("recvDanMu"));
        QCOMPARE(first.value(QStringLiteral("room")).toString(), QStringLiteral("r1"));
        QCOMPARE(first.value(QStringLiteral("kind")).toInt(), 7);
        QCOMPARE(first.value(QStringLiteral("text")).toString(), QStringLiteral("line 0"));
        QCOMPARE(first.value(QStringLiteral("thread")).toString(), QStringLiteral("host"));
        QCOMPARE(QJsonDocument::fromJson(lines.last()).object().value(QStringLiteral("text")).toString(),
                 QStringLiteral("stopped"));
    }

    void programFailsClearlyOnABrokenPlugin()
    {
        QProcess p;
        p.start(QStringLiteral(LY_HOST_PROGRAM), {QStringLiteral("--library"), QStringLiteral(LY_BROKEN_PLUGIN)});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 1);
        QVERIFY(p.readAllStandardError().contains("deleteLYLiveInterface"));
    }
};

LY_TEST_MAIN(TestLYStandInHost)
#include "tst_LYStandInHost.moc"

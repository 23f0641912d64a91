#include "LYFreePort.h"
#include "LYTestMain.h"

#include <QTcpServer>
#include <QTest>

class TestLYFreePort : public QObject
{
    Q_OBJECT
private slots:
    // The port lies outside the range the system takes connections' local
    // ports from, so no connection of another process lands on it before
    // the test's server listens there; and a server can listen there.
    void portIsFreeAndOutsideTheConnectionsRange()
    {
        const auto [low, high] = LYTest::connectionPortRange();
        for (int i = 0; i < 20; ++i) {
            const quint16 port = LYTest::freePort();
            QVERIFY(port != 0);
            QVERIFY2(port < low || port > high,
                     qPrintable(QStringLiteral("port %1 lies in the connections' range %2-%3").arg(port).arg(low).arg(high)));
            QTcpServer server;
            QVERIFY2(server.listen(QHostAddress::LocalHost, port), qPrintable(server.errorString()));
        }
    }
};

LY_TEST_MAIN(TestLYFreePort)
#include "tst_LYFreePort.moc"

// What a program pays to pass the room hub's door: a remote client of the
// hub connects on loopback, says hello, takes the hub's challenge, proves
// the key and is welcomed (ILiveRemoteClient::connectToHub), the hub on the
// same thread, as in the serving program. Figures: the mean, the median and
// the 99th percentile of a pass, in microseconds. Beside them, from the same
// run and interleaved with the passes: the baseline, a bare loopback
// connection to a server on the same thread that answers one packet of the
// hello's size with one of the challenge's, and one more each way, the same
// two round trips with nothing checked. Run by hand:
// build/bin/bench_KTILiveHubDoor [passes].
#include "ILiveHubDoor.h"
#include "ILiveRemoteClient.h"
#include "LYHubCalls.h"
#include "LYHubStranger.h"
#include "LYPercentile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Answers each whole packet of the given size with one of its own.
class EchoServer : public QTcpServer
{
public:
    EchoServer(int askBytes, int answerBytes) : m_ask(askBytes), m_answer(answerBytes, 'a')
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    while (s->bytesAvailable() >= m_ask) {
                        s->read(m_ask);
                        s->write(m_answer);
                        s->flush();
                    }
                });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }

private:
    int m_ask;
    QByteArray m_answer;
};

// Runs the event loop, as the client's own waits do, until holds() or 5 s.
bool until(QTcpSocket &socket, const std::function<bool()> &holds)
{
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QTcpSocket::connected, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QTcpSocket::readyRead, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
    limit.start(5000);
    while (!holds() && limit.isActive())
        loop.exec();
    return holds();
}

struct Figures
{
    std::vector<double> us;
    void print(const char *name) const
    {
        double sum = 0;
        for (double u : us)
            sum += u;
        std::printf("%-40s %10.1f %10.1f %10.1f %8d\n", name, sum / double(us.size()), LYTest::percentile(us, 0.5),
                    LYTest::percentile(us, 0.99), int(us.size()));
    }
};

} // namespace

int main(int argc, char **argv)
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    QCoreApplication app(argc, argv);
    const int passes = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 2000;

    LYTest::LYHubOnLoopback hub;
    if (!hub.open()) {
        std::fprintf(stderr, "no hub could be served\n");
        return 1;
    }
    const QByteArray key = hub.server->key();
    ILiveHubDoor::Knock knock(key);
    const int hello = knock.hello().size();
    const int challenge = LYTest::LYHubStranger::challengeBytes();
    EchoServer echo(hello, challenge);
    if (!echo.listen(QHostAddress::LocalHost)) {
        std::fprintf(stderr, "no baseline server\n");
        return 1;
    }

    Figures door, bare;
    int failed = 0;
    QElapsedTimer t;
    for (int i = 0; i < passes; ++i) {
        {
            ILiveRemoteClient client;
            t.start();
            if (client.connectToHub(hub.server->port(), key))
                door.us.push_back(double(t.nsecsElapsed()) / 1000.0);
            else
                ++failed;
        }
        {
            QTcpSocket s;
            t.start();
            s.connectToHost(QHostAddress::LocalHost, echo.serverPort());
            bool ok = until(s, [&] { return s.state() == QAbstractSocket::ConnectedState; });
            for (int trip = 0; ok && trip < 2; ++trip) {
                s.write(QByteArray(hello, 'h'));
                s.flush();
                ok = until(s, [&] { return s.bytesAvailable() >= challenge; });
                s.read(challenge);
            }
            if (ok)
                bare.us.push_back(double(t.nsecsElapsed()) / 1000.0);
        }
        // The hub closes its side of each client, and the echo server its.
        QCoreApplication::processEvents();
    }
    if (door.us.empty() || bare.us.empty()) {
        std::fprintf(stderr, "nothing measured\n");
        return 1;
    }
    std::printf("%-40s %10s %10s %10s %8s\n", "us a pass", "mean", "median", "p99", "passes");
    door.print("door: connect, hello, proof, welcome");
    bare.print("baseline: connect, two bare round trips");
    if (failed)
        std::printf("%d passes failed\n", failed);
    return failed ? 1 : 0;
}

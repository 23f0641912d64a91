#include "ILiveBackend.h"

#include "ILiveFakeHub.h"
#include "ILiveHubKey.h"
#include "ILiveHubServer.h"
#include "ILiveRemoteClient.h"
#include "LotteryServices.h"

#include <QDebug>
#include <QEventLoop>
#include <QTimer>

namespace ILiveBackend {

namespace {

ILiveHubServer *&server()
{
    static ILiveHubServer *s = nullptr;
    return s;
}

// What a later try may mend: a key not yet written, a stale key read just
// before the hub wrote its own, a crowd at the door.
bool worthAnotherTry(ILiveRemoteClient::Outcome outcome)
{
    switch (outcome) {
    case ILiveRemoteClient::NoKey:
    case ILiveRemoteClient::NotTheHub:
    case ILiveRemoteClient::ClosedAtTheDoor:
    case ILiveRemoteClient::Refused:
        return true;
    default:
        return false;
    }
}

// Turns the event loop for ms: a hub of this process goes on serving.
void pause(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

} // namespace

std::unique_ptr<ilive::ILiveSdk> reach(quint16 port, QString *why, int timeoutMs)
{
    std::unique_ptr<ILiveRemoteClient> client;
    int pauseMs = kFirstPauseMs;
    for (int attempt = 1;; ++attempt) {
        // Read afresh each time: the program that has just won the port may
        // have written its key only after this one read the file.
        client = std::make_unique<ILiveRemoteClient>();
        if (client->connectToHub(port, ILiveHubKey::read(port), timeoutMs))
            return client;
        if (attempt == kTries || !worthAnotherTry(client->outcome()))
            break;
        qDebug().noquote() << QStringLiteral("room hub client: try %1 of %2 failed, the next in %3 ms: %4")
                                  .arg(attempt)
                                  .arg(kTries)
                                  .arg(pauseMs)
                                  .arg(client->errorString());
        pause(pauseMs);
        pauseMs *= 2;
    }
    if (client->notTheHub())
        qWarning().noquote() << "room hub client:" << client->errorString();
    if (why)
        *why = client->errorString();
    return nullptr;
}

bool servesHub()
{
    return server() != nullptr;
}

std::unique_ptr<ilive::ILiveSdk> open(QString *error, int timeoutMs)
{
    const quint16 port = LotteryServices::hubPort(error);
    if (!port)
        return nullptr;
    if (server() && server()->port() == port)
        return std::make_unique<ILiveFakeClient>(ILiveFakeHub::processHub());
    QString unreached;
    if (auto client = reach(port, &unreached, timeoutMs))
        return client;
    // Nobody serves the hub yet: this process does. Two programs starting
    // together both get here; the one that loses the port connects instead,
    // and only the winner writes its key, over any a program that is gone
    // left.
    auto *s = new ILiveHubServer(ILiveFakeHub::processHub(), ILiveFakeHub::processHub());
    if (s->listen(port)) {
        QString unwritten;
        if (!ILiveHubKey::write(port, s->key(), &unwritten))
            qWarning() << "room hub: other programs cannot join it:" << unwritten;
        delete std::exchange(server(), s);
        return std::make_unique<ILiveFakeClient>(ILiveFakeHub::processHub());
    }
    const QString unserved = s->errorString();
    delete s;
    if (auto client = reach(port, &unreached, timeoutMs))
        return client;
    if (error)
        *error = QStringLiteral("%1, and no room hub can be served there: %2").arg(unreached, unserved);
    return nullptr;
}

} // namespace ILiveBackend

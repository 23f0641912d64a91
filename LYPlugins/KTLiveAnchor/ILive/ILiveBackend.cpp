#include "ILiveBackend.h"

#include "ILiveFakeHub.h"
#include "ILiveHubKey.h"
#include "ILiveHubServer.h"
#include "ILiveRemoteClient.h"
#include "LotteryServices.h"

#include <QDebug>

namespace ILiveBackend {

namespace {

ILiveHubServer *&server()
{
    static ILiveHubServer *s = nullptr;
    return s;
}

// Tries to reach a hub on the port this many times while what answers
// there does not show that it is this user's.
constexpr int kAttempts = 3;

} // namespace

std::unique_ptr<ilive::ILiveSdk> reach(quint16 port, QString *why, int timeoutMs)
{
    std::unique_ptr<ILiveRemoteClient> client;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        // Read afresh each time: the program that has just won the port may
        // have written its key only after this one read the file, and a
        // crowd at the door may have closed this connection.
        client = std::make_unique<ILiveRemoteClient>();
        if (client->connectToHub(port, ILiveHubKey::read(port), timeoutMs))
            return client;
        // A hub that proved the key takes this program's proof: closed
        // after it, the program was one of a crowd at the door.
        if (!client->notTheHub() && !client->refused())
            break;
    }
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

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

// A client of the hub served on port, let in with the key of its key file.
std::unique_ptr<ilive::ILiveSdk> remote(quint16 port, int timeoutMs, QString *why)
{
    const QByteArray key = ILiveHubKey::read(port);
    auto client = std::make_unique<ILiveRemoteClient>();
    if (client->connectToHub(port, key, timeoutMs))
        return client;
    // The program that has just won the port may have written its key only
    // after this one read the file.
    if (client->refused()) {
        const QByteArray again = ILiveHubKey::read(port);
        if (again != key) {
            client = std::make_unique<ILiveRemoteClient>();
            if (client->connectToHub(port, again, timeoutMs))
                return client;
        }
    }
    *why = client->errorString();
    return nullptr;
}

} // namespace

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
    if (auto client = remote(port, timeoutMs, &unreached))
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
    if (auto client = remote(port, timeoutMs, &unreached))
        return client;
    if (error)
        *error = QStringLiteral("%1, and no room hub can be served there: %2").arg(unreached, unserved);
    return nullptr;
}

} // namespace ILiveBackend

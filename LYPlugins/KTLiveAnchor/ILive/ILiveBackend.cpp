#include "ILiveBackend.h"

#include "ILiveFakeHub.h"
#include "ILiveHubServer.h"
#include "ILiveRemoteClient.h"
#include "LotteryServices.h"

namespace ILiveBackend {

namespace {

ILiveHubServer *&server()
{
    static ILiveHubServer *s = nullptr;
    return s;
}

std::unique_ptr<ilive::ILiveSdk> remote(quint16 port, int timeoutMs)
{
    auto client = std::make_unique<ILiveRemoteClient>();
    if (!client->connectToHub(port, timeoutMs))
        return nullptr;
    return client;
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
    if (auto client = remote(port, timeoutMs))
        return client;
    // Nobody serves the hub yet: this process does. Two programs starting
    // together both get here; the one that loses the port connects instead.
    auto *s = new ILiveHubServer(ILiveFakeHub::processHub(), ILiveFakeHub::processHub());
    if (s->listen(port)) {
        delete std::exchange(server(), s);
        return std::make_unique<ILiveFakeClient>(ILiveFakeHub::processHub());
    }
    const QString why = s->errorString();
    delete s;
    if (auto client = remote(port, timeoutMs))
        return client;
    if (error)
        *error = QStringLiteral("no room hub answers on port %1 and none can be served there: %2").arg(port).arg(why);
    return nullptr;
}

} // namespace ILiveBackend

#pragma once

#include "ILiveFakeHub.h"
#include "LiveCustomMessage.h"
#include "LYRoomOption.h"
#include "LYWaitFor.h"

#include <QList>
#include <QPair>

namespace LYTest {

// The anchor's side of a room on the hub: a client that logs in, hosts a
// room and records the custom messages the room sends it.
struct LYFakeAnchorRoom
{
    ILiveFakeClient client;
    std::uint32_t room = 0;
    QList<QPair<int, QString>> custom; // action, parameter
    bool ready = false;

    LYFakeAnchorRoom(ILiveFakeHub *hub, std::uint32_t roomNumber, const char *id = "anchor")
        : client(hub), room(roomNumber)
    {
        client.iLiveInit(1400000001, 1, 1);
        client.setMessageCallback(
            [](const ilive::Message &m, void *ctx) {
                LiveCustomMessage::parseMessage(m, [ctx](int a, const QString &p) {
                    static_cast<LYFakeAnchorRoom *>(ctx)->custom.append({a, p});
                });
            },
            this);
        client.iLiveLogin(id, "sig", [](void *) {}, [](int, const char *, void *) {}, this);
        if (!waitFor([&] { return client.userId() == QLatin1String(id); }))
            return;
        client.createRoom(roomOption(room, "LiveMaster", this), [](void *) {}, [](int, const char *, void *) {}, this);
        ready = waitFor([&] { return client.room() == room; });
    }
    static void onStatus(int, const std::vector<std::string> &, void *) {}
    static void onDisconnect(int, const char *, void *) {}
    void send(int action, const QString &param)
    {
        LiveCustomMessage::sendGroupCustomMessage(&client, action, param, [](void *) {}, [](int, const char *, void *) {}, this);
    }
};

} // namespace LYTest

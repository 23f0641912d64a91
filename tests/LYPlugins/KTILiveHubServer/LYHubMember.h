#pragma once

// A member of the room hub itself, beside the hub's remote peers: creates or
// joins a room, may open a camera, and counts the pictures of its room.

#include "ILiveFakeHub.h"
#include "LYWaitFor.h"

#include <cstdint>

namespace LYTest {

class LYHubMember
{
public:
    ILiveFakeClient client;
    int answered = 0;
    int pictures = 0;

    LYHubMember(ILiveFakeHub *hub, const char *id, int room, bool creates) : client(hub)
    {
        client.setRemoteVideoCallback([](const ilive::VideoFrame &, void *ctx) { ++static_cast<LYHubMember *>(ctx)->pictures; },
                                      this);
        client.iLiveInit(1400, 1, 1);
        client.iLiveLogin(id, "sig", &done, &failed, this);
        if (!waitFor([&] { return answered != 0; }, 20000) || answered < 0)
            return;
        answered = 0;
        ilive::RoomOption option;
        option.roomId = std::uint32_t(room);
        option.controlRole = creates ? "LiveMaster" : "LiveGuest";
        if (creates)
            client.createRoom(option, &done, &failed, this);
        else
            client.joinRoom(option, &done, &failed, this);
        waitFor([&] { return answered != 0; }, 20000);
    }
    bool ready() const { return answered > 0; }
    bool openCamera(int width, int height)
    {
        if (!client.setCameraFormat(width, height, 0))
            return false;
        client.openCamera("cam-0");
        return true;
    }

private:
    static void done(void *ctx) { static_cast<LYHubMember *>(ctx)->answered = 1; }
    static void failed(int, const char *, void *ctx) { static_cast<LYHubMember *>(ctx)->answered = -1; }
};

} // namespace LYTest

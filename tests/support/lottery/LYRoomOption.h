#pragma once

#include "ILiveSdk.h"

namespace LYTest {

// The room option a test member enters with: its member-status and
// room-disconnected recorders (Member::onStatus, Member::onDisconnect) and
// itself as the context.
template <class Member>
ilive::RoomOption roomOption(std::uint32_t room, const char *role, Member *member)
{
    ilive::RoomOption o;
    o.roomId = room;
    o.controlRole = role;
    o.memberStatus = &Member::onStatus;
    o.roomDisconnect = &Member::onDisconnect;
    o.ctx = member;
    return o;
}

} // namespace LYTest

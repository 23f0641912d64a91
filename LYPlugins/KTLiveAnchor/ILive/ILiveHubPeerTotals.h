#pragma once

#include "ILiveHubLimits.h"

#include <QtGlobal>

#include <unordered_map>
#include <unordered_set>
#include <vector>

class ILiveHubPeer;

// What the peers of one hub server hold together, and the limits they keep.
// Shared with the peers, which may go after their server.
struct ILiveHubPeerTotals
{
    ILiveHubLimits limits;
    // Bytes of packets not yet whole that were taken on (limits.maxHeld).
    qint64 held = 0;
    // Bytes of replies, events and messages waiting for the peers, and room
    // taken for messages on their way (limits.maxUnsentMessages).
    qint64 unsentMessages = 0;
    // Bytes of the pictures being sent, each counted once however many peers
    // it goes to, by the address of its bytes (limits.maxFlight).
    qint64 flight = 0;
    std::unordered_map<const char *, int> senders;
    // The peers whose next picture found no room: fed again when a picture
    // being sent ends.
    std::unordered_set<ILiveHubPeer *> waiting;
    std::vector<ILiveHubPeer *> peers;
};

#pragma once

#include <QtGlobal>

#include <unordered_map>
#include <unordered_set>
#include <vector>

class ILiveHubPeer;

// What the peers of one hub server hold together, and the limits on it.
// Shared with the peers, which may go after their server.
struct ILiveHubPeerTotals
{
    // Bytes of packets not yet whole.
    qint64 held = 0;
    qint64 maxHeld = 0;
    // Bytes of replies, events and messages waiting for the peers, and room
    // taken for messages on their way.
    qint64 unread = 0;
    qint64 maxUnread = 0;
    // Bytes of the pictures being sent, each counted once however many peers
    // it goes to, by the address of its bytes.
    qint64 flight = 0;
    qint64 maxFlight = 0;
    std::unordered_map<const char *, int> senders;
    // The peers whose next picture found no room: fed again when a picture
    // being sent ends.
    std::unordered_set<ILiveHubPeer *> waiting;
    // How long a peer may take nothing while something waits for it, or
    // leave a packet unfinished.
    int idleMs = 0;
    // How long a packet taken on may be under way before it is taken to have
    // stalled.
    int stallMs = 0;
    std::vector<ILiveHubPeer *> peers;
};

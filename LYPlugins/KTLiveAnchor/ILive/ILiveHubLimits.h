#pragma once

#include <QtGlobal>

// The room hub's limits, each with what it guards. The hub (ILiveFakeHub)
// and a hub server's peers (ILiveHubPeer) take them from here. A server
// keeps the values it enforces in one of these, shared with its peers; they
// start at the hub's own and tests may set others in their place
// (ILiveHubServer's setters).
struct ILiveHubLimits
{
    // What one peer may hold.

    // Replies, the room's events and the messages a peer sent itself, waiting
    // for it: a peer past this is dropped. A message from another member
    // comes only while no more than this waits for its recipient in all, and
    // is refused to its sender otherwise (the hub's error 4).
    static constexpr qint64 kMaxWaitingBytes = 8 << 20;
    // A packet up to this size (any call, a message of a few KiB) is read
    // into room of its peer's own, whatever other peers hold and however its
    // bytes are cut into reads; a larger one waits for room in maxHeld.
    static constexpr qint64 kOwnPacketBytes = 64 << 10;
    // A peer that takes nothing at all for this long while something waits
    // for it is dropped; a shorter pause costs it pictures only.
    static constexpr int kIdleMs = 30000;
    int idleMs = kIdleMs;
    // A packet larger than kOwnPacketBytes that has been under way this long
    // since it was taken on has stalled, however slowly its bytes still come:
    // its peer is dropped when another packet needs its room in maxHeld.
    static constexpr int kStallMs = 2000;
    int stallMs = kStallMs;

    // What all peers hold together.

    // Packets larger than kOwnPacketBytes not yet whole, each counted whole
    // from when it is taken on. Such a packet is taken on only once it fits
    // beside those taken on, so that they can always be finished; meanwhile
    // the system holds its peer's bytes. When it does not fit, the peers of
    // stalled packets are dropped, those that hold the most first, if that
    // makes room. Just under two of the largest packets
    // (ILiveHubWire::kMaxPayload and their heads).
    static constexpr qint64 kMaxHeldBytes = 64 << 20;
    qint64 maxHeld = kMaxHeldBytes;
    // Replies, events and messages waiting unsent for all peers
    // (ILiveHubServer::unsentMessageBytes()), with the room taken for
    // messages on their way; camera pictures have bounds of their own. A
    // packet past it drops the peers that hold the most of their own, the
    // most first, but only those that hold more of their own than the peer
    // it is for would; when that leaves no room, a message is refused to its
    // sender and a reply drops its own peer.
    static constexpr qint64 kMaxUnsentMessageBytes = 128 << 20;
    qint64 maxUnsentMessages = kMaxUnsentMessageBytes;
    // Pictures being sent, each counted once however many peers it goes to:
    // four of the largest. A picture past it is sent only once the pictures
    // that hold at least as much for each of their peers, and whose peers
    // are all further from done than its peer would be, are given up, the
    // furthest first; otherwise it waits.
    static constexpr qint64 kMaxFlightBytes = 128 << 20;
    qint64 maxFlight = kMaxFlightBytes;
    // The pictures of open cameras and the newest picture each member in a
    // room sent of its own, counted as the hub will make them: four of the
    // largest a packet holds (ILiveHubWire::kMaxPayload), or about 145 of the
    // programs' own 640 x 480. A camera whose picture would take the hub
    // past it fails to open (a remote peer that asks for one is cut off),
    // and a picture of a member's own is refused (the hub's error 3).
    static constexpr qint64 kMaxPictureBytes = 128 << 20;

    // At the door (ILiveHubDoor), where a connection proves the key, and the
    // listening socket before it (ILiveHubListener).

    // Long beside the few turns of the hub's event loop a program's proof
    // takes, also on a machine under load: what strangers cost is bounded by
    // how many may wait, not by this.
    static constexpr int kDoorWaitMs = 5000;
    // Connections at the door: at most this many, and at most a sixteenth of
    // the descriptors the process may hold (ILiveHubDoor::mostWaiting()).
    static constexpr int kMostAtTheDoor = 64;
    // A packet of the door is a header of at most this, without payload.
    static constexpr int kMaxDoorHeader = 1024;
    // What a stranger sends beyond that stays with the system.
    static constexpr qint64 kDoorReadBufferBytes = 4096;
    // The most one connection at the door costs the hub: what its socket's
    // buffer holds, and the two packets taken out of it.
    static constexpr qint64 kMostBytesAtTheDoor = kDoorReadBufferBytes + 2 * (8 + kMaxDoorHeader);
    // The listen backlog: the connections the system holds for the hub
    // until it takes them, in their order; it holds no more than its own
    // bound (Linux's net.core.somaxconn, 4096 by default). A connection that
    // finds them all held is dropped, and comes back only at the system's
    // pace of retries (1, 2, 4 ... s), so a crowd faster than a busy hub
    // must not fill them: a program waits behind it instead.
    static constexpr int kListenBacklog = 4096;
    // Connections the listener takes in one turn of the event loop; more
    // wait for the next. Between turns the connections taken say hello and
    // answer the challenge (a program in the hub's own thread, too), so a
    // crowd taken at once never makes a program look silent for half the
    // door's room of newcomers (ILiveHubDoor) before it could speak.
    static constexpr int kAcceptsPerTurn = 8;
    // Out of descriptors, the listener refuses at most this many waiting
    // connections in one turn of the event loop.
    static constexpr int kRefuseBatch = 64;
    // Connections closed at the door or refused by the listener are logged
    // at most once in this long: strangers that keep coming fill no log.
    static constexpr int kLogEveryMs = 60000;
};

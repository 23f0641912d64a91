#pragma once

#include "ILiveHubSession.h"

#include <QElapsedTimer>
#include <QObject>

#include <deque>
#include <map>
#include <memory>
#include <unordered_set>

class ILiveFakeHub;
class QTcpSocket;
struct ILiveHubPeerTotals;

// One remote program of a hub server: its socket and its session of the hub.
//
// What the peer is sent comes in two kinds. Replies, events and messages wait
// in its socket's buffer in order and are charged to it. Camera pictures do
// not wait: the peer keeps only the newest picture of each camera, held once
// by the hub however many peers it goes to, and is fed the next one in parts
// as its socket drains. A slow or paused peer so gets fewer pictures, the
// newest next, and its seat is never at stake for them.
//
// The system holds for the peer, unsent, only what the peer reads in a tenth
// of a second, so that a reply, an event or a message goes out ahead of the
// pictures not yet sent, even to a slow reader.
//
// A peer loses its seat only for what it does itself, within the hub's
// limits (ILiveHubLimits): taking nothing at all for the idle time while
// something waits for it, leaving more of its own replies and of the
// messages it sent itself unread than kMaxWaitingBytes, or, while the peers
// together hold too much, holding the most of that of its own, or having a
// packet under way for longer than the stall time when another packet needs
// its room. A message another member sends it that it has no room for is
// refused to that member.
class ILiveHubPeer : public QObject, private ILiveHubSession::Output
{
public:
    // Picture parts are written while less than this waits in the socket's
    // buffer, so that a peer holds at most about two parts of a picture.
    static constexpr qint64 kFeedBytes = 64 << 10;
    // What the system may hold for the peer and not have sent on yet: what
    // the peer has lately taken in this long, within kFeedBytes and
    // kMaxUnsentBytes. So a reply written now goes out behind a tenth of a
    // second of its reading, and a fast reader is still fed in bulk.
    static constexpr int kAheadMs = 100;
    static constexpr qint64 kMaxUnsentBytes = 4 << 20;
    // How often the peer's pace is taken.
    static constexpr int kPaceMs = 200;
    // Bytes taken off the peer's connection at a time; the system holds the
    // rest while the hub has no room for them.
    static constexpr qint64 kReadBytes = 1 << 20;

    ILiveHubPeer(ILiveFakeHub *hub, QTcpSocket *socket, std::shared_ptr<ILiveHubPeerTotals> totals,
                 QObject *parent = nullptr);
    ~ILiveHubPeer() override;

    // Called now and then by the server: drops the peer for being idle too
    // long, and reads on if its reading waited for room.
    void watch();
    // The bytes of the pictures offered to the peer and not yet begun, each
    // counted once among those in seen.
    qint64 offeredBytes(std::unordered_set<const char *> &seen) const;
    // The replies, events and messages in the socket's buffer now, without
    // the picture parts between them.
    qint64 unsentMessageBytes() const;

private:
    enum class Kind { Own, Others, Picture };
    struct Segment
    {
        qint64 bytes;
        Kind kind;
    };
    // The picture being sent.
    struct Picture
    {
        QByteArray prefix;
        QByteArray pixels;
        qint64 at = 0;
        QElapsedTimer started;
    };

    bool write(const QByteArray &head, const QByteArray &payload, ILiveHubSession::Source source) override;
    void offer(const QByteArray &sender, const QByteArray &prefix, const QByteArray &pixels) override;
    void withdraw(const QByteArray &sender) override;
    bool take(qint64 bytes, ILiveHubSession::Source source) override;
    void giveBack(qint64 bytes, ILiveHubSession::Source source) override;

    void drop(const char *why);
    // What the peer held in the hub goes.
    void giveUpAll();
    bool connected() const;
    // What the socket took since the last look.
    void account();
    // Takes the peer's pace, with bytes the system took just now, and sets
    // what the system may hold unsent for it from that.
    void pace(qint64 bytes);
    void queue(Kind kind, qint64 bytes);
    // Room in what may wait for all peers for bytes more for this peer,
    // which would then hold ownAfter of its own: the peers that hold more of
    // their own than that are dropped, the most first, while there is none.
    bool makeRoom(qint64 bytes, qint64 ownAfter);

    // Writes picture parts while the socket's buffer is low.
    void feed();
    bool startPicture();
    // whole: the picture was sent to its end, and tells the peer's pace;
    // otherwise it is given up, and the next one starts at 0.
    void endPicture(bool whole);
    // Expected milliseconds to finish the picture under way, at the pace it
    // has gone so far.
    double remainingMs() const;
    // Room in what the pictures being sent may hold, for one of bytes at a
    // peer expected to take ms for it: pictures that hold at least as much
    // for each of their peers, and whose peers are all further from done
    // than that, are given up, the furthest first.
    bool pin(const QByteArray &pixels, double ms);
    // The peer's next picture waits for room; or no longer.
    void await();
    void unwait();

    void read();
    void hold(qint64 bytes);
    // Room in what packets not yet whole may hold for this peer to hold
    // bytes: the peers of packets taken on that have been under way for
    // longer than the stall time are dropped, those that hold the most
    // first, if that makes room.
    void makeHeldRoom(qint64 bytes);

    QTcpSocket *m_socket;
    ILiveHubSession *m_session;
    std::shared_ptr<ILiveHubPeerTotals> m_all;

    // What waits in the socket's buffer, in the order written.
    std::deque<Segment> m_segments;
    qint64 m_written = 0;   // bytes written to the socket, ever
    qint64 m_taken = 0;     // of those, bytes the socket took
    qint64 m_own = 0;       // waiting or on their way: replies, events, messages to itself
    qint64 m_others = 0;    // waiting or on their way: messages from others
    QElapsedTimer m_waiting; // since the socket last took something, or something began to wait
    QElapsedTimer m_paced;   // since the peer's pace was last taken
    qint64 m_pacedBytes = 0; // what the system took since
    qint64 m_unsent = 0;     // what it may hold unsent now

    std::map<QByteArray, Picture> m_offers; // the newest picture of each camera, by sender
    QByteArray m_lastSender;
    Picture m_picture;
    bool m_sending = false;
    bool m_feeding = false;
    double m_msPerByte = 0; // the pace of the last pictures, 0 when none yet

    // What the peer's packet under way holds of what packets not yet whole
    // may hold for all: all it will hold once whole when it was taken on
    // (admitted), otherwise nothing.
    qint64 m_held = 0;
    bool m_admitted = false;
    bool m_readWaits = false;
    QElapsedTimer m_began; // since the packet under way began, or was taken on
    bool m_dropped = false;
};

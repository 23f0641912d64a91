#pragma once

#include <functional>

class QObject;
class QTcpSocket;

namespace LYTest {

// A server's proper close, for the fakes: what its program does when it
// closes a connection, made so that a test can see what the client still
// sends. Server's thread only.
//
// A program that closes its socket sends what it wrote, then the end of its
// side (FIN); whatever the client writes after that is answered by the
// server's system with a reset, which throws away what the client's system
// still held for it unread. Here the socket stays open for reading instead,
// so that those late bytes are seen; the fake records them and answers with
// reset() itself.
//
// The end (FIN) follows what was written: while the client's system has no
// room for that (its reading waits), the end waits in the server's system
// too, and the client cannot see it.
class LYServerEnd
{
public:
    enum class After {
        // Everything written has gone to the server's system: a program's
        // close. What the client's system has no room for stays there, and
        // the end behind it.
        Written,
        // Everything written has reached the client's system too, so the end
        // does at once: the client can see it while its reading waits.
        Taken,
    };
    // Ends the server's side once everything written to the socket has got
    // as far as after says (checked every millisecond on context's thread),
    // then calls ended() with the bytes the server's system still held for
    // the client then (After::Written: what the client had no room for; the
    // end waits behind them). Nothing when the socket closes first. What has
    // come by then is taken first; reader: an object that takes it from the
    // socket through queued calls (a websocket does), which are made first.
    static void when(After after, QTcpSocket *socket, QObject *context, std::function<void(int held)> ended,
                     QObject *reader = nullptr);
    // A reset, as the system answers for a socket its program has closed.
    static void reset(QTcpSocket *socket);
};

} // namespace LYTest

#pragma once

// A remote program of the room hub as the hub's tests and benchmarks drive
// it: a raw socket that proves the hub's key at its door, seats itself in a
// room, reads
// what the hub sends it at a pace of its own (everything as it comes, so
// many bytes a second, or nothing), pauses when told, and counts what it
// gets. Lives on the thread that made it, beside the hub or not.

#include "ILiveHubDoor.h"
#include "LYHubCalls.h"
#include "ILiveHubWire.h"
#include "ILiveSdk.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTimer>
#include <QtEndian>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace LYTest {

class LYHubPeer : public QObject
{
public:
    struct Options
    {
        QByteArray id;
        int room = 0;
        // Creates the room (and may open a camera) rather than join it.
        bool creates = false;
        // Bytes taken off the wire a second; 0: everything as it comes.
        qint64 pace = 0;
        // Reads nothing at all.
        bool parked = false;
        // The system's receive buffer, set before the connection is made; 0:
        // the system's own.
        int receiveBuffer = 0;
    };

    // key: the hub's (ILiveHubServer::key()), proved before the calls.
    LYHubPeer(quint16 port, const QByteArray &key, const Options &options) : m_options(options), m_knock(key)
    {
        m_clock.start();
        // The peer's own buffer holds no more than it may take in a while, so
        // that what it does not take stays with the hub.
        const qint64 slice = m_options.pace > 0 ? std::max<qint64>(4096, m_options.pace / 50) : 1 << 20;
        m_socket.setReadBufferSize(m_options.parked ? 1024 : slice);
        if (!connectTo(port))
            return;
        QObject::connect(&m_socket, &QTcpSocket::readyRead, this, [this] {
            // Even a parked peer reads the hub's challenge.
            if (!m_proved)
                knock();
            else if (m_options.pace == 0 && !m_options.parked)
                take();
        });
        m_tick.setInterval(10);
        QObject::connect(&m_tick, &QTimer::timeout, this, &LYHubPeer::take);
        if (!m_options.parked)
            m_tick.start();
        m_socket.write(m_knock.hello());
        send(call("iLiveInit", {{"appId", 1400}}));
        send(call("iLiveLogin", {{"id", QString::fromUtf8(m_options.id)}, {"sig", "sig"}}));
        send(call(m_options.creates ? "createRoom" : "joinRoom", {{"room", m_options.room}}));
    }

    // A call as a remote program makes it, numbered in turn.
    QByteArray call(const char *op, QJsonObject fields = {}, const QByteArray &payload = QByteArray())
    {
        fields.insert("op", op);
        fields.insert("req", m_nextReq++);
        return ILiveHubWire::encode(fields, payload);
    }
    // A custom message of `bytes` bytes of data to the member `to`.
    QByteArray message(const QByteArray &to, int bytes)
    {
        ilive::Message m;
        m.elements.push_back({ilive::CustomElement, std::string(), std::string(size_t(bytes), 'm'), std::string()});
        QJsonObject o = ILiveHubWire::message(m);
        o.insert("to", QString::fromUtf8(to));
        o.insert("op", "sendC2CMessage");
        o.insert("req", m_nextReq++);
        return ILiveHubWire::encode(o);
    }
    // One of the peer's own camera pictures, width x height, for its room.
    QByteArray picture(int width, int height)
    {
        const QByteArray pixels(width * height * 3, char(0x40 + (m_pictureSent++ & 0x3f)));
        return call("fillExternalCaptureFrame",
                    {{"sender", QString()}, {"format", 0}, {"width", width}, {"height", height}, {"source", 1},
                     {"rotate", 0}, {"size", pixels.size()}},
                    pixels);
    }
    // Held until the peer proved the key.
    void send(const QByteArray &bytes)
    {
        if (m_proved)
            m_socket.write(bytes);
        else
            m_held += bytes;
    }
    // A call whose answer the peer times: what it read, and how long it
    // waited, from sending the call to reading its answer.
    struct Probe
    {
        int req;
        qint64 readAtCall;
        qint64 calledUs;
    };
    void probe()
    {
        m_probes.push_back({m_nextReq, m_bytesRead, elapsedUs()});
        send(call("getCameraList"));
    }
    const std::vector<Probe> &probes() const { return m_probes; }
    // Bytes read from the call to the end of the read that brought its
    // answer (within a read of what came before the answer), and the
    // microseconds it waited; -1 while none came.
    qint64 readBefore(const Probe &probe) const
    {
        const auto it = m_answered.find(probe.req);
        return it == m_answered.end() ? -1 : it->second.bytesRead - probe.readAtCall;
    }
    qint64 waitedUs(const Probe &probe) const
    {
        const qint64 at = answeredUs(probe.req);
        return at < 0 ? -1 : at - probe.calledUs;
    }
    void openCamera(int width, int height)
    {
        send(call("cameraFormat", {{"width", width}, {"height", height}, {"rotate", 0}}));
        send(call("openCamera", {{"id", "cam-0"}}));
    }
    // Takes nothing for ms, from now.
    void pause(int ms)
    {
        m_pausedUntil = m_clock.elapsed() + ms;
    }

    const QByteArray &id() const { return m_options.id; }
    int room() const { return m_options.room; }
    bool connected() const { return m_socket.state() == QAbstractSocket::ConnectedState; }
    // Its connection ended (or was never made).
    bool closed() const { return m_socket.state() == QAbstractSocket::UnconnectedState; }
    // The hub let it in.
    bool welcomed() const { return m_welcomed; }
    bool seated() const { return m_seated; }
    // Whole pictures got, and when (ms since the peer was made).
    int pictures() const { return int(m_pictureTimes.size()); }
    int picturesSince(qint64 ms) const
    {
        return int(std::count_if(m_pictureTimes.begin(), m_pictureTimes.end(), [ms](qint64 t) { return t >= ms; }));
    }
    const std::vector<qint64> &pictureTimes() const { return m_pictureTimes; }
    qint64 elapsed() const { return m_clock.elapsed(); }
    qint64 bytesRead() const { return m_bytesRead; }
    // Bytes read that were of no whole packet: the parts of pictures the hub
    // gave up before their end.
    qint64 bytesWasted() const { return m_bytesRead - m_bytesWhole - m_reader.buffered(); }
    // Bytes of each custom message's data, as it came.
    const QList<int> &messages() const { return m_messages; }
    // Calls answered with a failure, and with success.
    int failures() const { return m_failures; }
    int successes() const { return m_successes; }
    // The codes of the replies to the calls answered at once (iLiveInit,
    // the device lists, the pictures it sent), in order.
    const QList<int> &replyCodes() const { return m_replyCodes; }
    int cameraOpened() const { return m_cameraOpened; }
    // The request number of the last call made, and when its answer came
    // (microseconds since the peer was made), or -1 while it has not.
    int lastReq() const { return m_nextReq - 1; }
    qint64 answeredUs(int req) const
    {
        const auto it = m_answered.find(req);
        return it == m_answered.end() ? -1 : it->second.us;
    }
    qint64 elapsedUs() const { return m_clock.nsecsElapsed() / 1000; }
    QTcpSocket &socket() { return m_socket; }

private:
    bool connectTo(quint16 port)
    {
        if (m_options.receiveBuffer <= 0) {
            m_socket.connectToHost(QHostAddress::LocalHost, port);
            return true;
        }
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return false;
        sockaddr_in hub{};
        hub.sin_family = AF_INET;
        hub.sin_port = htons(port);
        hub.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const int bytes = m_options.receiveBuffer;
        if (::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes) != 0
            || ::connect(fd, reinterpret_cast<sockaddr *>(&hub), sizeof hub) != 0 || !m_socket.setSocketDescriptor(fd)) {
            ::close(fd);
            return false;
        }
        return true;
    }

    // The hub's challenge, read off alone.
    void knock()
    {
        // What the peer reads counts from the welcome on: the door's
        // challenge is no part of what the hub sends its peers.
        const auto challenge = readDoorPacket(m_socket);
        if (!challenge)
            return;
        if (m_knock.take(challenge->header) != ILiveHubDoor::Knock::Answer) {
            m_socket.abort();
            return;
        }
        m_proved = true;
        m_socket.write(m_knock.answer() + std::exchange(m_held, QByteArray()));
    }

    void take()
    {
        if (!m_proved)
            return;
        const qint64 now = m_clock.elapsed();
        if (now < m_pausedUntil) {
            m_last = now;
            return;
        }
        qint64 most = m_socket.bytesAvailable();
        if (m_options.pace > 0) {
            // What the pace allows since the last tick, never saved up
            // across more than a few ticks.
            m_allowance = std::min(m_allowance + m_options.pace * (now - m_last) / 1000, m_options.pace / 20 + 1);
            most = std::min(most, m_allowance);
        }
        m_last = now;
        if (most <= 0)
            return;
        const QByteArray bytes = m_socket.read(most);
        m_allowance -= bytes.size();
        m_bytesRead += bytes.size();
        m_reader.append(bytes);
        while (auto p = m_reader.next()) {
            m_bytesWhole += p->size;
            const QJsonObject &o = p->header;
            const QString ev = o.value("ev").toString();
            if (o.contains("re")) {
                m_answered.emplace(o.value("re").toInt(), Answer{elapsedUs(), m_bytesRead});
                m_replyCodes.append(o.value("code").toInt());
            } else if ((ev == QLatin1String("ok") || ev == QLatin1String("err")) && o.contains("req")) {
                m_answered.emplace(o.value("req").toInt(), Answer{elapsedUs(), m_bytesRead});
            }
            if (ILiveHubDoor::isWelcome(o)) {
                m_welcomed = true;
            } else if (ev == QLatin1String("frame")) {
                m_pictureTimes.push_back(now);
            } else if (ev == QLatin1String("message")) {
                for (const ilive::MessageElement &e : ILiveHubWire::message(o).elements)
                    m_messages.append(int(e.data.size()));
            } else if (ev == QLatin1String("ok")) {
                ++m_successes;
                m_seated = m_seated || o.value("req") == 3;
            } else if (ev == QLatin1String("err")) {
                ++m_failures;
            } else if (ev == QLatin1String("device") && o.value("op") == ilive::OpenCamera) {
                m_cameraOpened = o.value("code") == 0 ? 1 : -1;
            }
        }
        // The socket tells of no more bytes until new ones come.
        if (m_options.pace == 0 && m_socket.bytesAvailable() > 0)
            QTimer::singleShot(0, this, &LYHubPeer::take);
    }

    Options m_options;
    ILiveHubDoor::Knock m_knock;
    bool m_proved = false;
    QByteArray m_held; // what the peer sends once it proved the key
    QTcpSocket m_socket;
    QTimer m_tick;
    QElapsedTimer m_clock;
    ILiveHubWire::Reader m_reader;
    int m_nextReq = 1;
    int m_pictureSent = 0;
    qint64 m_pausedUntil = 0;
    qint64 m_last = 0;
    qint64 m_allowance = 0;
    qint64 m_bytesRead = 0;
    qint64 m_bytesWhole = 0;
    std::vector<Probe> m_probes;
    bool m_seated = false;
    bool m_welcomed = false;
    // When each call was answered, and what the peer had read by then.
    struct Answer
    {
        qint64 us;
        qint64 bytesRead;
    };
    std::map<int, Answer> m_answered;
    std::vector<qint64> m_pictureTimes;
    QList<int> m_messages;
    int m_failures = 0;
    int m_successes = 0;
    QList<int> m_replyCodes;
    int m_cameraOpened = 0;
};

} // namespace LYTest

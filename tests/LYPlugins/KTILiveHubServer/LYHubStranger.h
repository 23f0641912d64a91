#pragma once

// A connection to the room hub from someone who does not have its key, in
// one of the shapes such a stranger takes, as the hub's tests and its
// pictures benchmark drive it: it connects, sends its bytes and reads what
// it is sent. One that comes back connects again as soon as the hub closed
// it, as an attacker would, so that one of it stands at any time.

#include "ILiveHubDoor.h"
#include "ILiveHubKey.h"
#include "ILiveHubServer.h"
#include "ILiveHubWire.h"
#include "LYHubCalls.h"

#include <QHostAddress>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTimer>
#include <QtEndian>

#include <memory>

namespace LYTest {

class LYHubStranger : public QObject
{
public:
    enum Kind {
        // A call as its first packet, without the key.
        PlainCall,
        // A hello, and a proof of the right form that is not made with the
        // hub's key.
        WrongKey,
        // Only the 8-byte head of a packet of 33 MB, then nothing.
        HugeHead,
        // Half the head of a hello, then nothing.
        HalfHead,
        // The head of a hello and half its header, then nothing.
        HalfHello,
        // 64 KiB of random bytes.
        Garbage,
        // Nothing at all.
        Silent,
        // A hello, then nothing: the hub's challenge is all it gets.
        HelloOnly,
        // What a peer that did show the key may do (with a key given): the
        // head of a packet of half of what packets not yet whole may hold
        // for all, then nothing, or then a byte of it every 500 ms; or a
        // picture's part, which only the hub sends.
        HalfTheHeldRoom,
        TrickledHalf,
        PicturePart,
    };

    static QByteArray bytes(Kind kind)
    {
        switch (kind) {
        case PlainCall:
            return ILiveHubWire::encode({{"op", "iLiveInit"}, {"req", 1}, {"appId", 1400}});
        case WrongKey:
            return ILiveHubDoor::Knock(ILiveHubKey::make()).hello()
                   + ILiveHubWire::encode({{"op", "proof"}, {"proof", QString::fromLatin1(ILiveHubKey::make())}});
        case HelloOnly:
            return ILiveHubDoor::Knock(ILiveHubKey::make()).hello();
        case HugeHead:
            return ILiveHubWire::head({{"op", "getCameraList"}, {"req", 1}}, ILiveHubWire::kMaxPayload).left(8);
        case HalfHead:
            return ILiveHubDoor::Knock(ILiveHubKey::make()).hello().left(4);
        case HalfHello:
            return ILiveHubDoor::Knock(ILiveHubKey::make()).hello().left(8 + 20);
        case Garbage: {
            QByteArray garbage(64 * 1024, Qt::Uninitialized);
            QRandomGenerator random(1);
            random.fillRange(reinterpret_cast<quint32 *>(garbage.data()), garbage.size() / 4);
            return garbage;
        }
        case Silent:
            break;
        case HalfTheHeldRoom:
        case TrickledHalf: {
            // A header of 16 bytes and the rest of half the room as payload.
            QByteArray head(8, '\0');
            qToBigEndian<quint32>(16, head.data());
            qToBigEndian<quint32>(quint32(ILiveHubLimits::kMaxHeldBytes / 2) - 8 - 16, head.data() + 4);
            return head;
        }
        case PicturePart:
            return ILiveHubWire::partHead(ILiveHubWire::partPrefix({{"ev", "frame"}, {"size", int(ILiveHubWire::kMaxPayload)}}), 0,
                                          ILiveHubWire::kPartBytes)
                   + QByteArray(ILiveHubWire::kPartBytes, 'p');
        }
        return QByteArray();
    }

    // The size of the hub's challenge (two nonces' worth of hex): all that a
    // connection that sends a hello and no proof of the key ever gets.
    static int challengeBytes()
    {
        const QString hex(64, QLatin1Char('0'));
        return ILiveHubWire::encode({{"ev", "challenge"}, {"nonce", hex}, {"proof", hex}}).size();
    }

    // key: the hub's, for a peer that proves it before its bytes.
    LYHubStranger(quint16 port, Kind kind, bool comesBack = false, const QByteArray &key = QByteArray())
        : m_port(port), m_key(key), m_bytes(bytes(kind)), m_comesBack(comesBack)
    {
        if (kind == TrickledHalf) {
            QObject::connect(&m_trickle, &QTimer::timeout, this, [this] {
                if (sent())
                    m_socket.write("t", 1);
            });
            m_trickle.start(500);
        }
        QObject::connect(&m_socket, &QTcpSocket::connected, this, [this] {
            m_reached = true;
            if (!m_key.isEmpty()) {
                m_knock = std::make_unique<ILiveHubDoor::Knock>(m_key);
                m_socket.write(m_knock->hello());
                return;
            }
            m_socket.write(m_bytes);
            m_sentAll = m_bytes.isEmpty();
        });
        QObject::connect(&m_socket, &QTcpSocket::bytesWritten, this, [this] { m_sentAll = m_socket.bytesToWrite() == 0; });
        QObject::connect(&m_socket, &QTcpSocket::readyRead, this, [this] {
            // A peer with the key proves it, then sends its bytes.
            if (m_knock) {
                const auto challenge = readDoorPacket(m_socket);
                if (!challenge)
                    return;
                m_got += challenge->size;
                if (m_knock->take(challenge->header) == ILiveHubDoor::Knock::Answer) {
                    m_socket.write(m_knock->answer() + m_bytes);
                    m_sentAll = m_bytes.isEmpty();
                }
                m_knock.reset();
            }
            m_got += m_socket.readAll().size();
        });
        QObject::connect(&m_socket, &QTcpSocket::disconnected, this, [this] {
            ++m_closed;
            m_sentBeforeClosed += m_sentAll;
            if (m_comesBack)
                QTimer::singleShot(0, this, [this] { connectAgain(); });
        });
        // A connection the system refused is tried again too.
        QObject::connect(&m_socket, &QTcpSocket::errorOccurred, this, [this] {
            if (!m_reached && m_comesBack && m_socket.state() == QAbstractSocket::UnconnectedState)
                QTimer::singleShot(10, this, [this] { connectAgain(); });
        });
        connectAgain();
    }

    // Connects no more once the hub closed it.
    void stay() { m_comesBack = false; }
    bool connected() const { return m_socket.state() == QAbstractSocket::ConnectedState; }
    bool gone() const { return m_socket.state() == QAbstractSocket::UnconnectedState && !m_comesBack; }
    // Its bytes of the connection now all left it.
    bool sent() const { return connected() && m_sentAll; }
    // Connections made, those the hub closed, and of those the ones whose
    // bytes had all left before.
    int connections() const { return m_connections; }
    int closed() const { return m_closed; }
    int closedAfterSending() const { return m_sentBeforeClosed; }
    // Bytes the hub sent it, over all its connections.
    qint64 got() const { return m_got; }

private:
    void connectAgain()
    {
        ++m_connections;
        m_sentAll = m_reached = false;
        m_knock.reset();
        m_socket.connectToHost(QHostAddress::LocalHost, m_port);
    }

    quint16 m_port;
    QByteArray m_key;
    std::unique_ptr<ILiveHubDoor::Knock> m_knock; // until the hub's challenge came
    QByteArray m_bytes;
    bool m_comesBack;
    QTcpSocket m_socket;
    QTimer m_trickle;
    bool m_sentAll = false;
    bool m_reached = false;
    int m_connections = 0;
    int m_closed = 0;
    int m_sentBeforeClosed = 0;
    qint64 m_got = 0;
};

} // namespace LYTest

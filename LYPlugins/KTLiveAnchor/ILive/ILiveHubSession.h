#pragma once

#include "ILiveHubWire.h"
#include "ILiveSdk.h"

#include <QObject>

#include <functional>
#include <map>

class ILiveFakeClient;
class ILiveFakeHub;

// One remote program's side of the hub, apart from its connection: the bytes
// it sent go in, the calls in them are made for it by a client of the hub,
// and every packet for it goes out through its output. A peer that sends what
// no client of ours sends (a broken packet, a picture in parts, a call
// without a request number or with one still in flight, an identifier, room
// number or camera picture the hub cannot hold) is refused: nothing more is
// read or written, and its connection is to be closed.
class ILiveHubSession : public QObject
{
public:
    // Whose doing a packet for the peer is: the hub's answer to the peer or
    // an event of its room (Hub), a message the peer sent itself (Itself), or
    // a message another member sent it (Others).
    enum class Source { Hub, Itself, Others };

    // Where the packets for the peer go: its connection.
    class Output
    {
    public:
        virtual ~Output() = default;
        // Queues one packet, its head (ILiveHubWire::head) and its payload
        // apart. A message (Itself, Others) had its room taken by take().
        // False when the peer is to be dropped.
        virtual bool write(const QByteArray &head, const QByteArray &payload, Source source) = 0;
        // The newest picture of sender's camera, for the peer to be sent when
        // it is ready for one: prefix is its header (ILiveHubWire::partPrefix),
        // pixels its bytes as the hub holds them.
        virtual void offer(const QByteArray &sender, const QByteArray &prefix, const QByteArray &pixels) = 0;
        // The pictures of sender are no longer to be sent (of every sender,
        // for an empty one); a picture under way is finished.
        virtual void withdraw(const QByteArray &sender) = 0;
        // Room for a message of bytes, taken as it is sent; false refuses it
        // to its sender. giveBack() returns the room of one not sent after all.
        virtual bool take(qint64 bytes, Source source) = 0;
        virtual void giveBack(qint64 bytes, Source source) = 0;
    };

    ILiveHubSession(ILiveFakeHub *hub, Output *output, QObject *parent = nullptr);
    ~ILiveHubSession() override;

    // Takes received bytes and makes the calls of the whole packets among
    // them; false once the peer is refused.
    bool receive(const QByteArray &bytes);
    bool refused() const { return m_refused; }
    // Bytes received of a packet not yet whole, and what it holds once whole.
    qint64 heldBytes() const { return m_reader.buffered(); }
    qint64 awaitedBytes() const { return m_reader.awaited(); }

private:
    void send(const QJsonObject &header, const QByteArray &payload = QByteArray(), Source source = Source::Hub);
    // A message as the peer gets it, and whose doing it is.
    static QJsonObject messageEvent(const ilive::Message &m);
    Source sourceOf(const ilive::Message &m) const;
    qint64 messageBytes(const ilive::Message &m) const;
    void reply(int req, const QJsonObject &fields);
    void finish(int req, const QJsonObject &event);
    // The context of an answered call: a handle to look up, never an address.
    void *call(int req);
    bool handle(const QJsonObject &o, const QByteArray &payload);
    void device(const QString &name, const QJsonObject &o);
    bool cameraFormat(const QJsonObject &o);

    static void onOk(void *ctx);
    static void onErr(int code, const char *text, void *ctx);
    static void onMessage(const ilive::Message &m, void *ctx);
    static void onDevice(int operation, int code, void *ctx);
    static void onDisconnect(int code, const char *text, void *ctx);
    static void onStatus(int event, const std::vector<std::string> &ids, void *ctx);

    Output *m_output;
    ILiveFakeClient *m_client;
    ILiveHubWire::Reader m_reader;
    std::map<int, quintptr> m_calls; // request number -> handle of the call in flight
    bool m_refused = false;
};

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
// and every packet for it goes out through the writer. A peer that sends what
// no client of ours sends (a broken packet, a call without a request number
// or with one still in flight, an identifier, room number or camera picture
// the hub cannot hold) is refused: nothing more is read or written, and its
// connection is to be closed.
class ILiveHubSession : public QObject
{
public:
    // Queues one packet for the peer, its head (ILiveHubWire::head) and its
    // payload apart, so that a camera picture the peer does not take is not
    // copied for it (frame: a camera picture, which the next period
    // replaces); false when the peer is to be dropped.
    using Writer = std::function<bool(const QByteArray &head, const QByteArray &payload, bool frame)>;

    ILiveHubSession(ILiveFakeHub *hub, Writer writer, QObject *parent = nullptr);
    ~ILiveHubSession() override;

    // Takes received bytes and makes the calls of the whole packets among
    // them; false once the peer is refused.
    bool receive(const QByteArray &bytes);
    bool refused() const { return m_refused; }
    // Bytes received of a packet not yet whole.
    qint64 heldBytes() const { return m_reader.buffered(); }

private:
    void send(const QJsonObject &header, const QByteArray &payload = QByteArray(), bool frame = false);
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
    static void onVideo(const ilive::VideoFrame &f, void *ctx);
    static void onDevice(int operation, int code, void *ctx);
    static void onDisconnect(int code, const char *text, void *ctx);
    static void onStatus(int event, const std::vector<std::string> &ids, void *ctx);

    Writer m_writer;
    ILiveFakeClient *m_client;
    ILiveHubWire::Reader m_reader;
    std::map<int, quintptr> m_calls; // request number -> handle of the call in flight
    bool m_refused = false;
};

#include "ILiveHubServer.h"

#include "ILiveFakeHub.h"
#include "ILiveHubWire.h"

#include <QJsonArray>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <map>
#include <memory>

using namespace ilive;

namespace {

QString op(const QJsonObject &o, const char *key)
{
    return o.value(QLatin1String(key)).toString();
}

QByteArray utf8(const QJsonObject &o, const char *key)
{
    return op(o, key).toUtf8();
}

// One remote program: its socket and its client of the hub.
class HubPeer : public QObject
{
public:
    HubPeer(ILiveFakeHub *hub, QTcpSocket *socket, QObject *parent)
        : QObject(parent), m_socket(socket), m_client(new ILiveFakeClient(hub, this))
    {
        socket->setParent(this);
        m_client->setMessageCallback(&HubPeer::onMessage, this);
        m_client->setRemoteVideoCallback(&HubPeer::onVideo, this);
        m_client->setDeviceOperationCallback(&HubPeer::onDevice, this);
        m_client->setForceOfflineHandler([this] { send({{QStringLiteral("ev"), QStringLiteral("offline")}}); });
        connect(socket, &QTcpSocket::readyRead, this, &HubPeer::read);
        connect(socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    }

private:
    struct Call
    {
        HubPeer *peer;
        int req;
    };

    void send(const QJsonObject &header, const QByteArray &payload = QByteArray())
    {
        m_socket->write(ILiveHubWire::encode(header, payload));
    }

    void reply(int req, const QJsonObject &fields)
    {
        QJsonObject o = fields;
        o.insert(QStringLiteral("re"), req);
        send(o);
    }

    void *call(int req)
    {
        auto c = std::make_unique<Call>(Call{this, req});
        void *ctx = c.get();
        m_calls[req] = std::move(c);
        return ctx;
    }

    static void onOk(void *ctx)
    {
        auto *c = static_cast<Call *>(ctx);
        HubPeer *peer = c->peer;
        const int req = c->req;
        peer->m_calls.erase(req);
        peer->send({{QStringLiteral("ev"), QStringLiteral("ok")}, {QStringLiteral("req"), req}});
    }
    static void onErr(int code, const char *text, void *ctx)
    {
        auto *c = static_cast<Call *>(ctx);
        HubPeer *peer = c->peer;
        const int req = c->req;
        peer->m_calls.erase(req);
        peer->send({{QStringLiteral("ev"), QStringLiteral("err")}, {QStringLiteral("req"), req},
                    {QStringLiteral("code"), code}, {QStringLiteral("text"), QString::fromUtf8(text ? text : "")}});
    }
    static void onMessage(const Message &m, void *ctx)
    {
        QJsonObject o = ILiveHubWire::message(m);
        o.insert(QStringLiteral("ev"), QStringLiteral("message"));
        static_cast<HubPeer *>(ctx)->send(o);
    }
    static void onVideo(const VideoFrame &f, void *ctx)
    {
        QJsonObject o = ILiveHubWire::frameHeader(f);
        o.insert(QStringLiteral("ev"), QStringLiteral("frame"));
        const int size = f.data && f.dataSize > 0 ? f.dataSize : 0;
        static_cast<HubPeer *>(ctx)->send(o, QByteArray(reinterpret_cast<const char *>(f.data), size));
    }
    static void onDevice(int operation, int code, void *ctx)
    {
        static_cast<HubPeer *>(ctx)->send({{QStringLiteral("ev"), QStringLiteral("device")},
                                           {QStringLiteral("op"), operation},
                                           {QStringLiteral("code"), code}});
    }
    static void onDisconnect(int code, const char *text, void *ctx)
    {
        static_cast<HubPeer *>(ctx)->send({{QStringLiteral("ev"), QStringLiteral("disconnect")},
                                           {QStringLiteral("code"), code},
                                           {QStringLiteral("text"), QString::fromUtf8(text ? text : "")}});
    }
    static void onStatus(int event, const std::vector<std::string> &ids, void *ctx)
    {
        QJsonArray list;
        for (const std::string &id : ids)
            list.append(ILiveHubWire::bytes(id));
        static_cast<HubPeer *>(ctx)->send({{QStringLiteral("ev"), QStringLiteral("status")},
                                           {QStringLiteral("event"), event},
                                           {QStringLiteral("ids"), list}});
    }

    void read()
    {
        m_reader.append(m_socket->readAll());
        while (auto packet = m_reader.next())
            handle(packet->header, packet->payload);
        if (m_reader.broken())
            m_socket->abort();
    }

    void handle(const QJsonObject &o, const QByteArray &payload)
    {
        const QString name = op(o, "op");
        const int req = o.value(QStringLiteral("req")).toInt();
        if (name == QLatin1String("iLiveInit")) {
            reply(req, {{QStringLiteral("code"), m_client->iLiveInit(o.value(QStringLiteral("appId")).toInt(),
                                                                      o.value(QStringLiteral("accountType")).toInt(),
                                                                      o.value(QStringLiteral("flag")).toInt())}});
        } else if (name == QLatin1String("iLiveRelease")) {
            m_client->iLiveRelease(&onOk, &onErr, call(req));
        } else if (name == QLatin1String("iLiveLogin")) {
            m_client->iLiveLogin(utf8(o, "id").constData(), utf8(o, "sig").constData(), &onOk, &onErr, call(req));
        } else if (name == QLatin1String("iLiveLogout")) {
            m_client->iLiveLogout(&onOk, &onErr, call(req));
        } else if (name == QLatin1String("createRoom") || name == QLatin1String("joinRoom")) {
            RoomOption option;
            option.roomId = std::uint32_t(o.value(QStringLiteral("room")).toDouble());
            option.controlRole = utf8(o, "role").toStdString();
            option.authBits = std::uint64_t(o.value(QStringLiteral("auth")).toString().toULongLong());
            option.roomDisconnect = &HubPeer::onDisconnect;
            option.memberStatus = &HubPeer::onStatus;
            option.ctx = this;
            if (name == QLatin1String("createRoom"))
                m_client->createRoom(option, &onOk, &onErr, call(req));
            else
                m_client->joinRoom(option, &onOk, &onErr, call(req));
        } else if (name == QLatin1String("quitRoom")) {
            m_client->quitRoom(&onOk, &onErr, call(req));
        } else if (name == QLatin1String("sendC2CMessage")) {
            m_client->sendC2CMessage(utf8(o, "to").constData(), ILiveHubWire::message(o), &onOk, &onErr, call(req));
        } else if (name == QLatin1String("sendGroupMessage")) {
            m_client->sendGroupMessage(ILiveHubWire::message(o), &onOk, &onErr, call(req));
        } else if (name == QLatin1String("changeRole")) {
            m_client->changeRole(utf8(o, "role").constData(), &onOk, &onErr, call(req));
        } else if (name == QLatin1String("getCameraList") || name == QLatin1String("getMicList")
                   || name == QLatin1String("getPlayerList")) {
            std::vector<Device> devices;
            const int code = name == QLatin1String("getCameraList") ? m_client->getCameraList(devices)
                             : name == QLatin1String("getMicList")  ? m_client->getMicList(devices)
                                                                    : m_client->getPlayerList(devices);
            QJsonArray list;
            for (const Device &d : devices)
                list.append(QJsonArray{ILiveHubWire::bytes(d.id), ILiveHubWire::bytes(d.name)});
            reply(req, {{QStringLiteral("code"), code}, {QStringLiteral("devices"), list}});
        } else if (name == QLatin1String("fillExternalCaptureFrame")) {
            reply(req, {{QStringLiteral("code"), m_client->fillExternalCaptureFrame(ILiveHubWire::frame(o, payload))}});
        } else if (name == QLatin1String("cameraFormat")) {
            m_client->setCameraFormat(o.value(QStringLiteral("width")).toInt(), o.value(QStringLiteral("height")).toInt(),
                                      o.value(QStringLiteral("rotate")).toInt());
        } else {
            device(name, o);
        }
    }

    void device(const QString &name, const QJsonObject &o)
    {
        const QByteArray id = utf8(o, "id");
        if (name == QLatin1String("openCamera"))
            m_client->openCamera(id.constData());
        else if (name == QLatin1String("closeCamera"))
            m_client->closeCamera();
        else if (name == QLatin1String("openMic"))
            m_client->openMic(id.constData());
        else if (name == QLatin1String("closeMic"))
            m_client->closeMic();
        else if (name == QLatin1String("openPlayer"))
            m_client->openPlayer(id.constData());
        else if (name == QLatin1String("closePlayer"))
            m_client->closePlayer();
    }

    QTcpSocket *m_socket;
    ILiveFakeClient *m_client;
    ILiveHubWire::Reader m_reader;
    std::map<int, std::unique_ptr<Call>> m_calls;
};

} // namespace

ILiveHubServer::ILiveHubServer(ILiveFakeHub *hub, QObject *parent)
    : QObject(parent), m_hub(hub), m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &ILiveHubServer::accept);
}

ILiveHubServer::~ILiveHubServer() = default;

bool ILiveHubServer::listen(quint16 port)
{
    return m_server->listen(QHostAddress::LocalHost, port);
}

quint16 ILiveHubServer::port() const
{
    return m_server->serverPort();
}

QString ILiveHubServer::errorString() const
{
    return m_server->errorString();
}

void ILiveHubServer::accept()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        if (!m_hub) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        new HubPeer(m_hub, socket, this);
    }
}

#pragma once

#include "ILiveHubDoor.h"
#include "ILiveHubWire.h"
#include "ILiveSdk.h"

#include <QHash>
#include <QObject>
#include <QSet>

#include <deque>
#include <functional>
#include <memory>

class QEventLoop;
class QTcpSocket;

// A program's connection to a hub served on loopback (ILiveHubServer),
// behind the room service's interface. The connection opens at the hub's
// door (ILiveHubDoor): the hub proves that it holds this user's key
// (ILiveHubKey) before the program proves it in turn, so whatever else holds
// the hub's address gets nothing from the program but a random hello; then
// the hub welcomes the program before anything else.
// Calls go to the hub as they are made;
// callbacks come from the event loop, on the thread the client lives on,
// after the call returned, in the order the hub sent them. Connecting and
// the calls that answer at once (iLiveInit, the device lists,
// fillExternalCaptureFrame) turn the event loop (user input excluded) for
// at most their time-out,
// holding back every callback meanwhile; the hub may so live in the same
// thread. What is held back is bounded as a hub bounds what waits for a
// program (ILiveHubWire::Backlog): camera pictures are skipped past a few
// MiB, and a hub that heaps up more of anything else is given up. A reply no
// call waits for (late, or never asked) is dropped. A lost hub fails the
// calls in flight and drops the room.
class ILiveRemoteClient : public QObject, public ilive::ILiveSdk
{
    Q_OBJECT

public:
    // Error codes of this side of the connection.
    enum Error { HubUnreachable = 9001, HubGone = 9002 };

    explicit ILiveRemoteClient(QObject *parent = nullptr);
    ~ILiveRemoteClient() override;

    // How connectToHub() ended.
    enum Outcome {
        Welcomed,
        // Nothing listens on the port.
        Unreached,
        // There was no key to prove (key empty): nothing on the port can be
        // told from this user's hub, and nothing was sent to it.
        NoKey,
        // The connection was closed before anything answered the hello, as a
        // hub's crowded door, or a hub out of descriptors, closes it.
        ClosedAtTheDoor,
        // Nothing answered the hello within the wait.
        Unanswered,
        // Something answered the hello without the hub's proof of the key
        // (notTheHub): it was sent nothing more.
        NotTheHub,
        // The hub proved the key, then closed the connection after the
        // program's proof (refused): one of a crowd at its door.
        Refused,
        // The hub proved the key and took the proof, but did not welcome the
        // program within the wait.
        NotWelcomed,
    };

    // Connects to the hub at 127.0.0.1:port and proves the key to it once it
    // proved it; true once the hub welcomed this program. False otherwise,
    // with outcome() and errorString() saying what happened.
    bool connectToHub(quint16 port, const QByteArray &key, int timeoutMs = 5000);
    bool isConnected() const;
    Outcome outcome() const { return m_outcome; }
    bool refused() const { return m_outcome == Refused; }
    bool notTheHub() const { return m_outcome == NotTheHub; }
    QString errorString() const { return m_error; }
    void setReplyTimeoutMs(int ms) { m_replyTimeoutMs = ms; }

    // The camera's picture in the hub: size and rotation code of its frames.
    void setCameraFormat(int width, int height, int rotation);

    int iLiveInit(int appId, int accountType, int flag) override;
    void iLiveRelease(ilive::SuccessCallback onOk, ilive::ErrorCallback onErr, void *ctx) override;
    void setForceOfflineCallback(ilive::ForceOfflineCallback fn) override { m_forceOffline = fn; }
    void setMessageCallback(ilive::MessageCallback fn, void *ctx) override { m_message = fn; m_messageCtx = ctx; }
    void setUnusedCallback(ilive::SuccessCallback, void *) override {}
    void setRemoteVideoCallback(ilive::RemoteVideoCallback fn, void *ctx) override { m_video = fn; m_videoCtx = ctx; }
    void setDeviceOperationCallback(ilive::DeviceOperationCallback fn, void *ctx) override { m_device = fn; m_deviceCtx = ctx; }
    void iLiveLogin(const char *id, const char *userSig, ilive::SuccessCallback onOk, ilive::ErrorCallback onErr, void *ctx) override;
    void iLiveLogout(ilive::SuccessCallback onOk, ilive::ErrorCallback onErr, void *ctx) override;
    void createRoom(const ilive::RoomOption &option, ilive::SuccessCallback onOk, ilive::ErrorCallback onErr, void *ctx) override;
    void joinRoom(const ilive::RoomOption &option, ilive::SuccessCallback onOk, ilive::ErrorCallback onErr, void *ctx) override;
    void quitRoom(ilive::SuccessCallback onOk, ilive::ErrorCallback onErr, void *ctx) override;
    void sendC2CMessage(const char *userId, const ilive::Message &message, ilive::SuccessCallback onOk, ilive::ErrorCallback onErr, void *ctx) override;
    void sendGroupMessage(const ilive::Message &message, ilive::SuccessCallback onOk, ilive::ErrorCallback onErr, void *ctx) override;
    void changeRole(const char *role, ilive::SuccessCallback onOk, ilive::ErrorCallback onErr, void *ctx) override;
    void setSkinSmooth(int) override {}
    void setSkinWhite(int) override {}
    int getCameraList(std::vector<ilive::Device> &out) override;
    int getMicList(std::vector<ilive::Device> &out) override;
    int getPlayerList(std::vector<ilive::Device> &out) override;
    void openCamera(const char *id) override;
    void closeCamera() override;
    int fillExternalCaptureFrame(const ilive::VideoFrame &frame) override;
    void openMic(const char *id) override;
    void closeMic() override;
    void openPlayer(const char *id) override;
    void closePlayer() override;
    void setMediaFileRate(std::int64_t) override {}
    bool deviceCheckFlag() override { return true; }

private:
    struct Pending
    {
        ilive::SuccessCallback onOk;
        ilive::ErrorCallback onErr;
        void *ctx;
        bool entersRoom;
        bool leavesRoom;
    };

    int send(QJsonObject header, const QByteArray &payload = QByteArray());
    void request(QJsonObject header, ilive::SuccessCallback onOk, ilive::ErrorCallback onErr, void *ctx,
                 bool entersRoom = false, bool leavesRoom = false);
    // Sends and waits for the reply; nothing when the hub did not answer.
    std::optional<QJsonObject> ask(QJsonObject header, const QByteArray &payload = QByteArray());
    int deviceList(const char *operation, std::vector<ilive::Device> &out);
    void deviceCall(int operation, const QJsonObject &header);
    void enterRoom(const char *operation, const ilive::RoomOption &option, ilive::SuccessCallback onOk,
                   ilive::ErrorCallback onErr, void *ctx);
    void read();
    void queue(ILiveHubWire::Packet packet);
    void drain();
    void handle(const ILiveHubWire::Packet &packet);
    void later(std::function<void()> fn);

    QTcpSocket *m_socket;
    ILiveHubWire::Reader m_reader;
    std::unique_ptr<ILiveHubDoor::Knock> m_knock;
    bool m_welcomed = false;
    bool m_notTheHub = false;
    Outcome m_outcome = Unreached;
    QString m_error;
    QEventLoop *m_connecting = nullptr;
    int m_nextReq = 1;
    int m_replyTimeoutMs = 5000;
    QHash<int, Pending> m_pending;
    QSet<int> m_asked; // request numbers of the calls waiting for their reply
    QHash<int, QJsonObject> m_replies;
    std::deque<ILiveHubWire::Packet> m_events;
    qint64 m_eventBytes = 0; // what m_events holds
    ILiveHubWire::Backlog m_backlog;
    bool m_drainPosted = false;
    int m_holding = 0;
    int m_awaited = 0;
    QEventLoop *m_wait = nullptr;
    ilive::RoomOption m_option;
    bool m_inRoom = false;
    ilive::ForceOfflineCallback m_forceOffline = nullptr;
    ilive::MessageCallback m_message = nullptr;
    void *m_messageCtx = nullptr;
    ilive::RemoteVideoCallback m_video = nullptr;
    void *m_videoCtx = nullptr;
    ilive::DeviceOperationCallback m_device = nullptr;
    void *m_deviceCtx = nullptr;
};

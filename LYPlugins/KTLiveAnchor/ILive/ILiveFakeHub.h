#pragma once

#include "ILiveHubLimits.h"
#include "ILiveSdk.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class QTimer;
class ILiveFakeClient;

// The room service's stand-in: rooms by number with their host and guests,
// logins, custom messages to the room and to one user, member-status events,
// device lists and device results, forced offline, a dropped room, and
// synthetic camera frames. A frame shows who sent it, its number and its
// rotation (ILiveFakeHub::framePixel); every member whose camera is open
// sends one to the others in its room per frame period. Failures of any
// operation can be scripted. Lives on the GUI thread; the clients' callbacks
// come from its event loop.
class ILiveFakeHub : public QObject
{
    Q_OBJECT

public:
    // The hub's own error codes.
    enum Error { InitFailed = 1, DeviceMissing = 2, PicturesFull = 3, RecipientBehind = 4, NotInRoom = 1003,
                 NotLoggedIn = 8001, NoSuchUser = 6011, RoomMissing = 10010, RoomExists = 10021 };

    explicit ILiveFakeHub(QObject *parent = nullptr);
    ~ILiveFakeHub() override;

    // The hub of this process (the programs' backend on Linux).
    static ILiveFakeHub *processHub();

    // The next call of operation (the interface's name, e.g. "joinRoom",
    // "openCamera", "getCameraList") fails with code and text.
    void failNext(const QString &operation, int code, const QString &text);
    void setCameras(const std::vector<ilive::Device> &cameras) { m_cameras = cameras; }
    void setMics(const std::vector<ilive::Device> &mics) { m_mics = mics; }
    void setPlayers(const std::vector<ilive::Device> &players) { m_players = players; }
    const std::vector<ilive::Device> &cameras() const { return m_cameras; }
    void setFramePeriodMs(int ms);

    // The account logged in elsewhere: its client hears the forced-offline callback.
    void forceOffline(const QString &id);
    // Every member of room hears room-disconnected; the room is gone.
    void disconnectRoom(std::uint32_t room, int code, const QString &text);

    QList<std::uint32_t> rooms() const { return m_rooms.keys(); }
    QStringList members(std::uint32_t room) const;
    QString host(std::uint32_t room) const;
    QString role(std::uint32_t room, const QString &id) const;
    // What the pictures made for the members' cameras hold now.
    qint64 pictureBytes() const;

    // The synthetic pattern: pixel (x, y) of frame number n from sender,
    // before rotation: R from the sender, G the frame number, B the rotation
    // code; the top-left 16 x 16 corner is white, so turns can be seen.
    static void framePixel(const QString &sender, int n, int rotation, int x, int y, std::uint8_t rgb[3]);
    static std::uint8_t senderShade(const QString &sender);
    // A whole frame of the pattern, width x height pixels of 3 bytes, rows
    // top down.
    static void paintFrame(const QString &sender, int n, int rotation, int width, int height, std::uint8_t *rgb);

private:
    friend class ILiveFakeClient;
    struct Room
    {
        QString host;
        QMap<QString, QString> roles; // member id -> role
    };

    bool takeFailure(const QString &operation, int *code, QString *text);
    void attach(ILiveFakeClient *client);
    void detach(ILiveFakeClient *client);
    ILiveFakeClient *clientOf(const QString &id) const;
    void login(ILiveFakeClient *client, const QString &id);
    void logout(ILiveFakeClient *client);
    int createRoom(ILiveFakeClient *client, std::uint32_t room, const QString &role, QString *text);
    int joinRoom(ILiveFakeClient *client, std::uint32_t room, const QString &role, QString *text);
    void leaveRoom(ILiveFakeClient *client);
    void notifyMembers(std::uint32_t room, const QString &except, int event, const QString &id);
    // pixels holds frame's bytes, shared by every member it goes to.
    void deliverFrame(ILiveFakeClient *from, const ilive::VideoFrame &frame, const QByteArray &pixels);
    // Whether client's picture of `bytes` fits beside the pictures of the
    // other open cameras and the newest pictures the others sent.
    bool pictureFits(const ILiveFakeClient *client, qint64 bytes) const;
    // What client offered the others in its room goes: its camera closed, or
    // it leaves the room.
    void withdrawPictures(ILiveFakeClient *client);
    void tick();

    QList<ILiveFakeClient *> m_clients;
    QMap<std::uint32_t, Room> m_rooms;
    QHash<QString, QList<QPair<int, QString>>> m_failures;
    std::vector<ilive::Device> m_cameras;
    std::vector<ilive::Device> m_mics;
    std::vector<ilive::Device> m_players;
    QTimer *m_frames;
    int m_frameNumber = 0;
};

// One program's connection to the hub, behind the room service's interface.
class ILiveFakeClient : public QObject, public ilive::ILiveSdk
{
    Q_OBJECT

public:
    explicit ILiveFakeClient(ILiveFakeHub *hub, QObject *parent = nullptr);
    ~ILiveFakeClient() override;

    // The camera's picture: size and rotation code of its frames. False, and
    // the format left as it was, for a negative size or a picture that would
    // take the open cameras' pictures past ILiveHubLimits::kMaxPictureBytes;
    // a camera whose picture does not fit fails to open (PicturesFull).
    bool setCameraFormat(int width, int height, int rotation);

    QString userId() const { return m_id; }
    std::uint32_t room() const { return m_room; }
    bool cameraOpen() const { return m_cameraOpen; }

    int iLiveInit(int appId, int accountType, int flag) override;
    void iLiveRelease(ilive::SuccessCallback onOk, ilive::ErrorCallback onErr, void *ctx) override;
    void setForceOfflineCallback(ilive::ForceOfflineCallback fn) override { m_forceOffline = fn; }
    // Also told of a forced offline; the interface's callback has no context,
    // so a client serving a remote program needs this one.
    void setForceOfflineHandler(std::function<void()> fn) { m_forceOfflineHandler = std::move(fn); }
    // In place of the remote-video callback: the picture with its bytes as
    // the hub holds them, one copy for every member it goes to.
    using PictureHandler = std::function<void(const ilive::VideoFrame &frame, const QByteArray &pixels)>;
    void setPictureHandler(PictureHandler fn) { m_pictureHandler = std::move(fn); }
    // Told that the pictures of sender (its identifier) are no longer to be
    // sent: its camera closed or it left the room; of every sender (an empty
    // identifier) when this client leaves its room.
    using WithdrawHandler = std::function<void(const QString &sender)>;
    void setWithdrawHandler(WithdrawHandler fn) { m_withdrawHandler = std::move(fn); }
    // Asked as a message is sent to this client, before the sender hears
    // that it was: take() false refuses it (the sender is told
    // RecipientBehind), true takes room for it until it is delivered;
    // giveBack() returns that room for a message that is not sent after all.
    struct MessageGate
    {
        std::function<bool(const ilive::Message &)> take;
        std::function<void(const ilive::Message &)> giveBack;
    };
    void setMessageGate(MessageGate gate) { m_gate = std::move(gate); }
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
    friend class ILiveFakeHub;
    // Runs fn from the event loop, after the current call returned, unless
    // this client is gone by then.
    void later(std::function<void()> fn);
    void answer(const QString &operation, ilive::SuccessCallback onOk, ilive::ErrorCallback onErr, void *ctx,
                int code = 0, const QString &text = QString());
    // refusal: the code of an open that cannot be, or 0.
    void deviceResult(const QString &operation, int op, const std::vector<ilive::Device> &known, const char *id,
                      bool *state, int refusal = 0);
    int deviceList(const QString &operation, const std::vector<ilive::Device> &list, std::vector<ilive::Device> &out);
    void enterRoom(bool create, const ilive::RoomOption &option, ilive::SuccessCallback onOk, ilive::ErrorCallback onErr, void *ctx);

    QPointer<ILiveFakeHub> m_hub;
    bool m_ready = false;
    QString m_id;
    std::uint32_t m_room = 0;
    ilive::RoomOption m_option;
    bool m_cameraOpen = false;
    bool m_micOpen = false;
    bool m_playerOpen = false;
    int m_width = 640;
    int m_height = 480;
    int m_rotation = 0;
    // The camera's newest picture. Members still sending an older one keep
    // it; the next is painted into a buffer of its own.
    QByteArray m_picture;
    // The size of the newest picture this member sent of its own, while it
    // is in a room.
    qint64 m_sentPictureBytes = 0;
    ilive::ForceOfflineCallback m_forceOffline = nullptr;
    std::function<void()> m_forceOfflineHandler;
    PictureHandler m_pictureHandler;
    WithdrawHandler m_withdrawHandler;
    MessageGate m_gate;
    ilive::MessageCallback m_message = nullptr;
    void *m_messageCtx = nullptr;
    ilive::RemoteVideoCallback m_video = nullptr;
    void *m_videoCtx = nullptr;
    ilive::DeviceOperationCallback m_device = nullptr;
    void *m_deviceCtx = nullptr;
};

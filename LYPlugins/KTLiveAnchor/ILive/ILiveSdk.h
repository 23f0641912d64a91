/*
 * Defines an abstract interface to a live video room, with the plain structs that carry messages,
 * frames, devices and room settings across it. Requests such as login, joining a room or sending a
 * message take a success and an error callback plus a context pointer, so their outcome comes
 * later and not as a return value. Incoming messages, remote frames and device results arrive
 * through callbacks registered once with the setters. Room events are different: their callbacks
 * travel inside RoomOption.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The audio/video room service as the lottery programs use it: one object
// with the operations below, callbacks as plain functions with a context
// pointer. Every callback arrives on the GUI thread, after the call that
// caused it has returned. Texts are UTF-8.
namespace ilive {

using SuccessCallback = void (*)(void *ctx);
using ErrorCallback = void (*)(int code, const char *text, void *ctx);
using ForceOfflineCallback = void (*)();
using RoomDisconnectCallback = void (*)(int code, const char *text, void *ctx);
using MemberStatusCallback = void (*)(int event, const std::vector<std::string> &ids, void *ctx);
using DeviceChangeCallback = void (*)(void *ctx);

// Tells a reader of MessageElement which of its payload strings to use.
enum ElementType { TextElement = 0, CustomElement = 1 };

// One part of a message. The type has to be set together with the matching string, because a
// default element counts as text even when only data is filled.
struct MessageElement
{
    ElementType type = TextElement;
    std::string text; // TextElement
    std::string data; // CustomElement
    std::string ext;
};

// A message is a list of elements, so a receiver has to loop over them and may meet text and
// custom parts in the same message, or none.
struct Message
{
    std::string sender;
    std::vector<MessageElement> elements;
};
using MessageCallback = void (*)(const Message &message, void *ctx);

// Source type of a video frame; only camera frames are shown.
enum VideoSource { CameraSource = 1, ScreenSource = 2, MediaSource = 3 };
// The 8 is an identifier, not a size: a pixel in this format takes 3 bytes.
enum ColorFormat { ColorRGB24 = 8 };

// Describes one picture without owning its pixels. Copying the struct copies the data pointer
// only, so whoever keeps a frame for later must copy the bytes too.
struct VideoFrame
{
    std::string identifier; // the sending member
    int colorFormat = ColorRGB24;
    int width = 0;
    int height = 0;
    int srcType = CameraSource;
    // For example, 1 is 90 degrees clockwise and 3 is 270.
    int rotate = 0; // quarter turns clockwise, 0-3
    // Byte length of data; a 640 x 480 frame takes 640 x 480 x 3 = 921600.
    int dataSize = 0;
    const std::uint8_t *data = nullptr; // width x height x 3 bytes, rows top down
};
using RemoteVideoCallback = void (*)(const VideoFrame &frame, void *ctx);

// These numbers come back as the plain int operation of DeviceOperationCallback. They have a gap
// at 9, so they don't serve as a dense array index.
enum DeviceOperation {
    OpenCamera = 1, CloseCamera = 2, OpenExternalCapture = 3, CloseExternalCapture = 4,
    OpenMic = 5, CloseMic = 6, OpenPlayer = 7, ClosePlayer = 8,
    CloseScreenShare = 10, OpenSystemVoice = 11, CloseSystemVoice = 12
};
using DeviceOperationCallback = void (*)(int operation, int code, void *ctx);

// Member-status events.
enum MemberEvent { MembersEntered = 1, CameraOpened = 3, MembersLeft = 4 };

struct Device
{
    std::string id;
    std::string name;
};

// The room option, in the order the service takes it.
struct RoomOption
{
    int autoCreate = 1;
    std::uint32_t roomId = 0;
    std::string reserved;
    int videoRecvMode = 1;
    // All 64 bits set.
    std::uint64_t authBits = ~0ULL;
    std::string controlRole; // "LiveMaster", "LiveGuest"
    std::string authBuffer;
    int autoCamera = 1;
    int autoMic = 1;
    int autoSpeaker = 1;
    int timeoutSec = 1000;
    int screenRecvMode = 0;
    // The three room callbacks default to null and share the ctx below, which is separate from the
    // ctx given to createRoom or joinRoom for the result of that call.
    RoomDisconnectCallback roomDisconnect = nullptr;
    MemberStatusCallback memberStatus = nullptr;
    DeviceChangeCallback deviceChange = nullptr;
    int reserved2 = 0;
    void *ctx = nullptr;
};

// Pure interface: callers hold a pointer to it and an implementation supplies every operation
// except the destructor.
class ILiveSdk
{
public:
    // Virtual so that an implementation can be deleted through a pointer to this interface.
    virtual ~ILiveSdk() = default;

    virtual int iLiveInit(int appId, int accountType, int flag) = 0; // 0 = ready
    virtual void iLiveRelease(SuccessCallback onOk, ErrorCallback onErr, void *ctx) = 0;
    // This callback type has no context parameter, so its handler must find its object another
    // way, such as through a static pointer.
    virtual void setForceOfflineCallback(ForceOfflineCallback fn) = 0;
    virtual void setMessageCallback(MessageCallback fn, void *ctx) = 0;
    virtual void setUnusedCallback(SuccessCallback fn, void *ctx) = 0;
    virtual void setRemoteVideoCallback(RemoteVideoCallback fn, void *ctx) = 0;
    virtual void setDeviceOperationCallback(DeviceOperationCallback fn, void *ctx) = 0;
    virtual void iLiveLogin(const char *id, const char *userSig, SuccessCallback onOk, ErrorCallback onErr, void *ctx) = 0;
    virtual void iLiveLogout(SuccessCallback onOk, ErrorCallback onErr, void *ctx) = 0;
    virtual void createRoom(const RoomOption &option, SuccessCallback onOk, ErrorCallback onErr, void *ctx) = 0;
    virtual void joinRoom(const RoomOption &option, SuccessCallback onOk, ErrorCallback onErr, void *ctx) = 0;
    virtual void quitRoom(SuccessCallback onOk, ErrorCallback onErr, void *ctx) = 0;
    virtual void sendC2CMessage(const char *userId, const Message &message, SuccessCallback onOk, ErrorCallback onErr, void *ctx) = 0;
    virtual void sendGroupMessage(const Message &message, SuccessCallback onOk, ErrorCallback onErr, void *ctx) = 0;
    virtual void changeRole(const char *role, SuccessCallback onOk, ErrorCallback onErr, void *ctx) = 0;
    virtual void setSkinSmooth(int level) = 0;
    virtual void setSkinWhite(int level) = 0;
    // The list comes back through out and the return value carries the status, so check for 0
    // before using the list.
    virtual int getCameraList(std::vector<Device> &out) = 0; // 0 = success
    virtual int getMicList(std::vector<Device> &out) = 0;
    virtual int getPlayerList(std::vector<Device> &out) = 0;
    virtual void openCamera(const char *id) = 0;
    virtual void closeCamera() = 0;
    virtual int fillExternalCaptureFrame(const VideoFrame &frame) = 0; // non-zero = refused
    virtual void openMic(const char *id) = 0;
    virtual void closeMic() = 0;
    virtual void openPlayer(const char *id) = 0;
    virtual void closePlayer() = 0;
    virtual void setMediaFileRate(std::int64_t value) = 0;
    virtual bool deviceCheckFlag() = 0;
};

} // namespace ilive

#pragma once

#include "LYLiveInterfaceBase.h"
#include "LYResolveJson.h"
#include "LYRoomInfoWorker.h"
#include "LYTranslation.h"

#include <QDebug>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace Rara {

// The three objects an interface object owns, for naming the order in
// which a platform creates and deletes them.
enum class LYLivePart { Login, Receiver, Info };
using LYLiveOrder = std::array<LYLivePart, 3>;

namespace LYLiveDetail {
template <class T, class = void>
struct HasStartLive2 : std::false_type {};
template <class T>
struct HasStartLive2<T, std::void_t<decltype(std::declval<T &>().startLive(QString(), QString()))>>
    : std::true_type {};
template <class T, class = void>
struct HasStartLive3 : std::false_type {};
template <class T>
struct HasStartLive3<T, std::void_t<decltype(std::declval<T &>().startLive(QString(), QString(), QString()))>>
    : std::true_type {};
template <class T, class = void>
struct HasStartLive1 : std::false_type {};
template <class T>
struct HasStartLive1<T, std::void_t<decltype(std::declval<T &>().startLive(QString()))>> : std::true_type {};
template <class T, class = void>
struct HasStartQuery : std::false_type {};
template <class T>
struct HasStartQuery<T, std::void_t<decltype(std::declval<T &>().startQuery(QString()))>> : std::true_type {};
template <class T, class = void>
struct HasGetRoomInfo : std::false_type {};
template <class T>
struct HasGetRoomInfo<T, std::void_t<decltype(std::declval<T &>().getRoomInfo(QString()))>> : std::true_type {};
template <class T, class = void>
struct HasInitRtmpType2 : std::false_type {};
template <class T>
struct HasInitRtmpType2<T, std::void_t<decltype(bool(std::declval<T &>().initRtmpType(QString(), QString())))>>
    : std::true_type {};
template <class T, class = void>
struct HasCompareAndApply : std::false_type {};
template <class T>
struct HasCompareAndApply<T, std::void_t<decltype(QString(std::declval<T &>().loadedSetting())),
                                         decltype(std::declval<T &>().setLiveInfo(QString(), QString()))>>
    : std::true_type {};
} // namespace LYLiveDetail

// The interface object of a platform plug-in. It owns the platform's chat
// receiver, room-figures worker and web-login dialog, makes them on the first
// operation that needs them, and builds a new channel dialog for each
// channel-setting call.
//
// A platform declares its own class on top of it, with Q_OBJECT and no slots
// of its own (recvDanMuSlots comes from the base):
//
//     class LYLiveDouyu : public LYLive<DouyuDM, DouyuInfo, DouyuLogin, DouyuLiveChannel>
//     {
//         Q_OBJECT
//     public:
//         explicit LYLiveDouyu(LYLiveCallback *host);  // calls setPlatform(...)
//     protected:
//         QStringList comparisonKeys() const override;  // when not {roomName, rtmpType}
//     };
//
// What the classes must offer:
//   Receiver  default-constructible; startDanMu(QString), stopDanMu(), the
//             signals receiveMsg(QString, int) and sessionStarting(QString).
//   Info      built from a std::function<void(QString)>; startQuery(QString)
//             or getRoomInfo(QString). void for a platform without one.
//   Login     a dialog built from a std::function<void(QString)>;
//             openWebGetCookie(), startLive(cookie, setting) or
//             startLive(cookie, roomName, rtmpType) or startLive(cookie).
//   Channel   a dialog, default-constructible; the signal sendType(QString),
//             setErrorText(QString); for the default hooks also
//             initRtmpType(roomUrl, cookie), loadedSetting(),
//             setLiveInfo(setting, cookie). void for a platform without one.
// Where a platform's classes differ, it overrides the hook below that covers
// the difference.
template <class Receiver, class Info, class Login, class Channel>
class LYLive : public LYLiveInterfaceBase
{
public:
    static constexpr LYLiveOrder kDefaultSetUpOrder{{LYLivePart::Login, LYLivePart::Receiver, LYLivePart::Info}};
    static constexpr LYLiveOrder kDefaultDeleteOrder{{LYLivePart::Receiver, LYLivePart::Info, LYLivePart::Login}};

    explicit LYLive(LYLiveCallback *host, LYLiveOrder setUpOrder = kDefaultSetUpOrder,
                    LYLiveOrder deleteOrder = kDefaultDeleteOrder)
        : LYLiveInterfaceBase(host), m_setUpOrder(setUpOrder), m_deleteOrder(deleteOrder)
    {
    }

    // Deleting the chat receiver first stops its chat.
    ~LYLive() override
    {
        for (LYLivePart part : m_deleteOrder) {
            switch (part) {
            case LYLivePart::Receiver:
                delete dm;
                dm = nullptr;
                break;
            case LYLivePart::Info:
                if constexpr (!std::is_void_v<Info>)
                    delete info;
                info = nullptr;
                break;
            case LYLivePart::Login:
                delete login;
                login = nullptr;
                break;
            }
        }
    }

    void startDanMu(QString room) override
    {
        initLiveInterface();
        // The receiver names the room (sessionStarting) once what the old
        // session read has gone out under the old one.
        dm->startDanMu(room);
    }

    void stopDanMu() override
    {
        initLiveInterface();
        dm->stopDanMu();
    }

    void getRtmpCodeOpenLogin() override
    {
        initLiveInterface();
        traceOperation("getRtmpCodeOpenLogin");
        if (!login)
            login = newLogin();
        login->show();
        login->openWebGetCookie();
        login->exec();
    }

    void openLiveChannelSetting(QString liveData, QString &channelSetting) override
    {
        if constexpr (!std::is_void_v<Channel>) {
            LYResolveJson *json = LYResolveJson::instance();
            const QString cookie = json->getString(liveData, QStringLiteral("cookie"));
            std::unique_ptr<Channel> dialog(new Channel());
            Channel *d = dialog.get();
            // The dialog runs modally inside this call, so the host's text
            // outlives every choice made in it.
            QString *hostSetting = &channelSetting;
            QObject::connect(d, &Channel::sendType, d, [this, d, cookie, hostSetting](QString setting) {
                handleChannelChoice(d, setting, cookie, *hostSetting);
            });
            if (!loadChannel(d, liveData, cookie))
                d->setErrorText(LYTranslation::instance()->getTranlation(QStringLiteral("LYLoadDataFailed")));
            d->exec();
        } else {
            Q_UNUSED(liveData)
            Q_UNUSED(channelSetting)
        }
    }

    void startLive(QString cookie, QString channelSetting) override
    {
        initLiveInterface();
        forwardStartLive(login, cookie, channelSetting);
    }

    void getRoomInfo(QString room) override
    {
        if constexpr (!std::is_void_v<Info>) {
            initLiveInterface();
            setRoom(room);
            queryRoomInfo(info, room);
        } else {
            Q_UNUSED(room)
        }
    }

protected:
    using InfoPointer = std::conditional_t<std::is_void_v<Info>, void *, Info *>;
    using ChannelPointer = std::conditional_t<std::is_void_v<Channel>, void *, Channel *>;

    // The set-up; runs once, on the first operation that needs the objects.
    void initLiveInterface()
    {
        if (initialised)
            return;
        for (LYLivePart part : m_setUpOrder) {
            switch (part) {
            case LYLivePart::Login:
                if (!login)
                    login = newLogin();
                break;
            case LYLivePart::Receiver:
                dm = newReceiver();
                QObject::connect(dm, "2receiveMsg(QString, int)", this, "1recvDanMuSlots(QString, int)");
                QObject::connect(
                    dm, &Receiver::sessionStarting, this, [this](QString room) { setRoom(room); },
                    Qt::DirectConnection);
                break;
            case LYLivePart::Info:
                info = newInfo();
                break;
            }
        }
        initialised = true;
    }

    // The keys compared, in this order, between a channel choice and what
    // the dialog loaded; equal on all of them means nothing to apply. The
    // title and the category, unless the platform's dialog loads others.
    virtual QStringList comparisonKeys() const
    {
        return {QStringLiteral("roomName"), QStringLiteral("rtmpType")};
    }

    virtual Login *newLogin()
    {
        return new Login(std::function<void(QString)>([this](QString liveData) {
            if (host)
                host->recvLiveData(liveData);
        }));
    }

    virtual Receiver *newReceiver() { return new Receiver(); }

    virtual InfoPointer newInfo()
    {
        if constexpr (std::is_void_v<Info>) {
            return nullptr;
        } else {
            // room() is read when the answer arrives, not when it was asked.
            Info *worker = new Info(std::function<void(QString)>([this](QString roomInfo) {
                if (host)
                    host->recvRoomInfo(room(), roomInfo);
            }));
            // A framework worker knows the room each answer was fetched for:
            // figures are never reported for a room asked for later.
            if constexpr (std::is_base_of_v<LYRoomInfoWorker, Info>) {
                worker->setRoomCallback([this](QString fetchedFor, QString roomInfo) {
                    if (host)
                        host->recvRoomInfo(fetchedFor, roomInfo);
                });
            }
            return worker;
        }
    }

    virtual void forwardStartLive(Login *l, const QString &cookie, const QString &channelSetting)
    {
        if constexpr (LYLiveDetail::HasStartLive2<Login>::value) {
            l->startLive(cookie, channelSetting);
        } else if constexpr (LYLiveDetail::HasStartLive3<Login>::value) {
            LYResolveJson *json = LYResolveJson::instance();
            l->startLive(cookie, json->getString(channelSetting, QStringLiteral("roomName")),
                         json->getString(channelSetting, QStringLiteral("rtmpType")));
        } else if constexpr (LYLiveDetail::HasStartLive1<Login>::value) {
            l->startLive(cookie);
        } else {
            static_assert(LYLiveDetail::HasStartLive1<Login>::value, "the login dialog offers no startLive");
        }
    }

    virtual void queryRoomInfo(InfoPointer i, const QString &room)
    {
        if constexpr (LYLiveDetail::HasStartQuery<Info>::value)
            i->startQuery(room);
        else if constexpr (LYLiveDetail::HasGetRoomInfo<Info>::value)
            i->getRoomInfo(room);
        Q_UNUSED(i)
        Q_UNUSED(room)
    }

    // Starts loading the dialog's data; false shows the load-failure text.
    // The default passes the live data's "roomUrl" and the cookie to
    // initRtmpType; a platform whose dialog loads from other values (a fixed
    // address, a room number) overrides this.
    virtual bool loadChannel(ChannelPointer d, const QString &liveData, const QString &cookie)
    {
        if constexpr (LYLiveDetail::HasInitRtmpType2<Channel>::value) {
            return d->initRtmpType(LYResolveJson::instance()->getString(liveData, QStringLiteral("roomUrl")), cookie);
        } else {
            Q_UNUSED(d)
            Q_UNUSED(liveData)
            Q_UNUSED(cookie)
            return true;
        }
    }

    // What a channel choice leads to. The default: a dialog closed without a
    // choice leads to nothing; a choice equal on every comparison key to what
    // the dialog loaded closes it; anything else is applied by the dialog.
    // The host's channel-setting text is left alone; a platform that hands
    // the choice back to the host writes it there.
    virtual void handleChannelChoice(ChannelPointer d, const QString &setting, const QString &cookie,
                                     QString &channelSetting)
    {
        Q_UNUSED(channelSetting)
        LYResolveJson *json = LYResolveJson::instance();
        // The title is a text the platform gets posted: its length only.
        qDebug().noquote() << QStringLiteral("channel choice: title of %1 characters, category %2")
                                  .arg(json->getString(setting, QStringLiteral("roomName")).size())
                                  .arg(json->getString(setting, QStringLiteral("rtmpType")));
        if constexpr (LYLiveDetail::HasCompareAndApply<Channel>::value) {
            if (json->getString(setting, QStringLiteral("rtmpType")) == QLatin1String("LYClose"))
                return;
            const QString loaded = d->loadedSetting();
            const QStringList keys = comparisonKeys();
            for (const QString &key : keys) {
                if (json->getString(setting, key) != json->getString(loaded, key)) {
                    d->setLiveInfo(setting, cookie);
                    return;
                }
            }
            qDebug().noquote() << QStringLiteral("------------------no different-----------");
            d->close();
        } else {
            Q_UNUSED(d) Q_UNUSED(cookie)
        }
    }

    Receiver *dm = nullptr;
    InfoPointer info = nullptr;
    Login *login = nullptr;

private:
    const LYLiveOrder m_setUpOrder;
    const LYLiveOrder m_deleteOrder;
};

} // namespace Rara

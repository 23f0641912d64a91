// A draw centre's side of the room, as a process of its own: reaches the hub
// named in services.ini with the key its serving program wrote beside it,
// joins room argv[1] as "clerk", announces itself to the room, greets
// "anchor" one to one, opens a camera whose frames are a quarter turn off,
// and leaves when the anchor sends action 2. Exit 0 after leaving; 2 on a
// time-out; 3 when no hub was reached.
#include "ILiveBackend.h"
#include "ILiveRemoteClient.h"
#include "LiveCustomMessage.h"

#include <QCoreApplication>
#include <QTimer>

namespace {

struct Guest
{
    std::unique_ptr<ilive::ILiveSdk> sdk;
    std::uint32_t room = 0;

    static void fail(int code, const char *text, void *)
    {
        qWarning("guest: call failed %d %s", code, text);
        QCoreApplication::exit(4);
    }
    static void loggedIn(void *ctx)
    {
        auto *g = static_cast<Guest *>(ctx);
        ilive::RoomOption o;
        o.roomId = g->room;
        o.controlRole = "LiveGuest";
        o.authBits = ~1ULL;
        o.ctx = g;
        g->sdk->joinRoom(o, &Guest::joined, &Guest::fail, g);
    }
    static void joined(void *ctx)
    {
        auto *g = static_cast<Guest *>(ctx);
        LiveCustomMessage::sendGroupCustomMessage(g->sdk.get(), 1, QString(), nullptr, &Guest::fail, g);
        LiveCustomMessage::sendC2CCustomMessage(g->sdk.get(), QStringLiteral("anchor"), 0x803, QStringLiteral("成员"),
                                                nullptr, &Guest::fail, g);
        static_cast<ILiveRemoteClient *>(g->sdk.get())->setCameraFormat(640, 480, 1);
        g->sdk->openCamera("cam-0");
    }
    static void message(const ilive::Message &m, void *ctx)
    {
        auto *g = static_cast<Guest *>(ctx);
        LiveCustomMessage::parseMessage(m, [&](int action, const QString &) {
            if (m.sender == "anchor" && action == 2)
                g->sdk->quitRoom([](void *) { QCoreApplication::exit(0); }, &Guest::fail, g);
        });
    }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Guest guest;
    guest.room = argc > 1 ? std::uint32_t(QByteArray(argv[1]).toUInt()) : 0;
    QString error;
    guest.sdk = ILiveBackend::open(&error);
    if (!guest.sdk || ILiveBackend::servesHub()) {
        qWarning("guest: no hub: %s", qPrintable(error));
        return 3;
    }
    guest.sdk->setMessageCallback(&Guest::message, &guest);
    if (guest.sdk->iLiveInit(1400, 1, 1) != 0)
        return 3;
    guest.sdk->iLiveLogin("clerk", "sig", &Guest::loggedIn, &Guest::fail, &guest);
    QTimer::singleShot(60000, &app, [] { QCoreApplication::exit(2); });
    return app.exec();
}

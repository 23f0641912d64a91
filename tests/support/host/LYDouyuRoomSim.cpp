// The main job: the stand-in host runs the Douyu plug-in against a simulated
// Douyu room on loopback — chat server, open room API and gift list — and
// prints every chat record, gift, entry and status line as it arrives, until
// interrupted (or for --seconds).
#include "LYFakeDouyuServer.h"
#include "LYFakeDouyuWeb.h"
#include "LYFakeHttpServer.h"
#include "LYHostEnvironment.h"
#include "LYHostRunner.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

namespace {

// Raw literal, so the JSON needs no escaped quotes. The audience below sends ids 196 and 192, so
// both must stay in this list; 191 is listed but not sent.
const char kGiftList[] = R"({"code": 0, "data": {
    "191": {"name": "鱼丸", "id": "191", "price": 10, "iconUrl": "https://gift.example/191.png"},
    "192": {"name": "赞", "id": "192", "price": 100, "iconUrl": "https://gift.example/192.png"},
    "196": {"name": "火箭", "id": "196", "price": 50000, "iconUrl": "https://gift.example/196.png"}}})";

// What the simulated audience does, in turn.
QByteArray nextMessage(int step)
{
    using S = LYTest::LYFakeDouyuServer;
    static const char *const names[] = {"小鱼干", "夜猫子", "路人甲", "老观众"};
    static const char *const lines[] = {"主播晚上好", "666", "这波操作可以", "来了来了"};
    // The uid and the name take the same step % 4, so a viewer keeps one identity through the run:
    // step 5 gives 100001 with the second name, and so does step 9.
    const QString uid = QString::number(100000 + step % 4);
    const QString name = QString::fromUtf8(names[step % 4]);
    // In six steps the room gets one gift, one entry and four chat lines.
    switch (step % 6) {
    case 2:
        // Gifts alternate: step 2 sends 196, step 8 sends 192, step 14 sends 196 again. Here step
        // % 3 is 2 as well, so the third argument is "3" at every gift, while the last one rises
        // by one each time: 1, 2, 3.
        return S::giftMessage(uid, name, step % 12 == 2 ? QStringLiteral("196") : QStringLiteral("192"),
                              QString::number(1 + step % 3), QString::number(1 + step / 6));
    case 5:
        return S::entryMessage(uid, name, QString::number(1 + step % 7));
    default:
        return S::chatMessage(uid, name, QString::fromUtf8(lines[step % 4]));
    }
}
} // namespace

int main(int argc, char *argv[])
{
    // Everything the plug-in reads lives in a private app-data folder.
    QTemporaryDir appData;
    // Set before the plug-in is loaded, so that it finds this folder when it looks up APPDATA. The
    // folder object is declared first and so is removed last, after the runner and the servers are
    // gone.
    qputenv("APPDATA", QFile::encodeName(appData.path()));

    // Must come before the QApplication: the shared OpenGL attribute and the choice of display
    // platform take effect while that object is constructed.
    lyPrepareHostEnvironment();
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Runs the Douyu plug-in in the stand-in host against a simulated room on loopback."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("library"), QStringLiteral("The Douyu plug-in."), QStringLiteral("path")});
    parser.addOption({QStringLiteral("seconds"), QStringLiteral("Stop after this many seconds (default: until interrupted)."), QStringLiteral("n")});
    parser.addOption({QStringLiteral("interval"), QStringLiteral("Milliseconds between the room's messages (default 700)."), QStringLiteral("ms")});
    // Exits the program itself for --help or an unknown option, so no server is opened in those
    // cases.
    parser.process(app);

    // Declared ahead of the runner, so they outlive it and the plug-in has its servers until it is
    // gone.
    LYTest::LYFakeDouyuServer chat;
    LYTest::LYFakeDouyuWeb web;
    LYTest::LYFakeHttpServer gifts;
    if (!chat.listen() || !web.listen() || !gifts.listen()) {
        QTextStream(stderr) << "LYDouyuRoom: cannot listen on loopback\n";
        return 1;
    }
    const QString roomId = QStringLiteral("5201314");
    web.setRoom(roomId, QJsonObject{{QStringLiteral("room_id"), roomId},
                                    {QStringLiteral("room_name"), QStringLiteral("模拟直播间")},
                                    {QStringLiteral("owner_name"), QStringLiteral("模拟主播")},
                                    {QStringLiteral("room_status"), QStringLiteral("1")},
                                    {QStringLiteral("online"), 1234},
                                    {QStringLiteral("fans_num"), QStringLiteral("5678")}});
    gifts.setAnswer(QStringLiteral("/api/v1/platform_gift/info"),
                    LYTest::LYHttpAnswer::make(200, QByteArray(kGiftList), "application/json"));
    {
        QDir().mkpath(appData.path() + QStringLiteral("/Deveruv"));
        // The inner block ends the life of this QSettings, and its destructor writes the file to
        // disk. Without that the plug-in could start before the addresses are there to read.
        QSettings services(appData.path() + QStringLiteral("/Deveruv/services.ini"), QSettings::IniFormat);
        services.beginGroup(QStringLiteral("Addresses"));
        services.setValue(QStringLiteral("douyu.chat"), QStringLiteral("tcp://127.0.0.1:%1").arg(chat.port()));
        services.setValue(QStringLiteral("douyu.web"), web.baseUrl());
        services.setValue(QStringLiteral("douyu.api"), web.baseUrl());
        services.setValue(QStringLiteral("giftlist.api"), gifts.urlText(QString()));
        services.endGroup();
    }

    lyEndOnlyWhenStopped(app);

    LYHostRunner::Options options;
    options.plugin = parser.value(QStringLiteral("library"));
    // The chat room is given as a full address and the figures room as the bare id; both name the
    // room set up above.
    options.danmuRoom = web.baseUrl() + QLatin1Char('/') + roomId;
    options.roomInfoRoom = roomId;
    LYHostRunner runner(options);
    if (!runner.start())
        return 1;

    // The audience starts once the plug-in has joined the room's group.
    int step = 0;
    QTimer audience;
    const int interval = parser.isSet(QStringLiteral("interval")) ? parser.value(QStringLiteral("interval")).toInt() : 700;
    // A zero, negative or unreadable interval becomes 1 ms; at 0 the timer would fire on every
    // pass of the event loop.
    audience.setInterval(qMax(1, interval));
    // The step moves only after a join has been seen, so the first message sent is step 0 however
    // long the plug-in takes to connect.
    QObject::connect(&audience, &QTimer::timeout, [&] {
        if (chat.requests(QStringLiteral("joingroup")).isEmpty())
            return;
        chat.push(nextMessage(step++));
    });
    audience.start();
    const int seconds = parser.value(QStringLiteral("seconds")).toInt();
    // A missing or unreadable value converts to 0 and sets no time limit.
    if (seconds > 0)
        QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    const int rc = app.exec();
    audience.stop();
    // Runs while the application and the servers still exist, so the plug-in is stopped with its
    // connections in place.
    runner.finish();
    return rc;
}

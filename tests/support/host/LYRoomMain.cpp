// The main job: the stand-in host runs one platform's plug-in against a
// simulated room of that platform on loopback and prints every chat record,
// gift, entry, status line and the room's figures as it arrives, until
// interrupted (or for --seconds).
#include "LYHostEnvironment.h"
#include "LYHostRunner.h"
#include "LYSimulatedRoom.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QUrl>

namespace {

// The room as the main program keeps it in its settings: under the
// platform's public address, so the wall can name the platform. The plug-in
// itself reaches the loopback room through services.ini.
QString publicRoom(const QString &platform, const QString &chatRoom)
{
    const QString id = QUrl(chatRoom).path().section(QLatin1Char('/'), -1);
    if (platform == QLatin1String("cc"))
        return QStringLiteral("https://cc.163.com/") + id;
    return QStringLiteral("https://www.%1.com/%2").arg(platform, id);
}

} // namespace

int main(int argc, char *argv[])
{
    // Everything the plug-in reads lives in a private app-data folder.
    QTemporaryDir appData;
    qputenv("APPDATA", QFile::encodeName(appData.path()));

    lyPrepareHostEnvironment();
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Runs a platform plug-in in the stand-in host against a simulated room of that platform on loopback."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("site"),
                      QStringLiteral("The platform whose room to run: %1 (default douyu). Qt keeps --platform for itself.").arg(LYSimulatedRoom::platforms().join(QStringLiteral(", "))),
                      QStringLiteral("word"), QStringLiteral("douyu")});
    parser.addOption({QStringLiteral("sites"), QStringLiteral("List the platforms that have a room, one a line, and end.")});
    parser.addOption({QStringLiteral("library"), QStringLiteral("The plug-in (default: the platform's, beside this program)."), QStringLiteral("path")});
    parser.addOption({QStringLiteral("wall"), QStringLiteral("Show the room on the chat wall, as the main program does.")});
    parser.addOption({QStringLiteral("wall-picture"), QStringLiteral("With --wall: save a picture of the wall here when stopping."), QStringLiteral("png")});
    parser.addOption({QStringLiteral("gift-effects"), QStringLiteral("With --wall: gift bubbles and the entry banner on, as the streamer's switch turns them on.")});
    parser.addOption({QStringLiteral("seconds"), QStringLiteral("Stop after this many seconds (default: until interrupted)."), QStringLiteral("n")});
    parser.addOption({QStringLiteral("interval"), QStringLiteral("Milliseconds between the room's messages (default 700)."), QStringLiteral("ms")});
    parser.process(app);

    if (parser.isSet(QStringLiteral("sites"))) {
        QTextStream(stdout) << LYSimulatedRoom::platforms().join(QLatin1Char('\n')) << '\n';
        return 0;
    }
    const QString platform = parser.value(QStringLiteral("site"));
    std::unique_ptr<LYSimulatedRoom> room = LYSimulatedRoom::make(platform);
    if (!room) {
        QTextStream(stderr) << "LYRoom: no simulated room for \"" << platform << "\"; there are "
                            << LYSimulatedRoom::platforms().join(QStringLiteral(", ")) << '\n';
        return 2;
    }
    if (!room->listen()) {
        QTextStream(stderr) << "LYRoom: cannot listen on loopback\n";
        return 1;
    }
    {
        QDir().mkpath(appData.path() + QStringLiteral("/Deveruv"));
        QSettings services(appData.path() + QStringLiteral("/Deveruv/services.ini"), QSettings::IniFormat);
        services.beginGroup(QStringLiteral("Addresses"));
        for (const auto &address : room->addresses())
            services.setValue(address.first, address.second);
        services.endGroup();
    }

    lyEndOnlyWhenStopped(app);

    LYHostRunner::Options options;
    options.plugin = parser.isSet(QStringLiteral("library"))
        ? parser.value(QStringLiteral("library"))
        : QCoreApplication::applicationDirPath() + QLatin1Char('/') + room->pluginName() + QStringLiteral(".so");
    options.danmuRoom = room->danmuRoom();
    options.roomInfoRoom = room->roomInfoRoom();
    options.wall = parser.isSet(QStringLiteral("wall"));
    options.wallPicture = parser.value(QStringLiteral("wall-picture"));
    options.wallGiftEffects = parser.isSet(QStringLiteral("gift-effects"));
    options.wallRoom = publicRoom(platform, options.danmuRoom);
    LYHostRunner runner(options);
    if (!runner.start())
        return 1;

    // The audience starts once the plug-in has logged in to the chat and
    // keeps its pace: a tick that comes late (a busy GUI thread, a timer
    // shorter than the system's) makes up the steps it missed, a few at a time.
    int step = 0;
    QTimer audience;
    audience.setTimerType(Qt::PreciseTimer);
    const int interval = qMax(1, parser.isSet(QStringLiteral("interval")) ? parser.value(QStringLiteral("interval")).toInt() : 700);
    audience.setInterval(interval);
    QElapsedTimer pace;
    QObject::connect(&audience, &QTimer::timeout, [&] {
        if (!room->chatJoined())
            return;
        if (!pace.isValid())
            pace.start();
        const qint64 due = pace.elapsed() / interval + 1;
        for (int made = 0; step < due && made < 100; ++made)
            room->audienceStep(step++);
    });
    audience.start();
    const int seconds = parser.value(QStringLiteral("seconds")).toInt();
    if (seconds > 0)
        QTimer::singleShot(seconds * 1000, Qt::PreciseTimer, &app, &QCoreApplication::quit);
    const int rc = app.exec();
    audience.stop();
    runner.finish();
    return rc;
}

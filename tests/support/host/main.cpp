#include "LYHostEnvironment.h"
#include "LYHostRunner.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>

int main(int argc, char *argv[])
{
    lyPrepareHostEnvironment();
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Stand-in host: loads a platform plug-in and prints every callback as one JSON line."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("library"), QStringLiteral("Plug-in shared library (Qt keeps -plugin for itself)."), QStringLiteral("path")});
    parser.addOption({QStringLiteral("danmu"), QStringLiteral("Start the chat of this room."), QStringLiteral("room")});
    parser.addOption({QStringLiteral("room-info"), QStringLiteral("Query the figures of this room."), QStringLiteral("room")});
    parser.addOption({QStringLiteral("login"), QStringLiteral("Open the web login.")});
    parser.addOption({QStringLiteral("channel"), QStringLiteral("Open the channel dialog with this live-data record."), QStringLiteral("json")});
    parser.addOption({QStringLiteral("channel-setting"), QStringLiteral("The host's channel-setting text handed to the channel dialog (printed as the plug-in leaves it)."), QStringLiteral("json")});
    parser.addOption({QStringLiteral("start-live"), QStringLiteral("Start the show: cookie and channel setting, separated by a tab."), QStringLiteral("cookie<TAB>setting")});
    parser.addOption({QStringLiteral("wall"), QStringLiteral("Show the room on the chat wall, as the main program does.")});
    parser.addOption({QStringLiteral("wall-picture"), QStringLiteral("With --wall: save a picture of the wall here when stopping."), QStringLiteral("png")});
    parser.addOption({QStringLiteral("gift-effects"), QStringLiteral("With --wall: gift bubbles and the entry banner on, as the streamer's switch turns them on.")});
    parser.addOption({QStringLiteral("seconds"), QStringLiteral("Stop after this many seconds (default: until interrupted)."), QStringLiteral("n")});
    // Ends the program by itself for --help or an unknown option, so the code below sees a
    // well-formed command line.
    parser.process(app);

    LYHostRunner::Options options;
    options.plugin = parser.value(QStringLiteral("library"));
    options.danmuRoom = parser.value(QStringLiteral("danmu"));
    options.roomInfoRoom = parser.value(QStringLiteral("room-info"));
    options.login = parser.isSet(QStringLiteral("login"));
    options.channelLiveData = parser.value(QStringLiteral("channel"));
    options.channelSetting = parser.value(QStringLiteral("channel-setting"));
    // "abc<TAB>{}" becomes the two items "abc" and "{}"; text without a tab gives a single item.
    // Without the option the field keeps its default, which an empty value would not do, since
    // split then returns one empty item.
    if (parser.isSet(QStringLiteral("start-live")))
        options.startLive = parser.value(QStringLiteral("start-live")).split(QLatin1Char('\t'));
    // A missing or non-numeric value becomes 0, which means no time limit below.
    options.seconds = parser.value(QStringLiteral("seconds")).toInt();
    // showHelp prints the usage and exits with 2, so the runner is never built without a plug-in
    // path.
    if (options.plugin.isEmpty())
        parser.showHelp(2);

    lyEndOnlyWhenStopped(app);

    // These must be filled in before the runner is constructed from the options.
    options.wall = parser.isSet(QStringLiteral("wall"));
    options.wallPicture = parser.value(QStringLiteral("wall-picture"));
    options.wallGiftEffects = parser.isSet(QStringLiteral("gift-effects"));
    LYHostRunner runner(options);
    // A failed start ends with 1 without entering the event loop, and finish() is not called.
    if (!runner.start())
        return 1;
    // The timer is set after a successful start, so the time spent starting does not count. Its
    // quit ends the loop with code 0.
    if (options.seconds > 0)
        QTimer::singleShot(options.seconds * 1000, Qt::PreciseTimer, &app, &QCoreApplication::quit);
    const int rc = app.exec();
    // Called while the application object still exists, after the event loop has ended.
    runner.finish();
    return rc;
}

#pragma once

#include "LYStandInHost.h"

#include <QObject>
#include <QStringList>

#include <memory>

namespace LYTest {
class LYWallMainProgram;
}

// Drives one plug-in through the stand-in host from command-line choices.
class LYHostRunner : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        QString plugin;
        QString danmuRoom;
        QString roomInfoRoom;
        bool login = false;
        QString channelLiveData;
        QString channelSetting; // the host's channel-setting text handed to the dialog
        QStringList startLive; // cookie, channel setting
        int seconds = 0;       // 0: until interrupted
        bool wall = false;     // show the chat room on the chat wall
        QString wallPicture;   // where finish() saves a picture of the wall
        bool wallGiftEffects = false; // the streamer's gift animations switch on
        // The room's address as the main program keeps it in its settings
        // (default: the chat room's). Callbacks for the chat or figures room
        // reach the wall under it, so the wall can tell the platform.
        QString wallRoom;
    };

    explicit LYHostRunner(Options options, QObject *parent = nullptr);
    ~LYHostRunner() override;
    // Loads the plug-in and runs the operations; false when it can't load.
    bool start();
    // Stops the chat and deletes the interface.
    void finish();

    // One JSON line for a call, as printed.
    static QByteArray jsonLine(const LYTest::LYHostCall &call);
    // The line printed when the channel dialog returns: the host's
    // channel-setting text as the plug-in left it.
    static QByteArray channelSettingLine(const QString &channelSetting);

    // Prints every call and keeps none: the program runs for hours.
    LYTest::LYStandInHost &host() { return m_host; }

private:
    static void print(const QByteArray &line);

    Options m_options;
    LYTest::LYStandInHost m_host;
    Rara::LYBasicInterface *m_interface = nullptr;
    std::unique_ptr<LYTest::LYWallMainProgram> m_wall;
    QString m_wallRoom;
};

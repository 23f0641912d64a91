#pragma once

#include <QString>
#include <QStringList>

// What the test plug-in's fake classes did, read by the tests through the
// plug-in's extra export lyTestPlatformState. Touched on the GUI thread only.
struct LYTestPlatformState
{
    QStringList events;         // "new Login", "delete Receiver", "new Channel", ...
    int interfaces = 0;         // interface objects alive
    int loginOpenings = 0;      // openWebGetCookie calls
    QString channelRoomUrl;     // what the channel dialog was loaded with
    QString channelCookie;
    QString errorText;          // the channel dialog's error text
    QStringList applied;        // settings handed to setLiveInfo
    QString appliedCookie;
    bool handBackChoice = false; // write a choice into the host's channel-setting text

    void reset() { *this = LYTestPlatformState(); }
    int count(const QString &event) const { return events.count(event); }
};

using LYTestPlatformStateFn = LYTestPlatformState *(*)();

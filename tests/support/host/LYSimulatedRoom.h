#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// One platform's room on loopback, for the main job: the fakes the
// platform's plug-in talks to, the services.ini addresses that point it at
// them, the room to follow and an audience that chats, gives gifts and
// enters. Each platform adds its room in a file of its own, registered with
// LY_REGISTER_SIMULATED_ROOM; the room program picks one by platform word.
class LYSimulatedRoom
{
public:
    virtual ~LYSimulatedRoom() = default;

    // The plug-in's library name without the suffix, e.g. "LYDouyu".
    virtual QString pluginName() const = 0;
    // Starts the fakes; false when one cannot listen.
    virtual bool listen() = 0;
    // services.ini [Addresses] entries, valid once listening.
    virtual QList<QPair<QString, QString>> addresses() const = 0;
    // What the host hands to startDanMu and getRoomInfo.
    virtual QString danmuRoom() const = 0;
    virtual QString roomInfoRoom() const = 0;
    // The plug-in has logged in to the chat: the audience may start.
    virtual bool chatJoined() const = 0;
    // One thing the audience does, the step-th.
    virtual void audienceStep(int step) = 0;

    using Factory = std::function<std::unique_ptr<LYSimulatedRoom>()>;
    // Platform words in order, and the room of one (null when unknown).
    static QStringList platforms();
    static std::unique_ptr<LYSimulatedRoom> make(const QString &platform);

    struct Registration
    {
        Registration(const QString &platform, Factory factory);
    };
};

#define LY_REGISTER_SIMULATED_ROOM(word, RoomClass)                                                                    \
    static const LYSimulatedRoom::Registration lySimulatedRoomRegistration(                                             \
        QStringLiteral(word), [] { return std::unique_ptr<LYSimulatedRoom>(new RoomClass()); });

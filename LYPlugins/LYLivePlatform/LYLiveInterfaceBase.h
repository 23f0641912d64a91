#pragma once

#include "LYBasicInterface.h"
#include "LYLiveCallback.h"

#include <QMutex>
#include <QString>

namespace Rara {

// The part of every platform's interface object that needs no knowledge of
// the platform's classes: the host, the room that records are reported
// with, and the one slot the chat receiver's signal is connected to. The
// class template LYLive builds the rest on top of it (moc takes no
// templates, so the slot lives here).
class LYLiveInterfaceBase : public LYBasicInterface
{
    Q_OBJECT
public:
    explicit LYLiveInterfaceBase(LYLiveCallback *host);
    ~LYLiveInterfaceBase() override;

    // The string last given to startDanMu or getRoomInfo.
    QString room() const;

public slots:
    void recvDanMuSlots(QString msg, int type);

protected:
    void setRoom(const QString &room);
    // Fills the four base fields by the images' naming scheme:
    // ./livePlatforms/<key>Image/<iconFile> and platform_<key>_nor|hov|pre.png.
    void setPlatform(const QString &key, const QString &name, const QString &iconFile);
    // The class name that the platform's diagnostic lines carry, for a
    // platform that writes them ("LYLiveDouyu"); none by default.
    void setTraceName(const QString &className);
    // "--------<class>::<operation>----------" on the debug output; nothing
    // without a trace name.
    void traceOperation(const char *operation) const;

    LYLiveCallback *const host;
    bool initialised = false;

private:
    // The room-figures callback reads the room on its worker's thread while
    // the host may be setting it.
    mutable QMutex m_roomMutex;
    QString m_room;
    QString m_traceName;
};

} // namespace Rara

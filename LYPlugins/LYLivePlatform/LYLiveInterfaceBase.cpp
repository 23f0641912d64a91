/*
 * Relays chat records to the host with the current room, and holds the platform's names, image
 * paths and trace label. setRoom() and room() share one mutex, so one thread can set the room
 * while another reads it. recvDanMuSlots() reads the room at delivery, so a record carries the
 * room set last, not the one it was received under.
 */
#include "LYLiveInterfaceBase.h"

#include <QDebug>
#include <QMutexLocker>

namespace Rara {

LYLiveInterfaceBase::LYLiveInterfaceBase(LYLiveCallback *host) : host(host) {}

LYLiveInterfaceBase::~LYLiveInterfaceBase() = default;

QString LYLiveInterfaceBase::room() const
{
    QMutexLocker lock(&m_roomMutex);
    return m_room;
}

void LYLiveInterfaceBase::setRoom(const QString &room)
{
    QMutexLocker lock(&m_roomMutex);
    m_room = room;
}

void LYLiveInterfaceBase::recvDanMuSlots(QString msg, int type)
{
    if (host)
        host->recvDanMu(room(), msg, type);
}

void LYLiveInterfaceBase::setPlatform(const QString &key, const QString &name, const QString &iconFile)
{
    // Key "longzhu" gives ./livePlatforms/longzhuImage/platform_longzhu_nor.png, resolved against
    // the process's working directory.
    const QString folder = QStringLiteral("./livePlatforms/") + key + QStringLiteral("Image/");
    platformKey = key;
    platformName = name;
    iconPath = folder + iconFile;
    const QString button = folder + QStringLiteral("platform_") + key;
    buttonImages = QStringList{button + QStringLiteral("_nor.png"), button + QStringLiteral("_hov.png"),
                               button + QStringLiteral("_pre.png")};
}

void LYLiveInterfaceBase::setTraceName(const QString &className)
{
    m_traceName = className;
}

void LYLiveInterfaceBase::traceOperation(const char *operation) const
{
    if (m_traceName.isEmpty())
        return;
    qDebug().noquote() << QStringLiteral("--------%1::%2----------").arg(m_traceName, QLatin1String(operation));
}

} // namespace Rara

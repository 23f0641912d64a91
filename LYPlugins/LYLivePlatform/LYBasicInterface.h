#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

namespace Rara {

// What the host calls on a platform plug-in. The host calls through the
// table of virtual functions and was built against this object's layout, so
// the order of the operations and of the fields below is part of the
// contract and must not change.
class LYBasicInterface : public QObject
{
    Q_OBJECT
public:
    LYBasicInterface() : QObject(nullptr) {}
    ~LYBasicInterface() override = default;

    virtual void startDanMu(QString room) = 0;
    virtual void stopDanMu() = 0;
    // Returns when the login dialog closes; the data reach the host through
    // LYLiveCallback::recvLiveData.
    virtual void getRtmpCodeOpenLogin() = 0;
    // Returns when the channel dialog closes. A platform whose live start
    // takes its title and category from the host writes the confirmed choice
    // into channelSetting; the others leave it as it is.
    virtual void openLiveChannelSetting(QString liveData, QString &channelSetting) = 0;
    virtual void startLive(QString cookie, QString channelSetting) = 0;
    virtual void getRoomInfo(QString room) = 0;

    virtual QString getPlatformKey() { return platformKey; }
    virtual QString getPlatformName() { return platformName; }
    virtual QString getIconPath() { return iconPath; }
    virtual QStringList getButtonImages() { return buttonImages; }

protected:
    QString platformKey;      // "douyu", "zhanqi", ...
    QString platformName;     // display name
    QString iconPath;         // relative to the host's working folder
    QStringList buttonImages; // normal, hovered, pressed
    // Two more texts the host's layout has; no plug-in sets them.
    QString reservedText1;
    QString reservedText2;
};

} // namespace Rara

#pragma once

#include <QString>

// The host's callback object. The host owns it; a plug-in only calls it and
// keeps its address for the life of its interface object. The order of the
// virtual operations is part of the contract with the host.
class LYLiveCallback
{
public:
    // A chat record or a plain text line with its kind.
    virtual void recvDanMu(QString room, QString message, int kind) = 0;
    // Login and live-start data.
    virtual void recvLiveData(QString liveData) = 0;
    // The room's figures.
    virtual void recvRoomInfo(QString room, QString roomInfo) = 0;

protected:
    // Never deleted through this type: the host owns its object.
    ~LYLiveCallback() = default;
};

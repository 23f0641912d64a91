#pragma once

#include "LYBasicLiveChannel.h"

#include <QString>

// The platform's channel dialog: the title alone (no category). The choice is
// a JSON object with "roomName" and an empty "rtmpType"; setLiveInfo sends
// the title with the push-stream request of the open API host
// ("inke.openapi") in the background, and the dialog closes when the platform
// answers "success", shows the failure text otherwise.
class InkeLiveChannel : public LYBasicLiveChannel
{
    Q_OBJECT
public:
    explicit InkeLiveChannel(QWidget *parent = nullptr);

    // Shows the form at once: there is nothing to load. Always true.
    bool initRtmpType();
    // ret: the choice; videoVH: the main program's orientation setting.
    void setLiveInfo(QString ret, QString cookie, QString videoVH);

    // The platform's answer to a title: one JSON object whose "msg" is
    // exactly "success".
    static bool isApplied(const QString &answer);
};

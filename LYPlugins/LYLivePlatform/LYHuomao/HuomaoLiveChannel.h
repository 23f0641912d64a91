#pragma once

#include "LYBasicLiveChannel.h"
#include "LYCategoryButtons.h"

#include <QString>

// The platform's channel dialog: the room's title and its category, read
// from the streamer's room-settings page with the login cookie, one button
// per category (six to a row, the current one chosen). The choice goes out
// through sendType as {"roomName", "rtmpType"}; setLiveInfo applies it.
class HuomaoLiveChannel : public LYBasicLiveChannel
{
    Q_OBJECT
public:
    explicit HuomaoLiveChannel(QWidget *parent = nullptr);
    ~HuomaoLiveChannel() override;

    // Reads the room-settings page at url in the background; the cookie goes
    // only to the web host's own domain. Always true: a failed read shows
    // itself.
    virtual bool initRtmpType(QString url, QString cookie);
    // Sends the choice in the background: the new title, then the room form
    // with the page's notice and introduction kept. The dialog closes when
    // the form's request went through.
    void setLiveInfo(QString settingJson, QString cookie);

    // The two form bodies, every value percent-encoded.
    static QString titleBody(const QString &title);
    static QString roomFormBody(const QString &roomId, const QString &title, const QString &notice,
                                const QString &content, const QString &gid);

public slots:
    void initRtmpTypeGui(QString html);

private:
    LYCategoryButtons categoryButtons;
};

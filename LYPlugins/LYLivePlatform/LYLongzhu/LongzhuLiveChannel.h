#pragma once

#include "LYBasicLiveChannel.h"
#include "LYCategoryButtons.h"

#include <QString>

// The platform's channel dialog: the room title and one category ("game")
// as buttons, six a row, read from the room's anchor-settings page. It
// posts nothing itself: the choice {"roomName", "rtmpType"} goes out through
// sendType, and the live start (or the host) applies it.
class LongzhuLiveChannel : public LYBasicLiveChannel
{
    Q_OBJECT
public:
    explicit LongzhuLiveChannel(QWidget *parent = nullptr);
    ~LongzhuLiveChannel() override;

    // Pre-fills the title and the chosen category.
    void setChannelData(QString roomName, QString rtmpType);
    // Fetches the settings page with the cookie in the background and fills
    // the dialog from it. Always true: a failed load shows itself.
    virtual bool initRtmpType(QString url, QString cookie);

    // Runs a dialog for the settings page modally, on the calling (GUI)
    // thread, and gives its choice: {"roomName", "rtmpType"}, both "LYClose"
    // when it was closed.
    static QString askChoice(const QString &settingsUrl, const QString &cookie);

    // The category the page marks as checked: the value="..." in the 25
    // characters before its first "checked />" (the page's last 25 without one).
    static QString checkedCategoryOf(const QString &html);

public slots:
    void initRtmpTypeGui(QString html);

private:
    LYCategoryButtons categoryButtons;
};

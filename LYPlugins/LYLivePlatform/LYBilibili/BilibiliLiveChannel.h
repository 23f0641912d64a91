#pragma once

#include "LYBasicLiveChannel.h"
#include "LYCategoryButtons.h"

#include <QString>

class QStackedWidget;

// The platform's channel dialog: the room title and the two-level area list
// (areas, each with a page of its entries) as buttons. The choice is a JSON
// object with "roomName" and "rtmpType" (the entry's id); setLiveInfo writes
// title and area to the platform with the login cookie.
class BilibiliLiveChannel : public LYBasicLiveChannel
{
    Q_OBJECT
public:
    explicit BilibiliLiveChannel(QWidget *parent = nullptr);
    ~BilibiliLiveChannel() override;

    // Loads the room's title and area and the platform's area list in the
    // background. Always true: a failed load shows itself.
    bool initRtmpType(QString roomId);
    // Applies the choice in the background; the dialog closes when the
    // platform confirms it and shows the failure text otherwise.
    void setLiveInfo(QString choice, QString cookie);

    // The room's id on the live site from a room address: the address
    // without the live site's root.
    static QString roomIdOf(const QString &roomUrl);
    // Form bodies of the two writes; every value percent-encoded.
    static QString editBody(const QString &roomName, const QString &roomId, const QString &rtmpType);
    static QString statusBody(const QString &roomId, const QString &rtmpType);
    // A write's reply says the change was made: one JSON object whose "code",
    // when present, is 0 and whose "msg" is empty or no text.
    static bool isApplied(const QString &reply);

public slots:
    void initRtmpTypeGui(QString roomName, QString rtmpType, QString html);

protected:
    QStackedWidget *areaPages; // one page of entries per area

private:
    LYCategoryButtons areaButtons;
    LYCategoryButtons entryButtons;
};

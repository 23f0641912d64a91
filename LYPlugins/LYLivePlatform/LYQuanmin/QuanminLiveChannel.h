#pragma once

#include "LYBasicLiveChannel.h"
#include "LYCategoryButtons.h"

#include <QString>

// The platform's channel dialog: the room title and one level of categories
// as buttons, six a row. The room page gives the present title and
// category; the choice is a JSON object with "roomName" and "rtmpType" (the
// category id), which setLiveInfo applies through the web API.
class QuanminLiveChannel : public LYBasicLiveChannel
{
    Q_OBJECT
public:
    explicit QuanminLiveChannel(QWidget *parent = nullptr);
    ~QuanminLiveChannel() override;

    // Loads the category list and the room page in the background. The
    // login cookie goes to the web host, and to the room page only when it
    // lies under the platform's domain. Always true: a failed load shows itself.
    virtual bool initRtmpType(QString roomUrl, QString cookie);
    // Applies the choice in the background; the dialog closes when the
    // platform takes it and shows the failure text otherwise.
    void setLiveInfo(QString setting, QString cookie);

    // The room page's address: roomUrl as it stands when it names a scheme,
    // else on the web host's scheme (https without one).
    static QString roomPageUrl(const QString &roomUrl);
    // The update's reply says the change was made: one JSON object whose
    // "error", when present, is empty, zero, false or null.
    static bool isApplied(const QString &reply);

public slots:
    void initRtmpTypeGui(QString categories, QString roomPage);

private:
    void chooseCategory(const QString &id);

    LYCategoryButtons categoryButtons;
};

#pragma once

#include "LYBasicLiveChannel.h"
#include "LYCategoryButtons.h"

#include <QString>

class QStackedWidget;

// The platform's channel dialog: the room's title and its game, picked from
// one page of games per category as the user centre's game information
// lists them (read with the login cookie). The choice goes out through
// sendType as {"roomName", "rtmpType"}; setLiveInfo applies it.
class HuyaLiveChannel : public LYBasicLiveChannel
{
    Q_OBJECT
public:
    explicit HuyaLiveChannel(QWidget *parent = nullptr);
    ~HuyaLiveChannel() override;

    // Reads the game information in the background; the cookie goes only to
    // the platform's own hosts. Always true: a failed read shows itself.
    virtual bool initRtmpType(QString url, QString cookie);
    // Sends the choice to the user centre in the background; the dialog
    // closes when the platform says the change was made.
    void setLiveInfo(QString record, QString cookie);

    // The change request's reply counts only with "msg" "操作成功".
    static bool isChanged(const QString &reply);

public slots:
    void initRtmpTypeGui(QString html);

protected:
    QStackedWidget *gameStack; // one page of games per category

private:
    void chooseGame(QPushButton *button, const QString &gid);
    void chooseTab(QPushButton *button, int index);

    LYCategoryButtons tabButtons;
    LYCategoryButtons gameButtons;
};

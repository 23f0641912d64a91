#pragma once

#include "LYBasicLiveChannel.h"
#include "LYCategoryButtons.h"

#include <QList>
#include <QString>
#include <QStringList>

class QGridLayout;
class QStackedWidget;

// The platform's channel dialog: the room title and the two-level game list
// (top-level games, each with a page of its sub-games) as buttons. The choice
// is a JSON object with "roomName", "parentId" ("0" for a top-level game) and
// "id"; setLiveInfo applies title and game together in one request.
class ZhanqiLiveChannel : public LYBasicLiveChannel
{
    Q_OBJECT
public:
    explicit ZhanqiLiveChannel(QWidget *parent = nullptr);
    ~ZhanqiLiveChannel() override;

    // Loads the room page and the anchor settings page in the background;
    // the cookie is not kept. Always true: a failed load shows itself.
    bool initRtmpType(QString roomUrl, QString cookie);
    // Applies the choice in the background; the dialog closes when the
    // platform confirms it and shows the failure text otherwise.
    void setLiveInfo(QString setting, QString cookie);

    // The game entries grouped by top-level game, in the list's order: each
    // group is the top's entry followed by the entries of its sub-games.
    static QList<QStringList> groupGames(const QStringList &games);
    // The form body of the title and game update for a choice; every value
    // is percent-encoded.
    static QString editBody(const QString &setting);
    // The platform's reply says the change was made.
    static bool isApplied(const QString &reply);

public slots:
    void initRtmpTypeGui(QString html, QString fatherGameId, QString childGameId);
    // The title must be at least 15 characters long here.
    void on_pushButton_ok_clicked() override;

protected:
    QGridLayout *gameGrid;      // top-level game buttons
    QStackedWidget *gamePages;  // one page of sub-game buttons per top-level game

private:
    void chooseSubGame(QPushButton *button, const QString &entry);

    LYCategoryButtons gameButtons;
    LYCategoryButtons subGameButtons;
};

#pragma once

#include "LYBasicLiveChannel.h"
#include "LYCategoryButtons.h"

#include <QMap>
#include <QString>

#include <functional>

class QGridLayout;

// The Douyu plug-in's channel dialog: the room's present title and Douyu's
// three-level category tree (column, tag, child category) as rows of
// buttons. The choice leaves through sendType with "roomName", "categoryId"
// (column), "cateId" (tag) and "rtmpType" (child, "0" for a tag without
// children); setLiveInfo applies a changed title or category on the web host
// and the dialog closes when the platform accepted it.
//
// Every request (room page, category lists, apply) runs as a background task;
// the dialog's thread only fills the buttons. A list that comes back after a
// newer one was asked for is dropped.
class DouyuLiveChannel : public LYBasicLiveChannel
{
    Q_OBJECT
public:
    explicit DouyuLiveChannel(QWidget *parent = nullptr);
    ~DouyuLiveChannel() override;

    // Keeps the cookie for the category requests and starts loading the room
    // page; always true.
    virtual bool initRtmpType(QString roomUrl, QString cookie);

    // The room's numeric id: the address's last piece when it is a number,
    // otherwise the open room API's answer for that piece (empty when none).
    // Blocking.
    static QString getRoomID(QString roomUrl);

    // Applies setting (the record sendType carried) with cookie in the
    // background; the dialog closes on success, shows the failure text else.
    void setLiveInfo(QString setting, QString cookie);

    // A reply to an update says the change was made: a JSON object whose
    // "msg" is empty or absent and whose "error", when there, is zero.
    static bool replyAccepted(const QString &reply);

signals:
    void getSecondClassDataSignals(QString roomId, QString shortName, QString columnId);
    void getThirdClassDataSignals(QString roomId, QString tagId);

public slots:
    void initRtmpTypeGui(QString html, QString roomId);
    void getSecondClassDataSlot(QString roomId, QString shortName, QString columnId);
    void getThirdClassDataSlot(QString roomId, QString tagId);

private:
    // One background apply; true when every needed update was accepted.
    static bool applySetting(const QString &loaded, const QString &setting, const QString &cookie);
    // GET on the web host with cookie; empty on failure. Blocking.
    static QString getFromWeb(const QString &pathAndQuery, const QString &cookie);
    void removeGridLayoutButton(LYCategoryButtons &level, QGridLayout *grid);
    // One level's list from the web host, in the background; show gets it
    // only when no newer request of that level (latest) was made meanwhile.
    void requestList(quint64 &latest, const QString &pathAndQuery, std::function<void(const QString &)> show);
    // The levels' buttons from the platform's lists.
    void showColumns(const QString &columns, const QString &roomId);
    void showTags(const QString &reply, const QString &roomId);
    void showChildren(const QString &reply, const QString &tagId);

    QGridLayout *secondLevelGrid;
    QGridLayout *thirdLevelGrid;
    QString channelCookie;
    QMap<QString, QString> columnShortNames; // column id -> short name
    LYCategoryButtons firstLevel;
    LYCategoryButtons secondLevel;
    LYCategoryButtons thirdLevel;
    // The latest tag and child list asked for; earlier answers are dropped.
    quint64 tagRequest = 0;
    quint64 childRequest = 0;
};

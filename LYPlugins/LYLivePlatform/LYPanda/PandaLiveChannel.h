#pragma once

#include "LYBasicLiveChannel.h"
#include "LYCategoryButtons.h"

#include <QString>
#include <QStringList>

class QGridLayout;

// The platform's channel dialog: the room title and one level of category
// buttons (six to a row, the room's present one marked), read from the
// anchor's settings page on the web host. The choice is a JSON object with
// "roomName" and "rtmpType" (the category's "ename"); setLiveInfo posts
// what changed of the two, each in a request of its own.
class PandaLiveChannel : public LYBasicLiveChannel
{
    Q_OBJECT
public:
    static constexpr int kColumns = 6;

    explicit PandaLiveChannel(QWidget *parent = nullptr);
    ~PandaLiveChannel() override;

    // Loads the settings page in the background with the cookie; always true
    // (a failed load shows itself).
    bool initRtmpType(QString cookie);
    // Applies the choice in the background against what the dialog loaded;
    // the dialog closes when every update was applied, shows the failure
    // text otherwise.
    void setLiveInfo(QString settingJson, QString cookie);

    // What the settings page says: the title, the present category's
    // "ename", the category list (each element a JSON object text).
    static QString titleOf(const QString &page);
    static QString categoryOf(const QString &page);
    static QStringList categoriesOf(const QString &page);
    // An update's answer: one JSON object, "errmsg" empty or absent, "errno"
    // 0 where present.
    static bool isApplied(const QString &answer);

public slots:
    void initRtmpTypeGui(QString html);

private:
    void choose(QPushButton *button, const QString &ename);

    LYCategoryButtons categoryButtons;
    QGridLayout *grid = nullptr;
};

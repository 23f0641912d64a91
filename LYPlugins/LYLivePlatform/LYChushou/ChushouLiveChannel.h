#pragma once

#include "LYBasicLiveChannel.h"
#include "LYCategoryButtons.h"

#include <QList>
#include <QString>
#include <QStringList>

class QStackedWidget;

// The platform's channel dialog: the broadcast's title and its category,
// picked from the tabs and items of the anchor page (<web host>/anchor/
// obs.htm, read with the login cookie) or typed by hand. The choice goes out
// through sendType as {"roomName", "rtmpType"}; the callers apply it.
class ChushouLiveChannel : public LYBasicLiveChannel
{
    Q_OBJECT
public:
    explicit ChushouLiveChannel(QWidget *parent = nullptr);
    ~ChushouLiveChannel() override;

    // Title and category to start from.
    void setChannelData(QString roomName, QString rtmpType);
    // Reads the page in the background; the cookie goes only to the
    // platform's own site. Always true: a failed read shows itself.
    virtual bool initRtmpType(QString url, QString cookie);

    // One category tab of the page with its items, in page order.
    struct Tab
    {
        QString name;
        QStringList items;
    };
    // The tabs of an anchor page: none when the page has no selected tab.
    static QList<Tab> tabsOf(const QString &html);

public slots:
    void initRtmpTypeGui(QString html);
    // The category typed by hand: it becomes the choice, no item is marked.
    void textChange(QString text);

protected:
    QStackedWidget *categoryStack; // one page of items per tab

private:
    void chooseItem(QPushButton *button, const QString &item);
    void chooseTab(QPushButton *button, int index);
    QString rtmpType() const;
    void setRtmpType(const QString &type);

    LYCategoryButtons tabButtons;
    LYCategoryButtons itemButtons;
};

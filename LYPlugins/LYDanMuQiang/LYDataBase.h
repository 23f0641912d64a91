#pragma once

#include "LYDanMuQiangGlobal.h"

#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// The gift ledger of one live show: <app-data>/Deveruv/DeveruvGift.db, one
// row per received gift in table Gifts_Census, and the show's figures read
// back from it. Every object runs its statements on Qt's default database
// connection, which only initDataBase opens; call everything on the thread
// that called initDataBase (the GUI thread).
//
// Gift rows that come within one frame (16 ms, or 500 rows) are committed
// together: the connection itself sees them at once, another reader of the
// file at the frame's end. The frame ends when the event loop runs again,
// or, on a thread kept from it, with the first row after the 16 ms; a row
// that fails ends it too. A close, a delete, a new initDataBase, any
// object's destruction, the application's quit and commitGifts() commit them
// sooner.
class LYDANMUQIANG_EXPORT LYDataBase : public QObject
{
    Q_OBJECT
public:
    explicit LYDataBase(QObject *parent = nullptr);
    ~LYDataBase() override;

    // Starts an empty ledger: the old file goes (or, when it cannot, its
    // rows), a file that is no database is put aside as DeveruvGift.db.bad.
    bool initDataBase();
    bool isTableExist();
    bool openDataBase();
    bool closeDataBase();
    bool deleteDataBase();
    bool clearDataBase();
    // Deletes the rows a plain condition selects: comparisons
    // "<column> <op> <value>" joined by "and", values quoted text or
    // numbers. Any other condition, the empty one included, deletes nothing.
    bool delValues(QString &condition);
    bool insertDataBase(QString dateTime, QString userName, QString giftName, QString giftCount,
                        QString giftPrice, QString platform);

    QString getAmount();
    QString getTotalPrice();
    QString getPeopleNum();
    QString getPlatform();
    QStringList getGiftRange();
    QStringList getUserRange();
    QStringList getSomeOneUser(QString userName);
    QString getLivingData();

    // The ledger the walls record into: one per process, made on first use.
    Q_DECL_HIDDEN static LYDataBase &wallLedger();
    // <app-data>/Deveruv/DeveruvGift.db.
    Q_DECL_HIDDEN static QString filePath();
    // Commits the gift rows waiting for their frame's end; false when they
    // could not be written.
    Q_DECL_HIDDEN static bool commitGifts();

private:
    Q_DECL_HIDDEN bool openLedger(const QString &path, bool *notADatabase);
    Q_DECL_HIDDEN void releaseConnection();

    QSqlDatabase m_db;
};

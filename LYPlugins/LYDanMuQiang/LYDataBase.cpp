#include "LYDataBase.h"

#include "LYLedgerCondition.h"
#include "LYResolveJson.h"
#include "LYWallTimings.h"
#include "SessionLogFile.h"
#include "platform/LYAppDataFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QTimer>
#include <QVariant>

#include <cmath>
#include <memory>

namespace {

const QLatin1String kCreateTable(
    "CREATE TABLE Gifts_Census (id INTEGER PRIMARY KEY AUTOINCREMENT,date_time VARCHAR(64),"
    "user_name VARCHAR(64),gift_name VARCHAR(64),gift_count VARCHAR(64),gift_price VARCHAR(64),"
    "platform VARCHAR(64))");

const QLatin1String kInsert("insert into Gifts_Census (date_time, user_name, gift_name, gift_count, gift_price, "
                            "platform) values (?, ?, ?, ?, ?, ?)");

// A commit per gift row writes the journal once per row; the rows of one
// frame (what the wall adds together) share a transaction instead. The
// frame ends when the event loop runs again; a thread kept from it ends the
// frame with the first row that comes after the frame's time, and a flood
// commits every 500 rows.
const int MaxFrameRows = 500;

// The gift rows' state on the default connection, which all objects share.
struct GiftRows
{
    QSqlQuery *insert = nullptr; // prepared once per connection
    bool open = false;           // a transaction holds rows not yet committed
    int rows = 0;
    int frameMs = 0;
    QElapsedTimer age; // since the frame's transaction began
};
GiftRows s_gifts;
QPointer<QTimer> s_frameEnd;

QSqlDatabase defaultConnection()
{
    return QSqlDatabase::database(QLatin1String(QSqlDatabase::defaultConnection), false);
}

void forgetInsert()
{
    delete s_gifts.insert;
    s_gifts.insert = nullptr;
}

QSqlQuery *preparedInsert()
{
    if (!s_gifts.insert) {
        auto query = std::make_unique<QSqlQuery>(QSqlDatabase::database());
        if (!query->prepare(kInsert)) {
            LY_TRACE(query->lastError().text());
            return nullptr;
        }
        s_gifts.insert = query.release();
    }
    return s_gifts.insert;
}

// Ends a frame's transaction: its timer, and the application's quit. None
// without an application, or off its thread: rows are then committed one
// by one.
QTimer *frameEnd()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        return nullptr;
    if (!s_frameEnd) {
        s_frameEnd = new QTimer(app);
        s_frameEnd->setSingleShot(true);
        QObject::connect(s_frameEnd, &QTimer::timeout, [] { LYDataBase::commitGifts(); });
        QObject::connect(app, &QCoreApplication::aboutToQuit, s_frameEnd, [] { LYDataBase::commitGifts(); });
    }
    return s_frameEnd;
}

// Opens the transaction of a frame's rows; false when the row is to be
// committed on its own.
bool openFrame()
{
    if (s_gifts.open)
        return true;
    QTimer *timer = frameEnd();
    if (!timer)
        return false;
    QSqlDatabase db = defaultConnection();
    if (!db.isOpen() || !db.transaction())
        return false;
    s_gifts.open = true;
    s_gifts.rows = 0;
    s_gifts.frameMs = LYWallTimings::current().ledgerFrameMs;
    s_gifts.age.start();
    timer->start(s_gifts.frameMs);
    return true;
}

// A failed row ends its frame, so that the rows after it start one of their
// own. The rows before it are committed now, unless SQLite has rolled the
// frame back already (a full disk, an I/O error): then they are lost, and
// the log says how many. A frame whose first row failed holds nothing and
// keeps no snapshot of the file.
void endFailedFrame(const QSqlError &cause)
{
    const int rows = s_gifts.rows;
    s_gifts.open = false;
    s_gifts.rows = 0;
    if (s_frameEnd)
        s_frameEnd->stop();
    QSqlDatabase db = defaultConnection();
    if (rows > 0 && db.commit())
        return;
    if (rows > 0)
        LY_TRACE(QStringLiteral("%1 gift rows of the frame before a failed one lost: %2").arg(rows).arg(cause.text()));
    db.rollback();
}

// A failed query's answer for the texts that callers tell apart from "empty".
QString failureText()
{
    return QString(QChar(0xFFFF));
}

// The object whose handle names the default connection; another object's
// destructor must not take it away.
LYDataBase *s_owner = nullptr;

// SQLite's result code for a file that is not a database.
const QLatin1String kNotADatabase("26");

void removeSideFiles(const QString &path)
{
    for (const char *suffix : {"-journal", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(suffix));
}

// The first value of the last row of a query on the default connection;
// the empty text when there is none (a sum over no rows is NULL).
QString lastValue(const QString &sql, bool *ok)
{
    QSqlQuery query(QSqlDatabase::database());
    *ok = query.exec(sql);
    if (!*ok) {
        LY_TRACE(query.lastError().text());
        return QString();
    }
    QString value;
    while (query.next())
        value = query.value(0).toString();
    return value;
}

QString money(double value)
{
    return QString::number(value + 0.0001, 'f', 3);
}

} // namespace

LYDataBase::LYDataBase(QObject *parent) : QObject(parent) {}

LYDataBase::~LYDataBase()
{
    commitGifts();
    if (s_owner == this)
        releaseConnection();
}

LYDataBase &LYDataBase::wallLedger()
{
    static LYDataBase *ledger = new LYDataBase(nullptr);
    return *ledger;
}

QString LYDataBase::filePath()
{
    return Rara::LYAppDataFolder::file(QStringLiteral("Deveruv/DeveruvGift.db"));
}

bool LYDataBase::commitGifts()
{
    if (!s_gifts.open)
        return true;
    s_gifts.open = false;
    const int rows = s_gifts.rows;
    s_gifts.rows = 0;
    if (s_frameEnd && s_frameEnd->thread() == QThread::currentThread())
        s_frameEnd->stop();
    QSqlDatabase db = defaultConnection();
    if (db.commit())
        return true;
    LY_TRACE(QStringLiteral("%1 gift rows not committed: %2").arg(rows).arg(db.lastError().text()));
    db.rollback();
    return false;
}

void LYDataBase::releaseConnection()
{
    // Closing would roll the frame's rows back.
    commitGifts();
    forgetInsert();
    if (s_owner && s_owner != this)
        s_owner->m_db = QSqlDatabase();
    if (QSqlDatabase::contains(QLatin1String(QSqlDatabase::defaultConnection))) {
        QSqlDatabase::database(QLatin1String(QSqlDatabase::defaultConnection), false).close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QLatin1String(QSqlDatabase::defaultConnection));
    }
    m_db = QSqlDatabase();
    s_owner = nullptr;
}

bool LYDataBase::openLedger(const QString &path, bool *notADatabase)
{
    *notADatabase = false;
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
    s_owner = this;
    m_db.setDatabaseName(path);
    // Another process holding the file is waited for, but not for long.
    m_db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=2000"));
    if (!m_db.open()) {
        LY_TRACE(QStringLiteral("Database open Error! %1").arg(m_db.lastError().text()));
        return false;
    }
    // The first statement reads the file: this is where a file that is no
    // database shows. The write-ahead journal with normal synchronisation
    // keeps a burst of commits cheap, and a crash still loses no
    // committed gift.
    QSqlQuery pragma(m_db);
    if (!pragma.exec(QStringLiteral("PRAGMA journal_mode=WAL"))) {
        *notADatabase = pragma.lastError().nativeErrorCode() == kNotADatabase;
        LY_TRACE(pragma.lastError().text());
        return false;
    }
    if (!pragma.exec(QStringLiteral("PRAGMA synchronous=NORMAL"))) {
        LY_TRACE(pragma.lastError().text());
        return false;
    }
    return true;
}

bool LYDataBase::initDataBase()
{
    releaseConnection();
    const QString path = filePath();
    Rara::LYAppDataFolder::makeFolder(QFileInfo(path).path());
    if (QFile::remove(path))
        LY_TRACE(QStringLiteral("Old Database remove success!"));
    else
        LY_TRACE(QStringLiteral("Old Database remove failed!"));
    removeSideFiles(path);

    bool notADatabase = false;
    if (!openLedger(path, &notADatabase)) {
        releaseConnection();
        if (!notADatabase)
            return false;
        // Put the stranger aside, where a person can still look at it.
        const QString aside = path + QLatin1String(".bad");
        QFile::remove(aside);
        if (!QFile::rename(path, aside)) {
            LY_TRACE(QStringLiteral("Database file is no database and cannot be moved aside"));
            return false;
        }
        LY_TRACE(QStringLiteral("Database file was no database; moved aside"));
        removeSideFiles(path);
        if (!openLedger(path, &notADatabase)) {
            releaseConnection();
            return false;
        }
    }

    if (isTableExist()) {
        // The old file stayed: a new show must not start with its gifts.
        QSqlQuery clear(m_db);
        if (!clear.exec(QStringLiteral("delete from Gifts_Census"))) {
            LY_TRACE(clear.lastError().text());
            return false;
        }
        return true;
    }
    QSqlQuery create(m_db);
    if (!create.prepare(kCreateTable) || !create.exec()) {
        LY_TRACE(create.lastError().text());
        return false;
    }
    LY_TRACE(QStringLiteral("Table create success!"));
    return true;
}

bool LYDataBase::isTableExist()
{
    QSqlQuery query(QSqlDatabase::database());
    if (!query.exec(QStringLiteral("select count(*) from sqlite_master where type='table' and name='%1';")
                        .arg(QStringLiteral("Gifts_Census")))
        || !query.next())
        return false;
    return query.value(0).toInt() != 0;
}

bool LYDataBase::openDataBase()
{
    if (m_db.open()) {
        LY_TRACE(QStringLiteral("Database open Ok!"));
        return true;
    }
    LY_TRACE(QStringLiteral("Database open Error!"));
    return false;
}

bool LYDataBase::closeDataBase()
{
    commitGifts();
    if (!m_db.isValid() && s_owner != this) {
        LY_TRACE(QStringLiteral("Database close success!"));
        return true;
    }
    forgetInsert();
    m_db.close();
    const bool stillOpen = m_db.isOpen();
    if (s_owner == this)
        releaseConnection();
    if (stillOpen) {
        LY_TRACE(QStringLiteral("Database close failed!"));
        return false;
    }
    LY_TRACE(QStringLiteral("Database close success!"));
    return true;
}

bool LYDataBase::deleteDataBase()
{
    commitGifts();
    forgetInsert();
    m_db.close();
    if (m_db.isOpen()) {
        LY_TRACE(QStringLiteral("Database close failed!"));
        return false;
    }
    if (s_owner == this)
        releaseConnection();
    const QString path = filePath();
    const bool removed = QFile::remove(path);
    removeSideFiles(path);
    LY_TRACE(removed ? QStringLiteral("Database remove success!") : QStringLiteral("Database remove failed!"));
    return removed;
}

bool LYDataBase::clearDataBase()
{
    // Everything but a gift row takes effect at once, as it always did.
    commitGifts();
    QSqlQuery query(QSqlDatabase::database());
    if (!query.prepare(QStringLiteral("delete from Gifts_Census")) || !query.exec()) {
        LY_TRACE(query.lastError().text());
        return false;
    }
    LY_TRACE(QStringLiteral("table clear success!"));
    return true;
}

bool LYDataBase::delValues(QString &condition)
{
    QString where;
    QVariantList values;
    if (!LYLedgerCondition::parse(condition, &where, &values)) {
        // The text may carry anything; its length is enough to find the caller.
        LY_TRACE(QStringLiteral("delValues refused a condition of length %1").arg(condition.size()));
        return false;
    }
    commitGifts();
    QSqlQuery query(QSqlDatabase::database());
    if (!query.prepare(QLatin1String("delete from Gifts_Census where ") + where)) {
        LY_TRACE(query.lastError().text());
        return false;
    }
    for (const QVariant &v : values)
        query.addBindValue(v);
    if (!query.exec()) {
        LY_TRACE(query.lastError().text());
        return false;
    }
    return true;
}

bool LYDataBase::insertDataBase(QString dateTime, QString userName, QString giftName, QString giftCount,
                                QString giftPrice, QString platform)
{
    // A price that is no finite number counts as nothing: SQLite would sum
    // "1e999" to infinity.
    bool ok = false;
    const double price = giftPrice.toDouble(&ok);
    if (!ok || !std::isfinite(price))
        giftPrice = QStringLiteral("0");
    QSqlQuery *insert = preparedInsert();
    if (!insert)
        return false;
    if (s_gifts.open && s_gifts.age.hasExpired(s_gifts.frameMs))
        commitGifts();
    const bool framed = openFrame();
    int i = 0;
    for (const QString *v : {&dateTime, &userName, &giftName, &giftCount, &giftPrice, &platform})
        insert->bindValue(i++, *v);
    if (!insert->exec()) {
        const QSqlError error = insert->lastError();
        LY_TRACE(error.text());
        // Prepared anew for the next row: the connection may have changed.
        forgetInsert();
        if (framed)
            endFailedFrame(error);
        return false;
    }
    if (framed && ++s_gifts.rows >= MaxFrameRows)
        commitGifts();
    return true;
}

QString LYDataBase::getAmount()
{
    bool ok = false;
    return lastValue(QStringLiteral("select sum(gift_count) from Gifts_Census;"), &ok);
}

QString LYDataBase::getTotalPrice()
{
    bool ok = false;
    const QString total = lastValue(QStringLiteral("select sum(gift_price) from Gifts_Census;"), &ok);
    if (!ok)
        return failureText();
    if (total.isEmpty())
        return total;
    return money(total.toDouble());
}

QString LYDataBase::getPeopleNum()
{
    QSqlQuery query(QSqlDatabase::database());
    // Counted as the distinct rows themselves, the empty name and a missing
    // one each counting once.
    if (!query.exec(QStringLiteral("select count(*) from (select distinct user_name from Gifts_Census)"))
        || !query.next()) {
        LY_TRACE(query.lastError().text());
        return QStringLiteral("0");
    }
    const qlonglong people = query.value(0).toLongLong();
    LY_TRACE(QStringLiteral("rowNum is : %1").arg(people - 1));
    return QString::number(people);
}

QString LYDataBase::getPlatform()
{
    QSqlQuery query(QSqlDatabase::database());
    // The last row in table order is the newest one.
    if (!query.exec(QStringLiteral("select platform from Gifts_Census order by id desc limit 1;"))) {
        LY_TRACE(query.lastError().text());
        return failureText();
    }
    return query.next() ? query.value(0).toString() : QString();
}

QStringList LYDataBase::getGiftRange()
{
    QStringList list;
    QSqlQuery query(QSqlDatabase::database());
    if (!query.exec(QStringLiteral("select gift_name, sum(gift_count) as totalcount from Gifts_Census group by "
                                   "gift_name order by totalcount desc limit 20;"))) {
        LY_TRACE(query.lastError().text());
        return list;
    }
    const LYResolveJson *json = LYResolveJson::instance();
    while (query.next()) {
        QString entry;
        json->setString(entry, QStringLiteral("giftName"), query.value(0).toString());
        json->setString(entry, QStringLiteral("amount"), query.value(1).toString());
        list.append(entry);
    }
    LY_TRACE(list.join(QLatin1Char(',')));
    return list;
}

QStringList LYDataBase::getSomeOneUser(QString userName)
{
    LY_TRACE(QStringLiteral("*********************"));
    LY_TRACE(userName);
    QStringList list;
    QSqlQuery query(QSqlDatabase::database());
    // Ordered by one row's price text per gift, as text: "9" before "10".
    if (!query.prepare(QStringLiteral("select sum(gift_count) as totalcount, gift_name from Gifts_Census where "
                                      "user_name = ? group by gift_name order by gift_price desc"))) {
        LY_TRACE(query.lastError().text());
        return list;
    }
    query.addBindValue(userName);
    if (!query.exec()) {
        LY_TRACE(query.lastError().text());
        return list;
    }
    const LYResolveJson *json = LYResolveJson::instance();
    while (query.next()) {
        QString entry;
        json->setString(entry, QStringLiteral("giftName"), query.value(1).toString());
        json->setString(entry, QStringLiteral("amount"), query.value(0).toString());
        list.append(entry);
    }
    LY_TRACE(list.join(QLatin1Char(',')));
    return list;
}

QStringList LYDataBase::getUserRange()
{
    QStringList list;
    QSqlQuery query(QSqlDatabase::database());
    if (!query.exec(QStringLiteral("select user_name, sum(gift_count) as totalcount,sum(gift_price) as totalprice "
                                   "from Gifts_Census group by user_name order by totalprice desc limit 30;"))) {
        LY_TRACE(query.lastError().text());
        return list;
    }
    const LYResolveJson *json = LYResolveJson::instance();
    while (query.next()) {
        const QString name = query.value(0).toString();
        QString entry;
        json->setString(entry, QStringLiteral("nickName"), name);
        json->setString(entry, QStringLiteral("amount"), query.value(1).toString());
        json->setString(entry, QStringLiteral("totalPrice"), money(query.value(2).toDouble()));
        json->setArray(entry, QStringLiteral("giftList"), getSomeOneUser(name));
        list.append(entry);
    }
    return list;
}

QString LYDataBase::getLivingData()
{
    const QString platform = getPlatform();
    const QString people = getPeopleNum();
    const QString amount = getAmount();
    const LYResolveJson *json = LYResolveJson::instance();
    QString total;
    json->setString(total, QStringLiteral("peopleNum"), people);
    json->setString(total, QStringLiteral("amount"), amount);
    if (amount.toLongLong() <= 0)
        return QString();
    json->setString(total, QStringLiteral("totalPrice"), getTotalPrice());
    json->setString(total, QStringLiteral("platform"), platform);
    QString summary;
    json->setObject(summary, QStringLiteral("total"), total);
    json->setArray(summary, QStringLiteral("echart"), getGiftRange());
    json->setArray(summary, QStringLiteral("top"), getUserRange());
    return summary;
}

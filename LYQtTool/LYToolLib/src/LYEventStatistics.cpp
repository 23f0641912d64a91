/*
 * Keeps one JSON record of device, session and user fields and posts a signed copy of it, or a web
 * page's own body completed from it, for each reported event. Construction fills the record and
 * starts a detached public address look-up; the update methods then overwrite the environment and
 * user fields. Sending stamps the time and signature, takes a copy under the lock, renames the
 * product in that copy and queues it for the stored endpoint, so the endpoint has to be set before
 * the first send. Without a signing key nothing is sent. A separate worker thread serves a
 * websocket, which the posts do not use.
 */
#include "LYEventStatistics.h"

#include "LYCurlSimple.h"
#include "LYResolveJson.h"
#include "LYServiceConfig.h"
#include "LYSessionLog.h"
#include "LYSystem.h"
#include "WebSocketTask.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDateTime>
#include <QDebug>
#include <QMutex>
#include <QMutexLocker>
#include <QSettings>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <iterator>
#include <thread>

namespace {

constexpr int kPingIntervalMs = 30000;



const LYResolveJson &json()
{
    return *LYResolveJson::instance();
}

// Records carry the hardware address and user ids: the log gets a length and
// a short digest that tells two bodies apart.
QString fingerprint(const QString &body)
{
    // Twelve hex digits are 48 bits, enough to tell log entries apart: the body "abc" gives "3
    // characters, sha256 ba7816bf8f01...".
    const QByteArray digest = QCryptographicHash::hash(body.toUtf8(), QCryptographicHash::Sha256).toHex().left(12);
    return QStringLiteral("%1 characters, sha256 %2...").arg(body.size()).arg(QString::fromLatin1(digest));
}

// Query and user info may carry tokens.
QString printableAddress(const QString &url)
{
    return QUrl(url).toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

// "VADO" is reported as "APPSH" by both routes; the web route also reports
// "PLN" as "PLNH".
void renameProduct(QString &body, bool web)
{
    // At most one rename applies per call: "PLN" turns into "PLNH" with web set and stays "PLN"
    // otherwise, and every other product passes through unchanged.
    const QString product = json().getString(body, QStringLiteral("product"));
    if (product == QLatin1String("VADO"))
        json().setString(body, QStringLiteral("product"), QStringLiteral("APPSH"));
    else if (web && product == QLatin1String("PLN"))
        json().setString(body, QStringLiteral("product"), QStringLiteral("PLNH"));
}

// Text that is not a whole decimal number in int range counts as 0: "42" gives 42, while "", "12a"
// and "3000000000" give 0.
int toNumber(const QString &text)
{
    bool ok = false;
    const int n = text.toInt(&ok, 10);
    return ok ? n : 0;
}

} // namespace

// Held through a shared_ptr so that the detached look-up thread can keep the lock and the record
// alive for its write even while the reporter is being destroyed.
struct LYEventStatistics::Shared
{
    QMutex lock; // the record is written by the owner's and the look-up thread
    QString record;
};

LYEventStatistics::LYEventStatistics(QObject *parent)
    : QObject(parent)
    , m_shared(std::make_shared<Shared>())
    , workerThread(nullptr)
    , wsTask(nullptr)
    , pingTimer(new QTimer)
{
    // Needs m_shared, which the initialiser list has already created; the look-up thread it may
    // start can write to the record before this constructor returns.
    initJson();

    workerThread = new QThread(this);
    wsTask = new WebSocketTask;
    // The task is created without a parent because Qt refuses to move an object that has one; the
    // destructor therefore deletes it by hand.
    wsTask->moveToThread(workerThread);
    // QObject:: is spelled out because this class's own connect(QString) hides the inherited
    // function. As the task now lives in the worker thread, doWork runs there and not on the
    // constructing thread.
    QObject::connect(workerThread, &QThread::started, wsTask, &WebSocketTask::doWork);
    // The websocket client belongs to the worker's thread: delete it there.
    QObject::connect(workerThread, &QThread::finished, wsTask, &WebSocketTask::closeSocket, Qt::DirectConnection);
    QObject::connect(wsTask, &WebSocketTask::recvBackSignals, this, &LYEventStatistics::recvBackSlots);

    // A keep-alive clock for the websocket; the peer asks for none, so
    // nothing starts it.
    pingTimer->setInterval(kPingIntervalMs);
}

LYEventStatistics::~LYEventStatistics()
{
    if (pingTimer->isActive())
        pingTimer->stop();
    delete pingTimer;
    // The loop notices the cleared flag within one wait; the thread's event
    // loop then ends (an exit asked before it began counts too).
    wsTask->stop();
    workerThread->quit();
    // Waits without a time limit: the task may be deleted only once no code of the worker thread
    // can still be using it.
    workerThread->wait();
    delete workerThread;
    delete wsTask;
}

void LYEventStatistics::connect(QString wsUrl)
{
    // The address goes in before the start, because the thread's started signal is what runs
    // doWork. QThread::start does nothing while the thread is already running.
    wsTask->connectWebSocket(wsUrl);
    workerThread->start(QThread::InheritPriority);
}

void LYEventStatistics::disconnect()
{
    if (pingTimer->isActive())
        pingTimer->stop();
    // Stops the task only; the worker thread itself is ended by the destructor.
    wsTask->stop();
}

void LYEventStatistics::recvBackSlots()
{
}

void LYEventStatistics::initJson()
{
    Rara::LYSystem system;
    const QString mac = system.getLocalmachineMac();
    // Seconds since 1970-01-01 08:00 local time, which equals Unix time on a machine set to UTC+8
    // and is shifted by the zone difference elsewhere.
    const qint64 seconds =
        QDateTime(QDate(1970, 1, 1), QTime(8, 0, 0), Qt::LocalTime).secsTo(QDateTime::currentDateTime());
    // The colons go only from this joined id: "AA:BB:CC:DD:EE:FF" and 1700000000 give
    // "AABBCCDDEEFF1700000000", while client_mac keeps them. The id serves as both signature and
    // trace_id and stays the same for the life of the object.
    const QString id = QString(mac + QString::number(seconds)).remove(QLatin1Char(':'));

    {
        QMutexLocker locker(&m_shared->lock);
        QString &r = m_shared->record;
        json().setString(r, QStringLiteral("signature"), id);
        json().setString(r, QStringLiteral("env"), QStringLiteral("production"));
        json().setString(r, QStringLiteral("log_type"), QStringLiteral("EventLog"));
        json().setString(r, QStringLiteral("trace_id"), id);
        json().setString(r, QStringLiteral("from_ip"), QString());
    }
    // Comes after from_ip was set to empty, so a quick answer cannot be overwritten by that
    // initial value. The lock is released first and taken again below, which leaves the slower
    // platform query outside it.
    getIp();
    const QString platform = system.getWindowsPlatform();
    QMutexLocker locker(&m_shared->lock);
    QString &r = m_shared->record;
    json().setString(r, QStringLiteral("desc"), QString());
    json().setString(r, QStringLiteral("client_mac"), mac);
    json().setString(r, QStringLiteral("platform"), platform);
    json().setString(r, QStringLiteral("device"), QStringLiteral("pc"));
    json().setInt(r, QStringLiteral("user_id"), 0);
    // The hardware address stands in as the user name until updateUserInfo supplies a real one.
    json().setString(r, QStringLiteral("user_name"), mac);
    json().setInt(r, QStringLiteral("channel_id"), 0);
    json().setString(r, QStringLiteral("channel_name"), QString());
    json().setInt(r, QStringLiteral("member_id"), 0);
    json().setString(r, QStringLiteral("member_name"), QString());
}

void LYEventStatistics::getIp()
{
    const QUrl url = Rara::LYServiceConfig::url(QStringLiteral("ipecho.api"), -1, QStringLiteral("/ip"));
    if (!url.isValid()) {
        LY_TRACE(QStringLiteral("services.ini [Addresses] ipecho.api is not set; from_ip stays empty"));
        return;
    }
    // Detached: the reporter does not wait for the answer, and a look-up that
    // ends after the reporter is gone writes nothing.
    std::weak_ptr<Shared> target = m_shared;
    std::thread([target, url] {
        LYCurlSimple client;
        // The request runs without the lock, so a slow answer holds up no sender. A failed
        // transfer yields an empty text.
        const QString answer = client.GetSimple(url.toString(), std::string(), nullptr);
        const QString ip = json().getString(answer, QStringLiteral("origin"));
        LY_TRACE(ip.isEmpty() ? QStringLiteral("public address look-up gave no address")
                              : QStringLiteral("public address look-up done"));
        // A successful lock() keeps the record alive during the write. The locker is declared
        // after the shared pointer and so is destroyed first, which means the mutex is released
        // before the data can go.
        if (std::shared_ptr<Shared> shared = target.lock()) {
            QMutexLocker locker(&shared->lock);
            json().setString(shared->record, QStringLiteral("from_ip"), ip);
        }
    }).detach();
}

// Gives an empty text until the look-up has answered, and also when it failed or no look-up
// address is configured.
QString LYEventStatistics::returnIP()
{
    QMutexLocker locker(&m_shared->lock);
    return json().getString(m_shared->record, QStringLiteral("from_ip"));
}

// Only stores the address and opens no connection; each later post uses the value current at that
// moment.
void LYEventStatistics::connectHttp(QString url)
{
    endpointUrl = url;
}

void LYEventStatistics::updateEnv(QString env, QString version, QString product)
{
    QMutexLocker locker(&m_shared->lock);
    QString &r = m_shared->record;
    json().setString(r, QStringLiteral("env"), env);
    json().setString(r, QStringLiteral("version"), version);
    json().setString(r, QStringLiteral("product"), product);
}

void LYEventStatistics::updateUserInfo(QString info)
{
    // The source mixes forms: account_id is read as a number from the nested "anchor" object,
    // whereas channel_id and member_id arrive as text and go through toNumber. All parsing is done
    // before the lock is taken, to keep it short.
    const int userId = json().getInt(json().getObject(info, QStringLiteral("anchor")), QStringLiteral("account_id")).toInt();
    const QString userName = json().getString(json().getObject(info, QStringLiteral("account")), QStringLiteral("account_name"));
    const int channelId = toNumber(json().getString(info, QStringLiteral("channel_id")));
    const QString channelName = json().getString(info, QStringLiteral("channel_name"));
    const int memberId = toNumber(json().getString(info, QStringLiteral("member_id")));
    const QString memberName = json().getString(info, QStringLiteral("member_name"));

    QMutexLocker locker(&m_shared->lock);
    QString &r = m_shared->record;
    json().setInt(r, QStringLiteral("user_id"), userId);
    json().setString(r, QStringLiteral("user_name"), userName);
    json().setInt(r, QStringLiteral("channel_id"), channelId);
    json().setString(r, QStringLiteral("channel_name"), channelName);
    json().setInt(r, QStringLiteral("member_id"), memberId);
    json().setString(r, QStringLiteral("member_name"), memberName);
}

QString LYEventStatistics::signKey()
{
    // The file is consulted on each send, so a key added while the program runs takes effect with
    // the next event. Its absence is logged once per object, not once per event.
    QSettings settings(Rara::LYServiceConfig::filePath(), QSettings::IniFormat);
    const QString key = settings.value(QStringLiteral("Statistics/signKey")).toString().trimmed();
    if (key.isEmpty() && !m_keyMissingLogged) {
        m_keyMissingLogged = true;
        LY_TRACE(QStringLiteral("services.ini [Statistics] signKey is not set; statistics are not sent"));
    }
    return key;
}

// Caller holds the lock.
void LYEventStatistics::updateTime(const QString &key)
{
    // All time fields derive from this single reading, so they cannot disagree, for example around
    // midnight.
    const QDateTime now = QDateTime::currentDateTime();
    QString &r = m_shared->record;
    const QString stamp = QString::number(now.toMSecsSinceEpoch());
    // Local wall-clock time although it ends in "Z": the endpoint reads it so.
    QString timeText = now.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
    timeText.replace(QLatin1Char(' '), QLatin1Char('T'));
    timeText += QLatin1Char('Z');
    json().setString(r, QStringLiteral("created_timestamp"), stamp);
    json().setString(r, QStringLiteral("created_day"), now.date().toString(QStringLiteral("yyyy-MM-dd")));
    json().setString(r, QStringLiteral("created_timestring"), timeText);
    // The digest covers signature, millisecond stamp and key, joined without separators: "AB17",
    // 1700000000000 and "k" are hashed as "AB171700000000000k". It has to follow the new stamp,
    // and the key itself is never written to the record.
    const QByteArray signed_ = json().getString(r, QStringLiteral("signature")).toLatin1() + stamp.toLatin1()
                               + key.toUtf8();
    json().setString(r, QStringLiteral("encrypt"),
                     QString::fromLatin1(QCryptographicHash::hash(signed_, QCryptographicHash::Md5).toHex()));
}

void LYEventStatistics::sendEventStatistics(QString event_type, QString event_data, QString desc)
{
    const QString key = signKey();
    if (key.isEmpty())
        return;
    QString body;
    {
        // One hold of the lock spans filling, copying and clearing, so the look-up thread cannot
        // change the record halfway. The event fields are then reset so that they do not linger in
        // the shared record.
        QMutexLocker locker(&m_shared->lock);
        QString &r = m_shared->record;
        json().setString(r, QStringLiteral("event_type"), event_type);
        json().setObject(r, QStringLiteral("event_data"), event_data);
        json().setString(r, QStringLiteral("desc"), desc);
        updateTime(key);
        body = r;
        json().deleteForObject(r, QStringLiteral("event_type"));
        json().setObject(r, QStringLiteral("event_data"), QStringLiteral("{}"));
        json().setString(r, QStringLiteral("desc"), QString());
    }
    // Works on the copy, so the shared record keeps the product name that updateEnv gave it.
    renameProduct(body, false);
    post(body);
}

void LYEventStatistics::sendEventStatisticsForWeb(QString body)
{
    const QString key = signKey();
    if (key.isEmpty())
        return;
    QString r;
    {
        QMutexLocker locker(&m_shared->lock);
        // Renews stamp and digest in the shared record, then copies it, so the fields merged below
        // belong together and can be read without the lock.
        updateTime(key);
        r = m_shared->record;
    }
    static const char *const numbers[] = {"user_id", "channel_id", "member_id"};
    // These fields replace whatever the page put in its body. The product, event_type, event_data
    // and desc are not listed, so the page's own values for them are kept.
    static const char *const fields[] = {
        "user_id",  "user_name", "channel_id", "channel_name", "member_id",  "member_name",       "env",
        "version",  "signature", "log_type",   "trace_id",     "from_ip",    "client_mac",        "platform",
        "device",   "created_timestamp", "created_day", "created_timestring", "encrypt",
    };
    for (const char *field : fields) {
        const QString name = QLatin1String(field);
        if (std::find(std::begin(numbers), std::end(numbers), field) != std::end(numbers))
            json().setInt(body, name, json().getInt(r, name).toInt());
        else
            json().setString(body, name, json().getString(r, name));
    }
    renameProduct(body, true);
    post(body);
}

void LYEventStatistics::post(const QString &body)
{
    LY_SLOG << "http ip:" << printableAddress(endpointUrl);
    LY_SLOG << "http data:" << fingerprint(body);

    HttpMsg msg;
    msg.url = endpointUrl;
    msg.data = body;
    msg.method = HttpMsg::Post;
    // Captures nothing, so it does not depend on this object when the result arrives. A success
    // logs only the answer's length, a failure its text.
    msg.onResult = [](bool ok, QString text) {
        if (ok)
            LY_TRACE(QStringLiteral("statistics posted, answer of %1 characters").arg(text.size()));
        else
            LY_TRACE(QStringLiteral("statistics not posted: ") + text);
    };
    requests.addMessage(msg);
}

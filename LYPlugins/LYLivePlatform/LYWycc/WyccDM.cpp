/*
 * Runs a CC chat inside a web page and turns what the page posts into host records. startChat
 * opens a session and queues a job that fetches the identifier and the room numbers; the job
 * queues startPage back onto this object's thread, and that configures and starts the page. Posts
 * then come through resolveDanMu into the host queue, whose callback feeds the record writer,
 * which asks giftEntry for gifts. The session number ties these steps together: each checks it, so
 * work left over from an ended session is dropped.
 */
#include "WyccDM.h"

#include "LYCallJS.h"
#include "LYPlatformAddress.h"
#include "LYSessionLog.h"
#include "LYWebRequest.h"
#include "WyccRoomPage.h"
#include "WyccWebAddress.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>

#include <mutex>

// The page is compiled into a static library: its resources are registered
// by name, outside any namespace, once.
static void registerPageResources()
{
    static std::once_flag once;
    std::call_once(once, [] { Q_INIT_RESOURCE(LYWyccPage); });
}

namespace Rara {

namespace {

const char kPageUrl[] = "qrc:/LYWycc/index.html";

// One blocking GET of an http(s) address on the job thread; empty on failure.
QString fetch(const QString &url, const char *what)
{
    return LYWebRequest::publicPage(url, what);
}

} // namespace

WyccDM::WyccDM()
    : WyccDM(QStringLiteral("cc"), QStringLiteral("wycc"), WyccWebAddress::webKey())
{
}

WyccDM::WyccDM(const QString &platformWord, const QString &recordWord, const QString &webKey)
    : LYDanMuReceiver(kHeartbeatMs, recordWord + QStringLiteral(".heartbeatMs"))
    , m_giftWord(platformWord)
    , m_recordWord(recordWord)
    , m_webKey(webKey)
    , m_writer(
          recordWord, hostQueueSink(),
          // In their place among the records: out once the lock is gone.
          [this](const QString &info) { hostQueue().record(info, LYHostQueue::kRoomFigures); },
          [this](const QString &saleId) { return giftEntry(saleId); })
    , m_gifts(platformWord, QString()) // no cache file for this list
{
    WyccWebAddress::registerAddresses();
    waitForFirstGifts(m_gifts);
}

WyccDM::~WyccDM()
{
    // The job uses this object and its m_webKey, so it has to be over before the members are
    // destroyed.
    stopAndJoin();
    delete m_callJS;
}

// Takes effect at the next start, when startPage puts the values into the page's settings; a chat
// already running keeps the old ones.
void WyccDM::setPageTimings(int startDelayMs, int keyDelayMs, int followDelayMs)
{
    m_startDelayMs = startDelayMs;
    m_keyDelayMs = keyDelayMs;
    m_followDelayMs = followDelayMs;
}

void WyccDM::setLoadWait(int ms)
{
    // Kept for a bridge that startChat has yet to make, and passed on at once to one that exists.
    // A value of 0 or less leaves an existing bridge's wait unchanged.
    m_loadWaitMs = ms;
    if (m_callJS && ms > 0)
        m_callJS->setLoadWaitMs(ms);
}

void WyccDM::startChat(const QString &room)
{
    const quint64 session = openSession(room);
    // Made at the first start and kept for later ones, so its signals are connected only once
    // however often the chat restarts.
    if (!m_callJS) {
        registerPageResources();
        m_callJS = new LYCallJS(QLatin1String(kPageUrl));
        if (m_loadWaitMs > 0)
            m_callJS->setLoadWaitMs(m_loadWaitMs);
        // Every post carries the session of the start it belongs to: a late
        // one of an earlier session (its close, say) is not the current one's.
        connect(m_callJS, &LYCallJS::sessionResult, this, [this](const QString &text, double session) {
            // The number went out to the page as a double, JavaScript's number type, and is
            // compared as one; 0 means that no session is open.
            const quint64 current = currentSession();
            if (current != 0 && session == double(current))
                resolveDanMu(text);
        });
        connect(m_callJS, &LYCallJS::callJSFailed, this, [this] {
            LY_SLOG << "the chat page did not load in time";
            if (isSessionOpen())
                reportStatus(LYDanMuStatusText::connectFailed());
        });
    }
    m_gifts.load();
    QPointer<WyccDM> self(this);
    post([this, self, session, room] {
        // The session may have ended while the job waited its turn; then neither request is made.
        // startPage checks again, as it can also end during the requests.
        if (!isCurrent(session))
            return;
        const QString login = WyccWebAddress::loginServiceUrl();
        if (login.isEmpty())
            LY_SLOG << QStringLiteral("services.ini %1 is empty").arg(WyccWebAddress::loginKey());
        // Without a service address the uuid stays empty, and startPage reports the failed
        // connection. The room page is fetched all the same, so the log shows its numbers.
        const QString uuid = login.isEmpty() ? QString() : WyccRoomPage::uuid(fetch(login, "login identifier"));
        const WyccRoomPage::Numbers n =
            WyccRoomPage::numbers(fetch(LYPlatformAddress::roomPageUrl(room, m_webKey), "room page"));
        LY_SLOG << QStringLiteral("room numbers: %1 %2 %3 %4")
                       .arg(n.roomId.left(40), n.gameType.left(40), n.subcId.left(40), n.anchorId.left(40));
        // The page and the status reports belong to this object's thread, so the results are
        // queued there. Qt drops the queued call if the object is destroyed first.
        QMetaObject::invokeMethod(this, [self, session, uuid, n] {
            if (self)
                self->startPage(session, uuid, n.roomId, n.gameType, n.subcId, n.anchorId);
        }, Qt::QueuedConnection);
    });
}

void WyccDM::startPage(quint64 session, const QString &uuid, const QString &roomId, const QString &gameType,
                       const QString &subcId, const QString &anchorId)
{
    if (!isCurrent(session))
        return;
    // A failed request or a value not found on its page arrives here as empty text. The page is
    // started with all five values or not at all.
    if (uuid.isEmpty() || roomId.isEmpty() || gameType.isEmpty() || subcId.isEmpty() || anchorId.isEmpty()) {
        LY_SLOG << "a page id or room number is missing";
        reportStatus(LYDanMuStatusText::connectFailed());
        return;
    }
    const QString endpoint = WyccWebAddress::chatEndpoint();
    if (endpoint.isEmpty()) {
        LY_SLOG << QStringLiteral("services.ini %1 is empty or not a ws(s) address").arg(WyccWebAddress::chatKey());
        reportStatus(LYDanMuStatusText::connectFailed());
        return;
    }
    QJsonObject config;
    config.insert(QStringLiteral("endpoint"), endpoint);
    config.insert(QStringLiteral("startDelayMs"), m_startDelayMs);
    config.insert(QStringLiteral("keyDelayMs"), m_keyDelayMs);
    config.insert(QStringLiteral("followDelayMs"), m_followDelayMs);
    config.insert(QStringLiteral("heartbeatMs"), keepAlivePeriod());
    config.insert(QStringLiteral("inFlight"), m_inFlight);
    config.insert(QStringLiteral("maxWaiting"), m_maxWaiting);
    QJsonObject values;
    values.insert(QStringLiteral("uuid"), uuid);
    values.insert(QStringLiteral("gameType"), gameType);
    values.insert(QStringLiteral("roomId"), roomId);
    values.insert(QStringLiteral("subcId"), subcId);
    values.insert(QStringLiteral("anchorId"), anchorId);
    // Starts and stops share this counter: a first start is call 1, its stop 2, the next start 3.
    // Were they counted apart, the page could not tell whether a start or a stop is the newer.
    m_call += 1;
    // Both calls go in one script, the settings first, so that the start finds them in place.
    m_callJS->runJS(LYCallJS::jsCall(QStringLiteral("setCCConfig"), QJsonArray{config})
                    + LYCallJS::jsCall(QStringLiteral("startDanMu"), QJsonArray{m_call, values, double(session)}));
    // Reported as soon as the script is handed over, without waiting for the page; a connection
    // that fails afterwards is reported by resolveDanMu.
    reportStatus(LYDanMuStatusText::loggedIn());
    reportStatus(LYDanMuStatusText::prepareServer());
    reportStatus(LYDanMuStatusText::connected());
}

void WyccDM::stopChat()
{
    reportStatus(LYDanMuStatusText::prepareLeave());
    // No start has made the page yet, so there is nothing to stop in it; the session is closed all
    // the same.
    if (!m_callJS) {
        LY_SLOG << "LYCallJS object is null ";
        closeSession();
        return;
    }
    m_writer.resetFigures();
    m_call += 1;
    m_callJS->runJS(LYCallJS::jsCall(QStringLiteral("stopDanMu"), QJsonArray{m_call}));
    reportStatus(LYDanMuStatusText::left());
    // From here on posts still on their way fail the session check, so the close that this stop
    // causes in the page is not reported as a failed connection.
    closeSession();
}

void WyccDM::resolveDanMu(QString str)
{
    // Nothing of a stopped chat goes out.
    const quint64 session = currentSession();
    if (session == 0)
        return;
    if (str == QLatin1String("onclose") || str == QLatin1String("onerror")) {
        LY_SLOG << QStringLiteral("chat connection lost (%1)").arg(str);
        // A websocket that fails gives an error event and then a close event. Remembering the
        // session makes the two one report, while a later session can report its own failure.
        if (m_failedSession != session) {
            m_failedSession = session;
            reportStatus(LYDanMuStatusText::connectFailed());
        }
        return;
    }
    // The session goes along with the text, so the queue knows which chat the record belongs to.
    hostQueue().write(session, str.toUtf8(), [this](const QByteArray &posted) { m_writer.write(posted); });
}

LYGiftEntry WyccDM::giftEntry(const QString &saleId)
{
    if (hostQueue().waitsForTable())
        return LYGiftEntry();
    LYGiftTable &gifts = m_gifts.table();
    // No list is held: this gift goes out with an empty entry, and the list is asked for again so
    // that later gifts can be named.
    if (gifts.table().isEmpty()) {
        m_gifts.load();
        return LYGiftEntry();
    }
    return gifts.gift(saleId);
}

} // namespace Rara

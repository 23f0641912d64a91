#include "HuyaDM.h"

#include "HuyaChatPage.h"
#include "HuyaRoomPage.h"
#include "HuyaWebAddress.h"
#include "LYCallJS.h"
#include "LYPlatformAddress.h"
#include "LYServiceConfig.h"
#include "LYSessionLog.h"
#include "LYWebRequest.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QTimer>

namespace Rara {

HuyaDM::HuyaDM()
    : LYDanMuReceiver(kHeartbeatMs, QStringLiteral("huya.heartbeatMs"))
    , m_writer(hostQueueSink(),
               [this] {
                   if (hostQueue().waitsForTable())
                       return;
                   // The loader may have put the table in place before its
                   // signal reached this thread: a gift is priced from it all
                   // the same.
                   if (!takePrices())
                       m_gifts.load();
               })
    , m_gifts(HuyaRecordWriter::platformWord(), HuyaRecordWriter::giftCacheFileName())
    , m_page(new HuyaChatPage([this](const QString &text, quint64 session) { pagePost(text, session); }, this))
    , m_loadWait(new QTimer(this))
    , m_connectTimeoutMs(LYServiceConfig::limit(QStringLiteral("huya.connectTimeoutMs"), kConnectTimeoutMs))
{
    HuyaWebAddress::registerAddresses();
    connect(m_page, &HuyaChatPage::loadFinished, this, &HuyaDM::webLoadFinishedSlots);
    connect(m_loadWait, &QTimer::timeout, this, &HuyaDM::loadWaitTick);
    waitForFirstGifts(m_gifts);
    connect(&m_gifts, &LYGiftLoader::loaded, this, [this] { takePrices(); });
    m_gifts.load();
}

HuyaDM::~HuyaDM()
{
    stopAndJoin();
}

bool HuyaDM::takePrices()
{
    const QString table = m_gifts.table().table();
    if (table == m_pricedTable)
        return !m_writer.prices().isEmpty();
    m_pricedTable = table;
    const HuyaGiftPrices prices = HuyaGiftPrices::fromTable(table);
    if (prices.isEmpty())
        return false;
    m_writer.setPrices(prices);
    return true;
}

QWebEnginePage *HuyaDM::page() const
{
    return m_page->page();
}

void HuyaDM::webLoadFinishedSlots(bool ok)
{
    LY_SLOG << QStringLiteral("chat page loaded: %1").arg(ok ? QStringLiteral("true") : QStringLiteral("false"));
    // A failed load is not a page to run the chat in; a refused navigation
    // away from the page that did load reports a failed load too, and leaves
    // that page as it was.
    m_pageLoaded = m_pageLoaded || ok;
    if (ok && m_waitingSession != 0) {
        const quint64 session = m_waitingSession;
        m_waitingSession = 0;
        m_loadWait->stop();
        if (isCurrent(session))
            beginStart(session);
    }
}

void HuyaDM::startChat(const QString &room)
{
    const quint64 session = openSession(room);
    m_loadWait->stop();
    m_waitingSession = 0;
    if (m_pageLoaded) {
        beginStart(session);
        return;
    }
    LY_SLOG << "the chat page has not loaded yet: the start waits for it";
    m_waitingSession = session;
    m_waits = 0;
    m_loadWait->start(m_loadWaitMs);
}

void HuyaDM::loadWaitTick()
{
    if (++m_waits < kLoadWaits)
        return;
    m_loadWait->stop();
    const quint64 session = m_waitingSession;
    m_waitingSession = 0;
    LY_SLOG << "load html failed!";
    if (isCurrent(session))
        reportStatus(LYDanMuStatusText::connectFailed());
}

void HuyaDM::beginStart(quint64 session)
{
    reportStatus(LYDanMuStatusText::prepareDanMu());
    const QString room = sessionRoom();
    QPointer<HuyaDM> self(this);
    post([this, self, session, room] {
        if (!isCurrent(session))
            return;
        const QString page =
            LYWebRequest::publicPage(LYPlatformAddress::roomPageUrl(room, HuyaWebAddress::webKey()), "room page");
        const HuyaRoomPage::Numbers numbers = HuyaRoomPage::numbers(page);
        QMetaObject::invokeMethod(this, [self, session, numbers] {
            if (self)
                self->startPage(session, numbers.id, numbers.sid);
        }, Qt::QueuedConnection);
    });
}

void HuyaDM::startPage(quint64 session, const QString &id, const QString &sid)
{
    if (!isCurrent(session))
        return;
    LY_SLOG << QStringLiteral("room numbers: %1 and %2").arg(id.left(40), sid.left(40));
    if (id.isEmpty() || sid.isEmpty()) {
        LY_SLOG << "is null";
        reportStatus(LYDanMuStatusText::connectFailed());
        return;
    }
    if (id == QLatin1String("0") || sid == QLatin1String("0")) {
        LY_SLOG << "is not living";
        reportStatus(LYDanMuStatusText::connectFailed());
        return;
    }
    if (!HuyaRoomPage::isRoomNumber(id) || !HuyaRoomPage::isRoomNumber(sid)) {
        LY_SLOG << "the room numbers are not decimal 64-bit integers";
        reportStatus(LYDanMuStatusText::connectFailed());
        return;
    }
    const QString endpoint = HuyaWebAddress::chatEndpoint();
    if (endpoint.isEmpty()) {
        LY_SLOG << QStringLiteral("services.ini %1 is empty or not a ws(s) address").arg(HuyaWebAddress::chatKey());
        reportStatus(LYDanMuStatusText::connectFailed());
        return;
    }
    QJsonObject config;
    config.insert(QStringLiteral("endpoint"), endpoint);
    config.insert(QStringLiteral("connectTimeoutMs"), m_connectTimeoutMs);
    config.insert(QStringLiteral("heartbeatMs"), keepAlivePeriod());
    config.insert(QStringLiteral("inFlight"), m_inFlight);
    config.insert(QStringLiteral("maxWaiting"), m_maxWaiting);
    m_page->runScript(LYCallJS::jsCall(QStringLiteral("setHuyaConfig"), QJsonArray{config})
                      + LYCallJS::jsCall(QStringLiteral("startHuyaDanMu"), QJsonArray{id, sid, double(session)}));
}

void HuyaDM::stopChat()
{
    m_loadWait->stop();
    m_waitingSession = 0;
    reportStatus(LYDanMuStatusText::prepareLeave());
    if (m_pageLoaded)
        m_page->runScript(QStringLiteral("stopHuyaDanMu();"));
    reportStatus(LYDanMuStatusText::left());
    closeSession();
}

void HuyaDM::reciveDMMsg(QString msg)
{
    // A post of the open session is that session's, so that its close lets
    // it out, a gift held for the gift list among them. A stopped chat's
    // stop lines were its last.
    const quint64 session = currentSession();
    if (session == 0)
        return;
    hostQueue().write(session, msg.toUtf8(), [this](const QByteArray &record) { m_writer.write(record); });
}

void HuyaDM::pagePost(const QString &text, quint64 session)
{
    // Posts of an earlier start, or of one since stopped (the page says
    // goodbye when it leaves, after the stop), may still be on their way.
    if (isCurrent(session))
        reciveDMMsg(text);
}

} // namespace Rara

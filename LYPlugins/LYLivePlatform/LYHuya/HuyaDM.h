#pragma once

#include "HuyaRecordWriter.h"
#include "LYDanMuReceiver.h"
#include "LYGiftLoader.h"
#include "LYHostQueue.h"

#include <QString>

class QTimer;
class QWebEnginePage;

namespace Rara {

class HuyaChatPage;

// Receives the chat of one Huya room through the chat page, which speaks the
// platform's websocket protocol in a hidden view; this object lives on the
// host's (GUI) thread, as the view must.
//
// A start fetches the room page on the receiver's job thread for the room's
// two numbers (an address without a scheme takes the one of the web-host
// setting "huya.web"), then hands endpoint and timings to the page and starts it
// there. Numbers that are not decimal 64-bit integers, or are 0, fail the
// start. A start before the page loaded waits for it (kLoadWaits waits of a
// second; a failed load is not loaded) without blocking. Results of a start
// that a stop or a newer start overtook are dropped. The page reports
// progress and chat as records (see HuyaRecordWriter), each marked with the
// session of its start; those of an earlier start, or of a stopped one (the
// page's own goodbye after a stop among them), are dropped; a connection that
// fails without a stop is reported once as a failed connection, and not
// reconnected.
class HuyaDM : public LYDanMuReceiver
{
    Q_OBJECT
public:
    static constexpr int kHeartbeatMs = 15000;
    static constexpr int kConnectTimeoutMs = 10000;
    static constexpr int kLoadWaits = 5;
    static constexpr int kLoadWaitMs = 1000;
    // Each post waits a round trip through the web channel (about 12 ms):
    // with only a few in flight a busy room was capped at some 300 records a
    // second, so 128 may be on their way at once (bench_HuyaDM measures it).
    static constexpr int kPostsInFlight = 128;
    static constexpr int kMaxWaitingPosts = 2000;

    HuyaDM();
    ~HuyaDM() override;

    bool isPageLoaded() const { return m_pageLoaded; }

    // For tests.
    QWebEnginePage *page() const;
    void setLoadWait(int ms) { m_loadWaitMs = qMax(1, ms); }
    void setConnectTimeout(int ms) { m_connectTimeoutMs = ms; }
    void setPostLimits(int inFlight, int maxWaiting)
    {
        m_inFlight = inFlight;
        m_maxWaiting = maxWaiting;
    }
    void setGiftRetryInterval(int ms) { m_gifts.setRetryInterval(ms); }
    bool isGiftListLoading() const { return m_gifts.isLoading(); }
    const HuyaGiftPrices &giftPrices() const { return m_writer.prices(); }

public slots:
    // One record the page posted, of the session open now; dropped when
    // none is open.
    void reciveDMMsg(QString msg);
    void webLoadFinishedSlots(bool ok);

protected:
    void startChat(const QString &room) override;
    void stopChat() override;

private:
    void beginStart(quint64 session);
    void loadWaitTick();
    void startPage(quint64 session, const QString &id, const QString &sid);
    // One post of the page, marked with the session of the start it belongs to.
    void pagePost(const QString &text, quint64 session);
    // Prices gifts from the table the loader holds now, unless that is the
    // one already taken; false when no gift is priced.
    bool takePrices();

    HuyaRecordWriter m_writer;
    // Beside the chat: a stalled gift service holds no start back. A gift
    // that comes while the first fetch is on its way waits for it (with the
    // records after it); one that comes later while no table is held is
    // priced 0.
    LYGiftLoader m_gifts;
    QString m_pricedTable; // the table the prices were taken from
    HuyaChatPage *m_page;
    bool m_pageLoaded = false;
    QTimer *m_loadWait;
    quint64 m_waitingSession = 0; // a start waiting for the page
    int m_waits = 0;
    int m_loadWaitMs = kLoadWaitMs;
    int m_connectTimeoutMs;
    int m_inFlight = kPostsInFlight;
    int m_maxWaiting = kMaxWaitingPosts;
};

} // namespace Rara

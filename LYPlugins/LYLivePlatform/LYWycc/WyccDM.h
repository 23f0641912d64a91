#pragma once

#include "LYDanMuReceiver.h"
#include "LYGiftLoader.h"
#include "LYHostQueue.h"
#include "WyccRecordWriter.h"

#include <QString>

class LYCallJS;

namespace Rara {

// Receives the chat of one CC room through the chat page, which speaks the
// platform's websocket protocol in a hidden view (LYCallJS); this object
// lives on the host's (GUI) thread, as the view must.
//
// A start asks the login-identifier service for a page id and the room page
// for its four numbers on the receiver's job thread; back on this thread,
// unless a stop or a newer start came meanwhile, it hands the endpoint and
// timings to the page and starts it with the five values (JSON literals).
// Every call carries a rising number, so the page ignores a call that
// overtook a newer one on its way. The page posts progress notes and every
// message it receives (see WyccRecordWriter), each marked with the session
// of its start: only the current session's count; a connection that closes or
// fails without a stop is reported once as a failed connection, and not
// reopened. Room figures go out through receiveInfo.
//
// The platform word names the gift list ("cc"; Huomao's chat is the same
// with "huomao"); the record word is the records' "platform". A room address
// without a scheme takes the one of the platform's web-host setting.
class WyccDM : public LYDanMuReceiver
{
    Q_OBJECT
public:
    static constexpr int kHeartbeatMs = 30000;
    static constexpr int kStartDelayMs = 2000;
    static constexpr int kKeyDelayMs = 2000;
    static constexpr int kFollowDelayMs = 2000;
    // Each post waits a round trip through the web channel: with only a few
    // in flight a busy room was capped at some 300 records a second, so 128
    // may be on their way at once (bench_WyccChat measures it).
    static constexpr int kPostsInFlight = 128;
    static constexpr int kMaxWaitingPosts = 2000;

    WyccDM();
    ~WyccDM() override;


    QString platformWord() const { return m_giftWord; }
    QString recordWord() const { return m_recordWord; }

    // For tests: the page's waits, the page-to-host queue, the load wait of
    // the bridge, the gift list's retry interval.
    void setPageTimings(int startDelayMs, int keyDelayMs, int followDelayMs);
    void setPostLimits(int inFlight, int maxWaiting)
    {
        m_inFlight = inFlight;
        m_maxWaiting = maxWaiting;
    }
    void setLoadWait(int ms);
    void setGiftRetryInterval(int ms) { m_gifts.setRetryInterval(ms); }
    LYCallJS *callJS() const { return m_callJS; }

signals:
    void receiveInfo(QString info);

public slots:
    // One text the page posted.
    void resolveDanMu(QString str);

protected:
    void startChat(const QString &room) override;
    void stopChat() override;

    WyccDM(const QString &platformWord, const QString &recordWord, const QString &webKey);
    void roomFiguresReady(const QString &figures) override { emit receiveInfo(figures); }

private:
    void startPage(quint64 session, const QString &uuid, const QString &roomId, const QString &gameType,
                   const QString &subcId, const QString &anchorId);
    LYGiftEntry giftEntry(const QString &saleId);

    const QString m_giftWord;
    const QString m_recordWord;
    const QString m_webKey;
    WyccRecordWriter m_writer;
    // Beside the chat: a stalled gift service holds no start back. A gift
    // that comes while the first fetch is on its way waits for it (with the
    // records after it); one that comes later while no list is held goes
    // out unnamed.
    LYGiftLoader m_gifts;
    LYCallJS *m_callJS = nullptr;
    double m_call = 0;             // the number of the last call to the page
    quint64 m_failedSession = 0;   // the session whose failure was told
    int m_startDelayMs = kStartDelayMs;
    int m_keyDelayMs = kKeyDelayMs;
    int m_followDelayMs = kFollowDelayMs;
    int m_inFlight = kPostsInFlight;
    int m_maxWaiting = kMaxWaitingPosts;
    int m_loadWaitMs = 0;
};

} // namespace Rara

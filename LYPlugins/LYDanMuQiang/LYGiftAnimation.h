#pragma once

#include "GiftInfo.h"
#include "NoblesInfo.h"

#include <QMutex>
#include <QQueue>
#include <QVector>
#include <QWaitCondition>
#include <QWidget>

#include <atomic>

class GiftFSM;
class NoblesFSM;
class QThread;

namespace Ui {
class LYGiftAnimation;
}

// The gift bubbles and the welcome banner of one wall. The wall queues
// gifts and entries; a scheduler thread of our own decides each cycle which
// bubble or banner starts. That thread never touches a widget: it reads the
// lanes' states kept here under the lock, and starts or updates the
// bubbles through queued calls. A lane counts as taken from the moment it
// is handed a gift until its hold ends, however late the GUI thread runs.
class LYGiftAnimation : public QWidget
{
    Q_OBJECT
public:
    explicit LYGiftAnimation(QWidget *parent = nullptr);
    // Stops and joins the scheduler before the lanes go.
    ~LYGiftAnimation() override;

    void addNewGift(GiftInfo gift);
    void addWelcomeNobles(NoblesInfo entry);

    // Small gifts are queued while 30 or fewer wait; big ones while fewer
    // than 300 wait; entries while fewer than 30 wait. The rest is dropped.
    static const int SmallGiftLimit = 30;
    static const int GiftLimit = 300;
    static const int EntryLimit = 30;
    static const int BigLanes = 4;
    static const int Lanes = 10;

    int queuedGifts() const;
    int queuedEntries() const;
    // Lanes 0 to 3 take big gifts (tops 140 to 320), 4 to 9 the others
    // (380 to 680).
    GiftFSM *lane(int index) const { return m_lanes.at(index).fsm; }
    bool laneTaken(int index) const;
    NoblesFSM *banner() const { return m_banner; }

private:
    struct Lane
    {
        GiftFSM *fsm = nullptr;
        bool taken = false;
        QString userName;
        QString giftName;
        int pendingUpdates = 0;
    };

    void runScheduler();
    void cycleLocked();

    Ui::LYGiftAnimation *ui;
    mutable QMutex m_lock;
    QWaitCondition m_wake;
    std::atomic<bool> m_running{true};
    // All below under m_lock.
    QQueue<GiftInfo> m_gifts;
    QQueue<NoblesInfo> m_entries;
    QVector<Lane> m_lanes;
    bool m_bannerTaken = false;
    NoblesFSM *m_banner;
    int m_cycleMs;
    QThread *m_scheduler;
};

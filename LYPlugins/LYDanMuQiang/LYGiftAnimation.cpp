/*
 * Hands queued gifts and VIP entries to a fixed set of bubbles and one banner, at a fixed pace.
 * Callers only append to the two queues; a thread that wakes every m_cycleMs takes from their
 * heads and starts or updates a bubble. The bubbles report back through the callbacks set in the
 * constructor, which free a lane or settle a count update. Queues, lanes and the banner flag are
 * all guarded by m_lock.
 */
#include "LYGiftAnimation.h"

#include "GiftFSM.h"
#include "LYWallLog.h"
#include "LYWallTimings.h"
#include "NoblesFSM.h"
#include "ui_LYGiftAnimation.h"

#include <QMutexLocker>
#include <QThread>

LYGiftAnimation::LYGiftAnimation(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::LYGiftAnimation)
{
    ui->setupUi(this);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    const LYWallTimings &t = LYWallTimings::current();
    m_cycleMs = t.cycleMs;
    // Bubbles start at the bottom of the full-height form.
    const int startY = 700;
    m_lanes.resize(Lanes);
    for (int i = 0; i < Lanes; ++i) {
        const bool big = i < BigLanes;
        const int top = 140 + 60 * i;
        GiftFSM *fsm = new GiftFSM(startY, top, big ? t.bigHoldMs : t.smallHoldMs, ui->groupBox);
        m_lanes[i].fsm = fsm;
        // Testing for pending updates and freeing the lane happen under one lock. Otherwise the
        // scheduler could add a count to a bubble that is just being let go.
        fsm->setReleaseCheck([this, i] {
            QMutexLocker lock(&m_lock);
            Lane &lane = m_lanes[i];
            if (lane.pendingUpdates > 0)
                return false;
            lane.taken = false;
            return true;
        });
        // Settles one of the updates that cycleLocked counted; until the number is back to zero
        // the release check refuses to free the lane.
        connect(fsm, &GiftFSM::countUpdated, this, [this, i] {
            QMutexLocker lock(&m_lock);
            if (m_lanes[i].pendingUpdates > 0)
                --m_lanes[i].pendingUpdates;
        });
    }
    m_banner = new NoblesFSM(ui->groupBox);
    connect(m_banner, &NoblesFSM::freed, this, [this] {
        QMutexLocker lock(&m_lock);
        m_bannerTaken = false;
    });
    // Started last, because the thread reads the lanes, the banner and m_cycleMs without further
    // checks.
    m_scheduler = QThread::create([this] { runScheduler(); });
    m_scheduler->setObjectName(QStringLiteral("LYGiftAnimation"));
    m_scheduler->start();
}

LYGiftAnimation::~LYGiftAnimation()
{
    {
        QMutexLocker lock(&m_lock);
        m_running = false;
        m_wake.wakeAll();
    }
    // The lock's scope has ended by here: the scheduler must take m_lock again to return from its
    // wait, so joining while holding it would hang.
    m_scheduler->wait();
    delete m_scheduler;
    // The lanes and the banner go with the form's box, while the lock they
    // reach still exists.
    delete ui->groupBox;
    delete ui;
}

void LYGiftAnimation::addNewGift(GiftInfo gift)
{
    QMutexLocker lock(&m_lock);
    const int waiting = m_gifts.size();
    // Both kinds share one queue, so waiting big gifts count against small ones. With 30 waiting a
    // small gift still becomes the 31st; with 31 it is dropped, while a big one is accepted up to
    // 299 waiting.
    if ((gift.bigGift && waiting < GiftLimit) || waiting <= SmallGiftLimit) {
        m_gifts.enqueue(gift);
        return;
    }
    qCDebug(lyWall) << "gift dropped: price" << gift.price << "big" << gift.bigGift << "waiting" << waiting;
}

void LYGiftAnimation::addWelcomeNobles(NoblesInfo entry)
{
    qCDebug(lyWall) << "VIP entry from" << entry.platform;
    QMutexLocker lock(&m_lock);
    if (m_entries.size() < EntryLimit) {
        m_entries.enqueue(entry);
        return;
    }
    qCDebug(lyWall) << "VIP entry dropped: waiting" << m_entries.size();
}

int LYGiftAnimation::queuedGifts() const
{
    QMutexLocker lock(&m_lock);
    return m_gifts.size();
}

int LYGiftAnimation::queuedEntries() const
{
    QMutexLocker lock(&m_lock);
    return m_entries.size();
}

bool LYGiftAnimation::laneTaken(int index) const
{
    QMutexLocker lock(&m_lock);
    return m_lanes.at(index).taken;
}

// The wait gives up m_lock while it sleeps, which is when callers can queue; each cycle then runs
// with the lock held.
void LYGiftAnimation::runScheduler()
{
    QMutexLocker lock(&m_lock);
    while (m_running) {
        // Only the destructor wakes us early.
        m_wake.wait(&m_lock, static_cast<unsigned long>(m_cycleMs));
        if (m_running)
            cycleLocked();
    }
}

// Call with m_lock held. Starts at most one banner and places at most one gift. Gifts go strictly
// in order, so a head gift without a lane also holds back those behind it.
void LYGiftAnimation::cycleLocked()
{
    if (!m_entries.isEmpty() && !m_bannerTaken) {
        m_bannerTaken = true;
        m_banner->startAction(m_entries.dequeue());
    }
    if (m_gifts.isEmpty())
        return;
    // A reference into the queue: dequeue only after the last use of gift.
    const GiftInfo &gift = m_gifts.head();
    const int first = gift.bigGift ? 0 : BigLanes;
    const int last = gift.bigGift ? BigLanes - 1 : Lanes - 1;
    int freeLane = -1;
    // The whole range is searched for a bubble of the same sender and gift before a free lane is
    // used. Counting down leaves the lowest free index: with 6 and 9 free, lane 6.
    for (int i = last; i >= first; --i) {
        Lane &lane = m_lanes[i];
        if (lane.taken && lane.userName == gift.userName && lane.giftName == gift.giftName) {
            ++lane.pendingUpdates;
            lane.fsm->updateGiftNum(gift.count);
            m_gifts.dequeue();
            return;
        }
        if (!lane.taken)
            freeLane = i;
    }
    if (freeLane < 0)
        return; // every lane shows another gift: this one waits at the head
    Lane &lane = m_lanes[freeLane];
    lane.taken = true;
    lane.userName = gift.userName;
    lane.giftName = gift.giftName;
    lane.pendingUpdates = 0;
    lane.fsm->startAction(gift.userName, gift.giftName, gift.giftIcon, gift.count, gift.platformName);
    m_gifts.dequeue();
}

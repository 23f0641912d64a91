#pragma once

#include "GiftInfo.h"
#include "LYTestPicture.h"
#include "LYWallTimings.h"

#include <QByteArray>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QCoreApplication>
#include <QTimer>
#include <QTimerEvent>

namespace LYWallTest {

// Shortens the wall's pace for one test and puts the old one back.
class Timings
{
public:
    explicit Timings(const LYWallTimings &t) : m_old(LYWallTimings::current()) { LYWallTimings::current() = t; }
    ~Timings() { LYWallTimings::current() = m_old; }

private:
    LYWallTimings m_old;
};

inline LYWallTimings fast()
{
    LYWallTimings t;
    t.comboMs = 100;
    t.cycleMs = 10;
    t.msPerPixel = 0;
    t.bigHoldMs = 400;
    t.smallHoldMs = 400;
    t.bannerMs = 100;
    t.bannerTailMs = 100;
    t.fetchTimeoutMs = 2000;
    return t;
}

// The scheduler sleeps through the test: queues stay as filled.
inline LYWallTimings frozen()
{
    LYWallTimings t = fast();
    t.cycleMs = 10 * 60 * 1000;
    return t;
}

inline GiftInfo gift(const QString &user, const QString &name, int count = 1, double price = 1)
{
    GiftInfo g;
    g.userName = user;
    g.giftName = name;
    g.count = count;
    g.price = price;
    g.bigGift = price >= 10;
    g.platformName = QStringLiteral("douyu");
    return g;
}

using LYTest::png;

// A 1 x 1 picture in the GIF format (Qt reads GIF but does not write it).
inline QByteArray gif()
{
    static const unsigned char bytes[] = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80, 0x00,
                                          0x00, 0x00, 0x00, 0x00, 0xff, 0xff, 0xff, 0x21, 0xf9, 0x04, 0x01, 0x00,
                                          0x00, 0x00, 0x00, 0x2c, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00,
                                          0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3b};
    return QByteArray(reinterpret_cast<const char *>(bytes), sizeof bytes);
}

// Ends a timer's wait as its expiry would: for rows that judge what a wait
// does, not how long a loaded machine takes to end it.
inline void endWait(QTimer *timer)
{
    QTimerEvent expiry(timer->timerId());
    QCoreApplication::sendEvent(timer, &expiry);
}

} // namespace LYWallTest

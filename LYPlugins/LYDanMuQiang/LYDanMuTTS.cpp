/*
 * Turns gifts and chat lines into sentences from the text table and queues them in the speech
 * worker, each tagged with its kind. The scope and voice settings go to the same worker, which
 * this class owns.
 */
#include "LYDanMuTTS.h"

#include "LYBaiduTTS.h"
#include "LYTTSthread.h"
#include "LYTranslation.h"

namespace {

QString tableText(const char *key)
{
    return LYTranslation::instance()->getTranlation(QLatin1String(key));
}

} // namespace

LYDanMuTTS::LYDanMuTTS(QObject *parent) : LYDanMuTTS(nullptr, parent) {}

LYDanMuTTS::LYDanMuTTS(LYBaiduTTS *client, QObject *parent)
    : QObject(parent), m_worker(new LYTTSthread(client))
{
}

LYDanMuTTS::~LYDanMuTTS()
{
    // The worker stops and is joined by its own destructor.
    delete m_worker;
}

void LYDanMuTTS::giftInfoCountSlot(GiftInfo gift)
{
    // One arg() call: a name holding "%2" stays as it is.
    m_worker->appendText(tableText("LYThanksGiftTTS").arg(gift.userName, gift.giftName), QStringLiteral("gift"));
}

void LYDanMuTTS::barrageBroadcastSlot(BarrageInfo barrage)
{
    m_worker->appendText(tableText("LYDanMuTTS").arg(barrage.name, barrage.message), QStringLiteral("barrage"));
}

// Names the kind to leave out, so the words must match the tags given to appendText. With both
// off, the previous choice stays; callers then switch the queue off through setTTSActive.
void LYDanMuTTS::setTTSScope(bool gift, bool barrage)
{
    if (gift && barrage)
        m_worker->setSkipKind(QString());
    else if (gift)
        m_worker->setSkipKind(QStringLiteral("barrage"));
    else if (barrage)
        m_worker->setSkipKind(QStringLiteral("gift"));
}

void LYDanMuTTS::setTTSActive(bool on)
{
    if (on)
        m_worker->activate();
    else
        m_worker->stop();
}

void LYDanMuTTS::setTTSRole(int role)
{
    m_worker->setPer(role);
}

void LYDanMuTTS::setSpeakSpeed(int speed)
{
    m_worker->setSpd(speed);
}

void LYDanMuTTS::setTonalidade(int pitch)
{
    m_worker->setPit(pitch);
}

void LYDanMuTTS::setVolume(int volume)
{
    m_worker->setVol(volume);
}

/*
 * Receives one platform's chat over TCP. The look-up turns the room address into a uid over HTTP
 * and names the chat server, and the login frame then carries that uid. Received bytes are cut
 * into messages by the codec, whose callback passes them through the host queue to the record
 * writer. The look-up must come before the login frame, because the uid travels between them in a
 * member.
 */
#include "QuanminDM.h"

#include "LYCurlSimple.h"
#include "LYDanMuRecord.h"
#include "LYJsonText.h"
#include "LYPlatformAddress.h"
#include "LYServiceConfig.h"
#include "LYSessionLog.h"
#include "QuanminWebAddress.h"

#include <QJsonObject>
#include <QUrl>


namespace Rara {

QuanminDM::QuanminDM()
    : LYTcpDanMuReceiver(kWatchdogMs, OnLoss::ReportFailed)
    , m_gifts(QuanminRecordWriter::giftPlatformWord(), QuanminRecordWriter::giftCacheFileName(),
              &QuanminRecordWriter::defaultGiftEntry, QStringLiteral("gift info is not find!"))
    , m_writer(hostQueueLookup(), hostQueueSink(), QUrl(QuanminWebAddress::avatarOrigin()))
    , m_codec([this](QuanminCodec::Event event, const QuanminMessage &message) { onCodecEvent(event, message); })
{
    waitForFirstGifts(m_gifts);
    // Takes the place of the kWatchdogMs given to the base class above, which goes in here again
    // as the second argument of the setting's lookup.
    setKeepAlivePeriod(LYServiceConfig::limit(QStringLiteral("quanmin.watchdogMs"), kWatchdogMs));
    // A whole period without a byte, and the next tick connects again.
    setSilenceLimit(1);
}

QuanminDM::~QuanminDM()
{
    // Must run while the members still exist, as the codec's callback uses the writer from the
    // socket's receive thread.
    shutDown();
}

QString QuanminDM::getRoomID(QString url) const
{
    return LYPlatformAddress::roomNumberOf(url);
}

QString QuanminDM::roomKeyOf(const QString &room)
{
    const int tv = room.indexOf(QLatin1String("tv/"));
    if (tv >= 0)
        return room.mid(tv + 3);
    return room.section(QLatin1Char('/'), -1);
}

QString QuanminDM::uidOf(const QString &reply)
{
    const QJsonValue uid = LYJsonText::readObject(reply).value(QLatin1String("uid"));
    // Only digits go into the login frame: no sign, no blanks.
    LYJsonText::IntegerRule rule;
    // The uid is kept as text all the way into the frame. The 20 digits allowed here are as many
    // as the largest unsigned 64-bit number has.
    rule.fraction = LYJsonText::IntegerRule::Fraction::Refused;
    rule.text = LYJsonText::IntegerRule::Text::KeptDigits;
    rule.trimmed = false;
    rule.sign = false;
    rule.maxDigits = 20;
    return LYJsonText::integerText(uid, rule);
}

void QuanminDM::prepare()
{
    m_gifts.load();
}

LYTcpDanMuReceiver::ChatServer QuanminDM::lookUp(const QString &room, quint64 session)
{
    const QString key = roomKeyOf(room);
    const QString mobile = QuanminWebAddress::mobileOrigin();
    QString reply;
    if (mobile.isEmpty()) {
        LY_SLOG << "room look-up: no mobile web host (services.ini quanmin.mobile)";
    } else {
        const QString url = mobile + QStringLiteral("/json/rooms/") + QString::fromLatin1(QUrl::toPercentEncoding(key))
                            + QStringLiteral("/noinfo6.json?_t=") + LYDanMuRecord::timeNow();
        LYCurlSimple curl;
        reply = curl.GetSimple(url, std::string(), nullptr);
        if (curl.lastError() != CURLE_OK)
            LY_SLOG << "room look-up failed:" << curl.lastErrorString();
    }
    // Set even when the reply is empty, so the uid of an earlier room does not stay behind for
    // loginFrames(). A failed request does not end the look-up by itself.
    m_uid = uidOf(reply);
    LY_SLOG << QStringLiteral("quanmin room %1, uid %2").arg(key, m_uid);

    ChatServer server;
    // The request above blocks, and the chat may have been stopped meanwhile. A ChatServer with
    // nothing filled in is returned then, as it is when no chat address is set.
    if (!isCurrent(session))
        return server;
    const QUrl chat = QuanminWebAddress::chatServer();
    if (!chat.isValid() || chat.host().isEmpty()) {
        LY_SLOG << "the chat server address (services.ini quanmin.chat) is not set";
        return server;
    }
    server.host = chat.host();
    server.port = chat.port();
    return server;
}

QVector<QByteArray> QuanminDM::loginFrames()
{
    return {QuanminCodec::loginFrame(m_uid)};
}

LYTcpDanMuReceiver::OnLoss QuanminDM::onLoss(Loss cause) const
{
    // Decides by cause, where the constructor gave the base class a single answer. Silence and a
    // close by the peer can happen in a healthy room and lead to Reconnect; failed reads or sends
    // and a broken stream lead to Restart.
    switch (cause) {
    case Loss::Silent:
    case Loss::PeerClosed:
        // The watchdog brings it back without a word, as the protocol has no
        // keep-alive to tell a closed room from a quiet one.
        return OnLoss::Reconnect;
    case Loss::ReadFailed:
    case Loss::SendFailed:
    case Loss::StreamBroken:
        break;
    }
    return OnLoss::Restart;
}

// Socket's receive thread, from inside feed().
void QuanminDM::onCodecEvent(QuanminCodec::Event event, const QuanminMessage &message)
{
    switch (event) {
    // The message goes in under the session being read, and the queue gets the writing step as a
    // callback, so it can be run later for a message that is held back.
    case QuanminCodec::Event::Message:
        // A message keeps its own bytes: a held one is a copy.
        hostQueue().write(readSession(), message, [this](const QuanminMessage &m) { m_writer.write(m); });
        break;
    case QuanminCodec::Event::StreamError:
        // The codec ignores all further bytes after this event until it is reset, so the
        // connection is reported lost rather than read on.
        connectionLost(QStringLiteral("the quanmin chat stream is broken"));
        break;
    }
}

} // namespace Rara

/*
 * Builds the packets the client sends and turns the bytes it receives into events. feed() hands
 * bytes to the scanner, which calls onObject() for a complete object; its parsed form goes to the
 * sink. The scanner's other callback becomes StreamError with an empty message. The packet
 * builders are static and touch none of this state.
 */
#include "PandaCodec.h"

#include "LYJsonText.h"

#include <QJsonDocument>
#include <QtEndian>

namespace Rara {

namespace {

bool breaksLine(const QString &value)
{
    return value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r')) || value.contains(QChar(0));
}

} // namespace

bool PandaCodec::Login::isSendable() const
{
    for (const QString *value : {&rid, &appid, &ts, &sign, &authType}) {
        if (breaksLine(*value))
            return false;
    }
    // Measured in UTF-8 bytes, as sent, because a character outside ASCII takes more than one.
    return loginBody(*this).size() <= 0xFFFF;
}

// Both callbacks capture this, so the codec must stay at its address while the scanner can call
// them.
PandaCodec::PandaCodec(Sink sink)
    : m_sink(std::move(sink))
    , m_scanner([this](const char *object, int size) { onObject(object, size); },
                [this] {
                    if (m_sink)
                        m_sink(Event::StreamError, PandaMessage());
                },
                kMaxMessageSize)
{
}

void PandaCodec::feed(const char *data, int size)
{
    m_scanner.feed(data, size);
}

void PandaCodec::reset()
{
    m_scanner.reset();
}

void PandaCodec::onObject(const char *object, int size)
{
    if (!m_sink)
        return;
    LYJsonMessage::read(object, size,
                        [this](const LYJsonMessage &message) { m_sink(Event::Message, PandaMessage(message)); });
}

QByteArray PandaCodec::heartbeat()
{
    // The size is given because the first byte is zero: read as a C string, the literal would be
    // empty.
    return QByteArray("\x00\x06\x00\x00", 4);
}

QByteArray PandaCodec::loginBody(const Login &login)
{
    const QString body = QStringLiteral("u:") + login.rid + QLatin1Char('@') + login.appid
                         + QStringLiteral("\nk:1\nt:30\nts:") + login.ts + QStringLiteral("\nsign:") + login.sign
                         + QStringLiteral("\nauthtype:") + login.authType;
    return body.toUtf8();
}

QByteArray PandaCodec::loginPacket(const Login &login)
{
    // Without this check the 16-bit cast below would wrap: a body of 65536 bytes would announce 0.
    if (!login.isSendable())
        return QByteArray();
    const QByteArray body = loginBody(login);
    // The last two bytes are room for the length; a body of 300 bytes makes them 01 2C.
    QByteArray packet("\x00\x06\x00\x02\x00\x00", kLoginHeaderSize);
    // Both length bytes: a body of 256 bytes or more needs the high one.
    qToBigEndian<quint16>(quint16(body.size()), reinterpret_cast<uchar *>(packet.data()) + 4);
    return packet + body;
}

} // namespace Rara

#include "QuanminCodec.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtEndian>

#include <cstring>

namespace Rara {

namespace {

// A text as a JSON string literal, quotes included.
QByteArray jsonString(const QString &text)
{
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

// The frame's object, a view of its text or Qt's object.
template <typename Object>
bool readOuter(const Object &outer, QuanminMessage *message)
{
    // "ver" must be the number 1: the text "1" does not pass.
    const auto ver = outer.value(QLatin1String("ver"));
    if (!ver.isDouble() || ver.toDouble() != 1.0)
        return false;
    const auto inner = outer.value(QLatin1String("chat")).toObject().value(QLatin1String("json"));
    if (message)
        *message = QuanminMessage::fromText(inner.isString() ? inner.toString().toUtf8() : QByteArray());
    return true;
}

} // namespace

LYFrameRule QuanminCodec::frameRule()
{
    LYFrameRule rule;
    rule.headerSize = kHeaderSize;
    rule.lengthOffset = 0;
    rule.lengthWidth = 4;
    rule.byteOrder = LYFrameRule::ByteOrder::BigEndian;
    rule.lengthAdjust = kHeaderSize;
    rule.maxFrameSize = kHeaderSize + kMaxTextSize;
    return rule;
}

QuanminCodec::QuanminCodec(Sink sink)
    : m_sink(std::move(sink))
    , m_frames(frameRule(), [this](const char *frame, int size) { onFrame(frame, size); },
               [this](LYFrameReader::Error) {
                   if (m_sink)
                       m_sink(Event::StreamError, QuanminMessage());
               })
{
}

void QuanminCodec::feed(const char *data, int size)
{
    m_frames.feed(data, size);
}

void QuanminCodec::reset()
{
    m_frames.reset();
}


bool QuanminCodec::readText(const char *text, int size, QuanminMessage *message)
{
    // Read as the platform's helpers read it: up to the first zero byte.
    const void *zero = std::memchr(text, 0, size_t(size));
    if (zero)
        size = int(static_cast<const char *>(zero) - text);
    bool read = false;
    LYJsonView::withObject(text, size, [&](const auto &outer) { read = readOuter(outer, message); });
    return read;
}

void QuanminCodec::onFrame(const char *frame, int size)
{
    QuanminMessage message;
    if (!readText(frame + kHeaderSize, size - kHeaderSize, &message))
        return;
    if (m_sink)
        m_sink(Event::Message, message);
}

QByteArray QuanminCodec::loginText(const QString &uid)
{
    // Written by hand: the server reads this layout, not just the values.
    return QByteArrayLiteral("{\n   \"os\" : 135,\n   \"pid\" : 10003,\n   \"rid\" : ") + jsonString(uid)
           + QByteArrayLiteral(",\n   \"timestamp\" : 78,\n   \"ver\" : 147\n}\n");
}

QByteArray QuanminCodec::loginFrame(const QString &uid)
{
    return frame(loginText(uid));
}

QByteArray QuanminCodec::frame(const QByteArray &text)
{
    QByteArray out(kHeaderSize, '\0');
    qToBigEndian<quint32>(quint32(text.size()), reinterpret_cast<uchar *>(out.data()));
    out += text;
    return out;
}

} // namespace Rara

#include "ILiveHubWire.h"

#include "LYJsonText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtEndian>

namespace ILiveHubWire {

QByteArray encode(const QJsonObject &header, const QByteArray &payload)
{
    return head(header, payload.size()) + payload;
}

QByteArray head(const QJsonObject &header, int payloadSize)
{
    const QByteArray h = QJsonDocument(header).toJson(QJsonDocument::Compact);
    QByteArray out(8, Qt::Uninitialized);
    qToBigEndian<quint32>(quint32(h.size()), out.data());
    qToBigEndian<quint32>(quint32(payloadSize), out.data() + 4);
    return out + h;
}

void Reader::append(const QByteArray &bytes)
{
    // What was consumed goes only now, once per read.
    if (m_start > 0) {
        m_buffer.remove(0, m_start);
        m_start = 0;
    }
    m_buffer.append(bytes);
}

std::optional<Packet> Reader::next()
{
    if (m_broken || buffered() < 8)
        return std::nullopt;
    const char *at = m_buffer.constData() + m_start;
    const quint32 h = qFromBigEndian<quint32>(at);
    const quint32 p = qFromBigEndian<quint32>(at + 4);
    if (h > kMaxHeader || p > kMaxPayload) {
        m_broken = true;
        return std::nullopt;
    }
    if (quint64(buffered()) < 8ULL + h + p)
        return std::nullopt;
    // The header comes from another process: Qt's parser alone would lose
    // memory on a key named twice, for good, packet after packet.
    QJsonObject header;
    if (!LYJsonText::parseObject(at + 8, int(h), &header)) {
        m_broken = true;
        return std::nullopt;
    }
    Packet packet{header, QByteArray(at + 8 + h, int(p)), 8 + qint64(h) + p};
    m_start += int(8 + h + p);
    if (m_start == m_buffer.size()) {
        m_buffer.clear();
        m_start = 0;
    }
    return packet;
}

QString bytes(const std::string &text)
{
    return QString::fromLatin1(QByteArray(text.data(), int(text.size())).toBase64());
}

std::string text(const QJsonValue &value)
{
    return QByteArray::fromBase64(value.toString().toLatin1()).toStdString();
}

QJsonObject message(const ilive::Message &m)
{
    QJsonArray elements;
    for (const ilive::MessageElement &e : m.elements)
        elements.append(QJsonObject{{QStringLiteral("type"), int(e.type)},
                                    {QStringLiteral("text"), bytes(e.text)},
                                    {QStringLiteral("data"), bytes(e.data)},
                                    {QStringLiteral("ext"), bytes(e.ext)}});
    return {{QStringLiteral("sender"), bytes(m.sender)}, {QStringLiteral("elements"), elements}};
}

ilive::Message message(const QJsonObject &o)
{
    ilive::Message m;
    m.sender = text(o.value(QStringLiteral("sender")));
    for (const QJsonValue &v : o.value(QStringLiteral("elements")).toArray()) {
        const QJsonObject e = v.toObject();
        ilive::MessageElement element;
        element.type = e.value(QStringLiteral("type")).toInt() == ilive::CustomElement ? ilive::CustomElement
                                                                                        : ilive::TextElement;
        element.text = text(e.value(QStringLiteral("text")));
        element.data = text(e.value(QStringLiteral("data")));
        element.ext = text(e.value(QStringLiteral("ext")));
        m.elements.push_back(std::move(element));
    }
    return m;
}

QJsonObject frameHeader(const ilive::VideoFrame &f)
{
    return {{QStringLiteral("sender"), bytes(f.identifier)}, {QStringLiteral("format"), f.colorFormat},
            {QStringLiteral("width"), f.width},             {QStringLiteral("height"), f.height},
            {QStringLiteral("source"), f.srcType},          {QStringLiteral("rotate"), f.rotate},
            {QStringLiteral("size"), f.dataSize}};
}

ilive::VideoFrame frame(const QJsonObject &o, const QByteArray &payload)
{
    ilive::VideoFrame f;
    f.identifier = text(o.value(QStringLiteral("sender")));
    f.colorFormat = o.value(QStringLiteral("format")).toInt();
    f.width = o.value(QStringLiteral("width")).toInt();
    f.height = o.value(QStringLiteral("height")).toInt();
    f.srcType = o.value(QStringLiteral("source")).toInt();
    f.rotate = o.value(QStringLiteral("rotate")).toInt();
    // The size is what arrived, whatever the header claims.
    f.dataSize = payload.size();
    f.data = payload.isEmpty() ? nullptr : reinterpret_cast<const std::uint8_t *>(payload.constData());
    return f;
}

} // namespace ILiveHubWire

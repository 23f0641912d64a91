/*
 * Builds and reads the packets a hub and remote programs exchange: two big-endian 32-bit lengths,
 * a compact JSON header and the raw payload. Reader gathers received bytes through append(), and
 * next() hands out whole packets, joining the parts of a picture into one where parts are allowed.
 * Once a reader has met a broken packet it returns nothing more. The remaining functions turn
 * messages and video frames into JSON and back.
 */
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
    // The first length is the header's, the second the payload's; neither counts these 8 bytes. An
    // empty header with 5 bytes of payload gives 0, 0, 0, 2, 0, 0, 0, 5 and then {}.
    QByteArray out(8, Qt::Uninitialized);
    qToBigEndian<quint32>(quint32(h.size()), out.data());
    qToBigEndian<quint32>(quint32(payloadSize), out.data() + 4);
    return out + h;
}

QByteArray partPrefix(const QJsonObject &header)
{
    QByteArray text = QJsonDocument(header).toJson(QJsonDocument::Compact);
    // Drops the closing brace, so that partHead() can add the offset of each part without encoding
    // the header again.
    text.chop(1);
    return text;
}

QByteArray partHead(const QByteArray &prefix, qint64 at, int partSize)
{
    QByteArray out(8, Qt::Uninitialized);
    // The spare 32 bytes cover the comma, the key, up to 19 digits and the brace, 26 in all, so
    // the text grows without another allocation.
    out.reserve(8 + prefix.size() + 32);
    out += prefix;
    // An empty header has nothing before the new key.
    if (prefix.size() > 1)
        out += ',';
    out += "\"at\":";
    out += QByteArray::number(at);
    out += '}';
    // Written last, when the length of the header is known. The prefix {"size":9 with offset 3
    // becomes {"size":9,"at":3}, so 17 goes in here.
    qToBigEndian<quint32>(quint32(out.size() - 8), out.data());
    qToBigEndian<quint32>(quint32(partSize), out.data() + 4);
    return out;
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

void Reader::limit(quint32 maxHeader, quint32 maxPayload, Parts parts)
{
    m_maxHeader = maxHeader;
    m_maxPayload = maxPayload;
    m_parts = parts;
}

qint64 Reader::awaited() const
{
    const qint64 in = m_buffer.size() - m_start;
    if (m_broken || in < 8)
        return buffered();
    const char *at = m_buffer.constData() + m_start;
    const quint32 h = qFromBigEndian<quint32>(at);
    const quint32 p = qFromBigEndian<quint32>(at + 4);
    if (h > m_maxHeader || p > m_maxPayload)
        return buffered();
    // With 100 bytes in, a header of 50 and a payload of 1000, this gives 8 + 50 + 1000 = 1058,
    // plus what the parts of an unfinished picture took. The larger value is used because the
    // buffer may already hold more than this packet.
    return std::max<qint64>(in, 8 + qint64(h) + p) + m_pictureWire;
}

std::optional<Packet> Reader::next()
{
    while (std::optional<Packet> p = packet()) {
        const QJsonValue at = p->header.value(QLatin1String("at"));
        if (at.isUndefined() || p->header.value(QLatin1String("ev")) != QLatin1String("frame"))
            return p;
        if (m_parts == RefusesParts) {
            m_broken = true;
            return std::nullopt;
        }
        // A part that leaves its picture unfinished returns nothing to the caller, and the loop
        // goes on to the next packet in the buffer.
        if (part(&*p))
            return p;
        if (m_broken)
            return std::nullopt;
    }
    return std::nullopt;
}

namespace {

// A whole number within [0, high], or -1.
qint64 count(const QJsonValue &v, qint64 high)
{
    if (!v.isDouble())
        return -1;
    const double d = v.toDouble();
    // The range comes first because converting a double that does not fit a qint64 is undefined.
    return d >= 0 && d <= double(high) && d == qint64(d) ? qint64(d) : -1;
}

} // namespace

// True means the picture is whole and packet now holds all of it. False means either that more
// parts are due or that the stream is broken, which next() tells apart by m_broken.
bool Reader::part(Packet *packet)
{
    const qint64 at = count(packet->header.value(QLatin1String("at")), kMaxPayload);
    const qint64 size = count(packet->header.value(QLatin1String("size")), kMaxPayload);
    // A part begins a picture or follows the part before it, and stays
    // within the picture's length.
    const bool begins = at == 0;
    // A picture of 10 bytes may come as 4 at 0, 4 at 4 and 2 at 8. After the second part, an
    // offset of 6 or a size of 12 would break the stream.
    const bool follows = at > 0 && at == m_picture.size() && size == m_pictureSize;
    if (size < 0 || (!begins && !follows) || at + packet->payload.size() > size) {
        m_broken = true;
        m_picture.clear();
        m_pictureWire = 0;
        return false;
    }
    if (begins) {
        // A picture given up before it was whole goes.
        m_picture.clear();
        m_pictureHeader = packet->header;
        // Without its offset, the joined picture looks like one that was sent whole.
        m_pictureHeader.remove(QLatin1String("at"));
        m_pictureSize = size;
        m_pictureWire = 0;
    }
    // Grown as bytes come, never by what a header claims.
    m_picture.append(packet->payload);
    m_pictureWire += packet->size;
    if (m_picture.size() < m_pictureSize)
        return false;
    packet->header = m_pictureHeader;
    packet->payload = m_picture;
    packet->size = m_pictureWire;
    m_picture = QByteArray();
    m_pictureHeader = QJsonObject();
    // Back to no picture under way, so the next part has to begin one at offset 0.
    m_pictureSize = -1;
    m_pictureWire = 0;
    return true;
}

std::optional<Packet> Reader::packet()
{
    if (m_broken || m_buffer.size() - m_start < 8)
        return std::nullopt;
    const char *at = m_buffer.constData() + m_start;
    const quint32 h = qFromBigEndian<quint32>(at);
    const quint32 p = qFromBigEndian<quint32>(at + 4);
    // Tested on the lengths alone, so a claim beyond the limits breaks the stream at once instead
    // of having its bytes gathered.
    if (h > m_maxHeader || p > m_maxPayload) {
        m_broken = true;
        return std::nullopt;
    }
    // Added in 64 bits, since two large 32-bit lengths could wrap around to a small sum.
    if (quint64(m_buffer.size() - m_start) < 8ULL + h + p)
        return std::nullopt;
    // The header comes from another process: Qt's parser alone would lose
    // memory on a key named twice, for good, packet after packet.
    QJsonObject header;
    if (!LYJsonText::parseObject(at + 8, int(h), &header)) {
        m_broken = true;
        return std::nullopt;
    }
    // The payload is copied out, so the packet stays valid when the buffer is cleared or shifted.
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
    // These strings may hold bytes that are not valid Unicode, which JSON text could not carry
    // unchanged. Base64 is plain ASCII, so Latin-1 loses nothing.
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
        // Any type other than CustomElement, a missing one included, is read as text, so no
        // unknown value enters the enum.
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
    // Borrowed from payload, which must outlive the frame.
    f.data = payload.isEmpty() ? nullptr : reinterpret_cast<const std::uint8_t *>(payload.constData());
    return f;
}

} // namespace ILiveHubWire

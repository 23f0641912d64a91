/*
 * Builds the JSON texts that carry chat records and room figures, plus the time value stored in
 * them. A chat record takes two passes over one field table: the first adds up the exact length,
 * the second fills a string of that size through a cursor, so both must treat each field and
 * escape alike. The time comes from the clock or from a second pinned on the calling thread, and
 * its text is kept per thread until the second changes. Room figures go through the shared JSON
 * helper instead.
 */
#include "LYDanMuRecord.h"

#include "LYResolveJson.h"

#include <QDateTime>

#include <limits>

namespace {

// The "data" keys in the order QJsonObject keeps them (sorted by code unit).
struct Field
{
    QLatin1String key;
    // Pointer to member, read as d.*f.value, so one loop can serve all the fields.
    const QString LYDanMuData::*value;
    bool entryOnly;
};
// The loops in write() emit rows in this order, so a new key must go in at its sorted place. The
// last row must not be entryOnly, or the size correction in write() would still hold but the order
// of keys would be the only guide to where the list ends.
const Field kFields[] = {
    {QLatin1String("avatar"), &LYDanMuData::avatar, false},
    {QLatin1String("bid"), &LYDanMuData::bid, false},
    {QLatin1String("giftCombo"), &LYDanMuData::giftCombo, false},
    {QLatin1String("giftCount"), &LYDanMuData::giftCount, false},
    {QLatin1String("giftIcon"), &LYDanMuData::giftIcon, false},
    {QLatin1String("giftId"), &LYDanMuData::giftId, false},
    {QLatin1String("giftName"), &LYDanMuData::giftName, false},
    {QLatin1String("giftPrice"), &LYDanMuData::giftPrice, false},
    {QLatin1String("giftType"), &LYDanMuData::giftType, false},
    {QLatin1String("id"), &LYDanMuData::id, false},
    {QLatin1String("level"), &LYDanMuData::level, false},
    {QLatin1String("message"), &LYDanMuData::message, false},
    {QLatin1String("name"), &LYDanMuData::name, false},
    {QLatin1String("noble"), &LYDanMuData::noble, false},
    {QLatin1String("nobleSymbol"), &LYDanMuData::nobleSymbol, true}, // entries only
    {QLatin1String("platform"), &LYDanMuData::platform, false},
    {QLatin1String("time"), &LYDanMuData::time, false},
    {QLatin1String("type"), &LYDanMuData::type, false},
};

const QLatin1String kOpen("{\n    \"data\": {\n");
const QLatin1String kKeyOpen("        \"");
const QLatin1String kKeyClose("\": \"");
const QLatin1String kNext("\",\n");
const QLatin1String kLast("\"\n");
const QLatin1String kEvent("    },\n    \"event\": \"");
const QLatin1String kClose("\"\n}\n");

bool hasShortEscape(ushort u)
{
    return u == '\b' || u == '\f' || u == '\n' || u == '\r' || u == '\t';
}

// Tests p + 1 against end before reading p[1], so a high surrogate at the very end of the text
// counts as unpaired.
bool isPairAt(const ushort *p, const ushort *end)
{
    return QChar::isHighSurrogate(*p) && p + 1 != end && QChar::isLowSurrogate(p[1]);
}

// Length of the text as the JSON writer escapes it: quote and backslash
// with a backslash, control characters as the short escapes or a
// six-character escape of their code, and surrogates that form no pair as
// six-character escapes; everything else as it is.
int escapedSize(const QString &text)
{
    const ushort *p = reinterpret_cast<const ushort *>(text.constData());
    const ushort *const end = p + text.size();
    int size = text.size();
    for (; p != end; ++p) {
        const ushort u = *p;
        if (u >= 0x20 && u != '"' && u != '\\' && !QChar::isSurrogate(u))
            continue;
        // The size already counts one unit per character, so only the extra is added: 1 for a
        // two-unit escape, 5 for a six-unit one. A quote, a line feed and the control character
        // 0x01 together give 3 + 1 + 1 + 5 = 10.
        if (u == '"' || u == '\\' || hasShortEscape(u))
            size += 1;
        else if (isPairAt(p, end))
            ++p;
        else
            size += 5;
    }
    return size;
}

// Writes UTF-16 units one after another with no bounds check; the caller must have sized the
// buffer with escapedSize() for the same texts.
class Cursor
{
public:
    explicit Cursor(ushort *at)
        : m_at(at)
    {
    }
    ushort *end() const { return m_at; }

    void put(QLatin1String text)
    {
        // The cast to uchar keeps Latin-1 bytes from 0x80 up from being sign-extended when widened
        // to 16 bits.
        for (const char c : text)
            *m_at++ = uchar(c);
    }

    // Mirror of escapedSize(): a change to what is escaped here must be made there too, or the
    // text no longer fits its string.
    void putEscaped(const QString &text)
    {
        static const char hex[] = "0123456789abcdef";
        const ushort *p = reinterpret_cast<const ushort *>(text.constData());
        const ushort *const end = p + text.size();
        for (; p != end; ++p) {
            const ushort u = *p;
            if (u >= 0x20 && u != '"' && u != '\\' && !QChar::isSurrogate(u)) {
                *m_at++ = u;
                continue;
            }
            // Both halves are copied in one step; otherwise the low half would be met alone on the
            // next turn and escaped as unpaired.
            if (QChar::isSurrogate(u) && isPairAt(p, end)) {
                *m_at++ = u;
                *m_at++ = *++p;
                continue;
            }
            *m_at++ = '\\';
            switch (u) {
            case '"': *m_at++ = '"'; break;
            case '\\': *m_at++ = '\\'; break;
            case '\b': *m_at++ = 'b'; break;
            case '\f': *m_at++ = 'f'; break;
            case '\n': *m_at++ = 'n'; break;
            case '\r': *m_at++ = 'r'; break;
            case '\t': *m_at++ = 't'; break;
            // Four hex digits, highest first: 0x1f becomes a backslash, then u001f.
            default:
                *m_at++ = 'u';
                *m_at++ = uchar(hex[(u >> 12) & 0xf]);
                *m_at++ = uchar(hex[(u >> 8) & 0xf]);
                *m_at++ = uchar(hex[(u >> 4) & 0xf]);
                *m_at++ = uchar(hex[u & 0xf]);
            }
        }
    }

private:
    ushort *m_at;
};

} // namespace

namespace LYDanMuRecord {

QString write(const QString &event, const LYDanMuData &d)
{
    // Byte for byte what QJsonDocument writes for the record (Indented:
    // sorted keys, four-blank indent, final line feed), written straight
    // into one exactly sized string: chat bursts pass through here.
    int size = kOpen.size() + kEvent.size() + escapedSize(event) + kClose.size();
    int fields = 0;
    for (const Field &f : kFields) {
        if (f.entryOnly && !d.hasNobleSymbol)
            continue;
        // Each field is counted as if another followed. Key "id" with value "7" takes 9 + 2 + 4 +
        // 1 + 3 = 19 units.
        size += kKeyOpen.size() + f.key.size() + kKeyClose.size() + escapedSize(d.*f.value) + kNext.size();
        ++fields;
    }
    // The last field ends without a comma, one unit shorter than was counted.
    size -= kNext.size() - kLast.size();

    QString text(size, Qt::Uninitialized);
    Cursor out(reinterpret_cast<ushort *>(text.data()));
    out.put(kOpen);
    for (const Field &f : kFields) {
        if (f.entryOnly && !d.hasNobleSymbol)
            continue;
        out.put(kKeyOpen);
        out.put(f.key);
        out.put(kKeyClose);
        out.putEscaped(d.*f.value);
        // fields, counted in the first pass, runs down to 0 exactly at the last field written,
        // whether or not nobleSymbol was skipped.
        out.put(--fields ? kNext : kLast);
    }
    out.put(kEvent);
    out.putEscaped(event);
    out.put(kClose);
    Q_ASSERT(out.end() == reinterpret_cast<const ushort *>(text.constData()) + size);
    return text;
}

// The time is taken here, not when the record is written; a ClockPin must therefore be alive
// during this call to have effect.
LYDanMuData newData(const QString &type, const QString &platform)
{
    LYDanMuData d;
    d.type = type;
    d.platform = platform;
    d.time = timeNow();
    return d;
}

namespace {
constexpr qint64 kNoPin = std::numeric_limits<qint64>::min();
thread_local qint64 pinnedSecond = kNoPin;
} // namespace

// Saves the pin it replaces, so pins can nest. They must end in reverse order and on the thread
// that made them, since pinnedSecond is separate for each thread.
ClockPin::ClockPin(qint64 unixSecond) : m_before(pinnedSecond)
{
    pinnedSecond = unixSecond;
}

ClockPin::~ClockPin()
{
    pinnedSecond = m_before;
}

QString timeNow()
{
    // The value changes once a second; working it out goes through the time
    // zone rules, so each thread does that once per second only.
    thread_local qint64 cachedSecond = std::numeric_limits<qint64>::min();
    thread_local QString cachedText;
    // The cache below is keyed by the second itself, so pinned and real times can share it without
    // mixing up their texts.
    const qint64 second = pinnedSecond != kNoPin ? pinnedSecond : QDateTime::currentMSecsSinceEpoch() / 1000;
    if (second != cachedSecond) {
        // Built in local time, so the zone shifts the result: for Unix second 100000 a machine on
        // UTC+8 gives 100000, one on UTC gives 100000 - 28800 = 71200.
        const QDateTime origin(QDate(1970, 1, 1), QTime(8, 0, 0), Qt::LocalTime);
        cachedText = QString::number(second - origin.toSecsSinceEpoch());
        cachedSecond = second;
    }
    return cachedText;
}

// Starts from an empty object and passes the same text through one setString() call per key; the
// values, isLive included, go in as strings.
QString writeRoomInfo(const QString &attention, const QString &online, const QString &weight,
                      const QString &isLive)
{
    LYResolveJson *json = LYResolveJson::instance();
    QString record = QStringLiteral("{}");
    json->setString(record, QStringLiteral("attention"), attention);
    json->setString(record, QStringLiteral("online"), online);
    json->setString(record, QStringLiteral("weight"), weight);
    json->setString(record, QStringLiteral("isLive"), isLive);
    return record;
}

} // namespace LYDanMuRecord

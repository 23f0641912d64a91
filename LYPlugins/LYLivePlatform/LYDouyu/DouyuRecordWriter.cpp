/*
 * Turns parsed chat messages into the texts the host shows, handing each to the sink together with
 * its kind. write picks a method by the message's type; that method fills a record from the fields
 * common to all users, adds its own, and calls the sink before it returns. Gift names, icons and
 * prices come from the lookup given at construction, avatars from an address prefix computed there
 * once. Nothing changes after construction, so messages do not influence each other.
 */
#include "DouyuRecordWriter.h"

#include "LYDanMuRecord.h"
#include "LYServiceConfig.h"
#include "LYTranslation.h"

#include <algorithm>

namespace Rara {

namespace {

const QString kPlatform = QStringLiteral("douyu");

// Fields every record of a user carries.
LYDanMuData userData(const DouyuMessage &message, const QString &type)
{
    // A field the message lacks stays empty; the time is taken here and not read from the message.
    LYDanMuData d;
    d.type = type;
    d.platform = kPlatform;
    d.id = message.value(QStringLiteral("uid"));
    d.name = message.value(QStringLiteral("nn"));
    d.level = message.value(QStringLiteral("level"));
    d.time = LYDanMuRecord::timeNow();
    return d;
}

} // namespace

DouyuRecordWriter::DouyuRecordWriter(GiftLookup gifts, Sink sink)
    : DouyuRecordWriter(std::move(gifts), std::move(sink), LYServiceConfig::url(QStringLiteral("douyu.avatar")))
{
}

DouyuRecordWriter::DouyuRecordWriter(GiftLookup gifts, Sink sink, const QUrl &avatarHost)
    : m_gifts(std::move(gifts))
    , m_sink(std::move(sink))
    , m_avatarHost(avatarHost)
{
    // A URL can be valid and still have no host, so both are checked. The prefix stays empty
    // otherwise, which is what avatarAddress tests.
    if (m_avatarHost.isValid() && !m_avatarHost.host().isEmpty()) {
        QUrl prefix = m_avatarHost;
        prefix.setPath(QStringLiteral("/upload/"));
        prefix.setQuery(QString());
        prefix.setFragment(QString());
        m_avatarPrefix = prefix.toString(QUrl::FullyEncoded);
    }
}

void DouyuRecordWriter::write(const DouyuMessage &message) const
{
    const QString type = message.type();
    if (type == QLatin1String("chatmsg"))
        writeChat(message);
    else if (type == QLatin1String("dgb"))
        writeGift(message);
    else if (type == QLatin1String("uenter"))
        writeEntry(message);
}

QString DouyuRecordWriter::avatarAddress(const QString &ic) const
{
    if (m_avatarPrefix.isEmpty())
        return QString();
    // Parsing has already removed one layer of escaping; a "@S" still present is a path separator
    // that was escaped twice. "a@Sb" ends up as "/upload/a/b_big.jpg".
    QString path = ic;
    path.replace(QLatin1String("@S"), QLatin1String("/"));
    // Paths of letters, digits and "-._~/" stand in the address as they
    // are; anything else is left to QUrl's encoding.
    const bool plain = std::all_of(path.cbegin(), path.cend(), [](QChar c) {
        const ushort u = c.unicode();
        return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-' || u == '.'
               || u == '_' || u == '~' || u == '/';
    });
    if (plain)
        return m_avatarPrefix + path + QLatin1String("_big.jpg");
    // Joining the texts would let a "?" or "#" in the path start a query or fragment; setPath
    // keeps them in the path and encodes them, as it does a space to "%20".
    QUrl url = m_avatarHost;
    url.setPath(QStringLiteral("/upload/") + path + QStringLiteral("_big.jpg"));
    url.setQuery(QString());
    url.setFragment(QString());
    return url.toString(QUrl::FullyEncoded);
}

QString DouyuRecordWriter::nobleSymbol(const QString &nl)
{
    static const char *const ranks[] = {
        "LYDanMuNorblesknight", "LYDanMuNorblesViscount", "LYDanMuNorblesCount", "LYDanMuNorblesDuke",
        "LYDanMuNorblesking",   "LYDanMuNorblesEmperor",  "LYDanMuNorblesRanger",
    };
    // Ranks count from 1 and the table from 0: "1" takes the first key and "7" the last. "0", "8",
    // an empty text and a non-number all take the tycoon's key.
    bool ok = false;
    const int rank = nl.toInt(&ok);
    const char *key = (ok && rank >= 1 && rank <= 7) ? ranks[rank - 1] : "LYDanMuNorblesLocalTycoon";
    return LYTranslation::instance()->getTranlation(QString::fromLatin1(key));
}

void DouyuRecordWriter::writeChat(const DouyuMessage &message) const
{
    LYDanMuData d = userData(message, QStringLiteral("1"));
    d.message = message.value(QStringLiteral("txt"));
    d.avatar = avatarAddress(message.value(QStringLiteral("ic")));
    // Either one is enough for a record; only a message with neither is dropped.
    if (d.name.isEmpty() && d.message.isEmpty())
        return;
    if (m_sink)
        m_sink(LYDanMuRecord::write(LYDanMuRecord::barrage(), d), DanMuBarrage);
}

void DouyuRecordWriter::writeGift(const DouyuMessage &message) const
{
    LYDanMuData d = userData(message, QStringLiteral("2"));
    d.giftId = message.value(QStringLiteral("gfid"));
    if (d.name.isEmpty() && d.giftId.isEmpty())
        return;

    // Without a lookup the gift is still reported, with an empty entry and so a price of 0.
    const LYGiftEntry gift = m_gifts ? m_gifts(d.giftId) : LYGiftEntry();
    d.giftName = gift.name;
    d.giftIcon = gift.iconUrl;
    // Prices are in hundredths, taken with six significant digits; a missing
    // or non-numeric price counts as 0.
    const double price = gift.price.isDouble() ? QString::number(gift.price.toDouble(), 'g', 6).toDouble() : 0.0;

    // The count is kept as text for the record; a missing one becomes "1", so the total below
    // covers one gift.
    d.giftCount = message.value(QStringLiteral("gfcnt"));
    if (d.giftCount.isEmpty())
        d.giftCount = QStringLiteral("1");
    // The price is a double, so the product cannot overflow an int. A count of 3 at price 1000
    // gives 3 * 1000 / 100, written "30".
    d.giftPrice = QString::number(d.giftCount.toInt() * price / 100, 'g', 6);
    d.giftType = message.intValue(QStringLiteral("gs")) == 1 ? QStringLiteral("1") : QStringLiteral("0");
    d.giftCombo = QString::number(message.intValue(QStringLiteral("hits")));
    d.avatar = avatarAddress(message.value(QStringLiteral("ic")));
    if (m_sink)
        m_sink(LYDanMuRecord::write(LYDanMuRecord::giftBarrage(), d), DanMuGift);
}

void DouyuRecordWriter::writeEntry(const DouyuMessage &message) const
{
    LYDanMuData d = userData(message, QStringLiteral("3"));
    // The sink is called twice for one entry, first with the plain line and then with the record.
    if (m_sink)
        m_sink(d.name + LYTranslation::instance()->getTranlation(QStringLiteral("LYIntoRoom")), DanMuText);

    // Only a user with an "nl" value gets an avatar. For the others "0" is set before nobleSymbol
    // is asked, so the record carries a rank and a symbol text in either case.
    d.noble = message.value(QStringLiteral("nl"));
    if (d.noble.isEmpty())
        d.noble = QStringLiteral("0");
    else
        d.avatar = avatarAddress(message.value(QStringLiteral("ic")));
    d.hasNobleSymbol = true;
    d.nobleSymbol = nobleSymbol(d.noble);
    if (m_sink)
        m_sink(LYDanMuRecord::write(LYDanMuRecord::joinBarrage(), d), DanMuJoin);
}

} // namespace Rara

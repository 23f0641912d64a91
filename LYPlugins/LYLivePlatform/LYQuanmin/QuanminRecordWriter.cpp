/*
 * Turns each chat message into one record for the sink. write picks the writer by the message's
 * kind, and the templates let it read a JSON view or a QJsonObject with the same code. Each writer
 * fills an LYDanMuData started by baseData, serialises it with the layout for its kind and passes
 * it on with the matching tag. Gifts also go through the look-up for icon and price. The writers
 * keep no state between messages.
 */
#include "QuanminRecordWriter.h"

#include "LYDanMuRecord.h"
#include "LYGiftTable.h"
#include "LYJsonText.h"
#include "LYTranslation.h"

#include <QJsonObject>


namespace Rara {

namespace {

const QString kPlatform = QStringLiteral("quanmin");

// Strict: a number or any other non-string value gives an empty text. The ids go through textOf
// instead.
template <typename Object>
QString stringOf(const Object &object, const char *key)
{
    const auto value = object.value(QLatin1String(key));
    return value.isString() ? value.toString() : QString();
}

template <typename Object>
QString textOf(const Object &object, const char *key)
{
    return LYJsonText::text(object.value(QLatin1String(key)));
}

template <typename Object>
qint64 integerOf(const Object &object, const char *key)
{
    return LYJsonText::integer(object.value(QLatin1String(key)));
}

// A flag the platform sends as 1, as a number or a text.
template <typename Object>
bool isSet(const Object &object, const char *key)
{
    return integerOf(object, key) == 1;
}

// The type is "1" for chat, "2" for a gift and "3" for an entry. The time is when the record is
// built, not one taken from the message.
LYDanMuData baseData(const char *type)
{
    LYDanMuData d;
    d.type = QString::fromLatin1(type);
    d.platform = kPlatform;
    d.time = LYDanMuRecord::timeNow();
    return d;
}

} // namespace

QString QuanminRecordWriter::defaultGiftEntry(const QString &giftId)
{
    return LYGiftTable::iconOnlyDefaultEntry(giftId);
}

// Types 1 and 2 are renamed to 101 and 102; any other type keeps its number, so 7 gives "7". The
// result serves both as the look-up key and as the id in the record, so the two agree.
QString QuanminRecordWriter::giftId(int giftType)
{
    if (giftType == 1)
        return QStringLiteral("101");
    if (giftType == 2)
        return QStringLiteral("102");
    return QString::number(giftType);
}

// The manager label is translated once here, so a later change of language does not reach this
// writer. Without a valid host the avatar prefix stays empty, which entryAvatar takes as having no
// image host.
QuanminRecordWriter::QuanminRecordWriter(GiftLookup gifts, Sink sink, const QUrl &avatarHost)
    : m_gifts(std::move(gifts))
    , m_sink(std::move(sink))
    , m_managerLabel(LYTranslation::instance()->getTranlation(QStringLiteral("LYHousingManagement")))
{
    if (avatarHost.isValid() && !avatarHost.host().isEmpty()) {
        // The setting gives scheme, host and port; the path comes from the message.
        const QUrl origin =
            avatarHost.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo);
        m_avatarPrefix = origin.toString(QUrl::FullyEncoded) + QLatin1Char('/');
    }
}

// A message of unknown kind produces no record, and without a sink nothing is built at all.
void QuanminRecordWriter::write(const QuanminMessage &message) const
{
    if (!m_sink)
        return;
    message.visit([this, &message](const auto &inner) {
        switch (message.kind()) {
        case QuanminMessage::Kind::Chat:
            writeChat(inner);
            break;
        case QuanminMessage::Kind::Gift:
            writeGift(inner, message.giftType());
            break;
        case QuanminMessage::Kind::Entry:
            writeEntry(inner);
            break;
        case QuanminMessage::Kind::Unknown:
            break;
        }
    });
}

template <typename Inner>
void QuanminRecordWriter::writeChat(const Inner &inner) const
{
    // A missing or non-object "user" becomes an empty object, so the record is still written, with
    // the sender's fields empty.
    const auto user = inner.value(QLatin1String("user")).toObject();
    LYDanMuData d = baseData("1");
    d.bid = textOf(inner, "pid");
    d.id = textOf(user, "id");
    const QString nick = stringOf(user, "nick");
    d.name = isSet(user, "uman") ? m_managerLabel + nick : nick;
    d.message = stringOf(inner, "text");
    d.avatar = stringOf(user, "avatar");
    m_sink(LYDanMuRecord::write(LYDanMuRecord::barrage(), d), DanMuBarrage);
}

template <typename Inner>
void QuanminRecordWriter::writeGift(const Inner &inner, int giftType) const
{
    const auto user = inner.value(QLatin1String("user")).toObject();
    const QString id = giftId(giftType);
    const qint64 number = integerOf(inner, "number");
    // Without a look-up a default entry stands in, so the gift is still reported.
    const LYGiftEntry entry = m_gifts ? m_gifts(id) : LYGiftEntry();

    LYDanMuData d = baseData("2");
    d.bid = textOf(inner, "pid");
    d.id = textOf(user, "id");
    d.name = stringOf(user, "nick");
    d.avatar = stringOf(user, "avatar");
    d.giftType = QStringLiteral("0");
    d.giftName = stringOf(inner, "text");
    d.giftId = id;
    d.giftCount = QString::number(number);
    d.giftIcon = entry.iconUrl;
    // Prices are in hundredths.
    d.giftPrice = QString::number(entry.priceNumber() * double(number) / 100.0, 'g', 6);
    // The combo comes from "count", while the number of gifts above comes from "number"; the two
    // are separate fields of the message.
    d.giftCombo = QString::number(integerOf(inner, "count"));
    m_sink(LYDanMuRecord::write(LYDanMuRecord::giftBarrage(), d), DanMuGift);
}

// Only big users get an avatar and the noble flag "1"; for others the avatar is left unset.
// Neither the sender's id nor the "pid" is filled in for an entry.
template <typename Inner>
void QuanminRecordWriter::writeEntry(const Inner &inner) const
{
    const auto user = inner.value(QLatin1String("user")).toObject();
    const bool vip = isSet(user, "is_big_user");
    LYDanMuData d = baseData("3");
    d.noble = vip ? QStringLiteral("1") : QStringLiteral("0");
    d.name = stringOf(user, "nick");
    if (vip)
        d.avatar = entryAvatar(stringOf(user, "avatar"));
    m_sink(LYDanMuRecord::write(LYDanMuRecord::joinBarrage(), d), DanMuJoin);
}

// A text that contains a web scheme is returned unchanged. Any other loses its first two
// characters and gets the host prefix and a size suffix: "0-face.jpg" becomes the prefix followed
// by "face.jpg-small".
QString QuanminRecordWriter::entryAvatar(const QString &avatar) const
{
    if (avatar.contains(QLatin1String("http://")) || avatar.contains(QLatin1String("https://")))
        return avatar;
    // Without a host or an avatar the result is empty, rather than an address made only of the
    // prefix and suffix.
    if (m_avatarPrefix.isEmpty() || avatar.isEmpty())
        return QString();
    return m_avatarPrefix + avatar.mid(2) + QStringLiteral("-small");
}

} // namespace Rara

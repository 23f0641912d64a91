#include "QuanminRecordWriter.h"

#include "LYDanMuRecord.h"
#include "LYGiftTable.h"
#include "LYJsonText.h"
#include "LYTranslation.h"

#include <QJsonObject>


namespace Rara {

namespace {

const QString kPlatform = QStringLiteral("quanmin");

QString stringOf(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? value.toString() : QString();
}

QString textOf(const QJsonObject &object, const char *key)
{
    return LYJsonText::text(object.value(QLatin1String(key)));
}

qint64 integerOf(const QJsonObject &object, const char *key)
{
    return LYJsonText::integer(object.value(QLatin1String(key)));
}

// A flag the platform sends as 1, as a number or a text.
bool isSet(const QJsonObject &object, const char *key)
{
    return integerOf(object, key) == 1;
}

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

QString QuanminRecordWriter::giftId(int giftType)
{
    if (giftType == 1)
        return QStringLiteral("101");
    if (giftType == 2)
        return QStringLiteral("102");
    return QString::number(giftType);
}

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

void QuanminRecordWriter::write(const QuanminMessage &message) const
{
    if (!m_sink)
        return;
    switch (message.kind()) {
    case QuanminMessage::Kind::Chat:
        writeChat(message);
        break;
    case QuanminMessage::Kind::Gift:
        writeGift(message);
        break;
    case QuanminMessage::Kind::Entry:
        writeEntry(message);
        break;
    case QuanminMessage::Kind::Unknown:
        break;
    }
}

void QuanminRecordWriter::writeChat(const QuanminMessage &message) const
{
    const QJsonObject user = message.user();
    LYDanMuData d = baseData("1");
    d.bid = textOf(message.inner(), "pid");
    d.id = textOf(user, "id");
    const QString nick = stringOf(user, "nick");
    d.name = isSet(user, "uman") ? m_managerLabel + nick : nick;
    d.message = stringOf(message.inner(), "text");
    d.avatar = stringOf(user, "avatar");
    m_sink(LYDanMuRecord::write(LYDanMuRecord::barrage(), d), DanMuBarrage);
}

void QuanminRecordWriter::writeGift(const QuanminMessage &message) const
{
    const QJsonObject &inner = message.inner();
    const QJsonObject user = message.user();
    const QString id = giftId(message.giftType());
    const qint64 number = integerOf(inner, "number");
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
    d.giftCombo = QString::number(integerOf(inner, "count"));
    m_sink(LYDanMuRecord::write(LYDanMuRecord::giftBarrage(), d), DanMuGift);
}

void QuanminRecordWriter::writeEntry(const QuanminMessage &message) const
{
    const QJsonObject user = message.user();
    const bool vip = isSet(user, "is_big_user");
    LYDanMuData d = baseData("3");
    d.noble = vip ? QStringLiteral("1") : QStringLiteral("0");
    d.name = stringOf(user, "nick");
    if (vip)
        d.avatar = entryAvatar(stringOf(user, "avatar"));
    m_sink(LYDanMuRecord::write(LYDanMuRecord::joinBarrage(), d), DanMuJoin);
}

QString QuanminRecordWriter::entryAvatar(const QString &avatar) const
{
    if (avatar.contains(QLatin1String("http://")) || avatar.contains(QLatin1String("https://")))
        return avatar;
    if (m_avatarPrefix.isEmpty() || avatar.isEmpty())
        return QString();
    return m_avatarPrefix + avatar.mid(2) + QStringLiteral("-small");
}

} // namespace Rara

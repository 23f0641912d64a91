#pragma once

// What a chat hands its host, one short line each, for comparing the order
// of records, room figures and status lines; and the table of a host that
// ends the chat from one of its callbacks. Include from tests only.

#include "LYDanMuRecord.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QTest>

namespace LYTest {

// "status <line>", "gift <sender>", "chat <message>"; other kinds as kind
// and text.
inline QString describedRecord(const QString &text, int kind)
{
    const auto data = [&] {
        return QJsonDocument::fromJson(text.toUtf8()).object().value(QStringLiteral("data")).toObject();
    };
    switch (kind) {
    case DanMuStatus:
        return QStringLiteral("status ") + text;
    case DanMuGift:
        return QStringLiteral("gift ") + data().value(QStringLiteral("name")).toString();
    case DanMuBarrage:
        return QStringLiteral("chat ") + data().value(QStringLiteral("message")).toString();
    default:
        return QString::number(kind) + QLatin1Char(' ') + text;
    }
}

// "figures <online>".
inline QString describedFigures(const QString &roomInfo)
{
    return QStringLiteral("figures ")
           + QJsonDocument::fromJson(roomInfo.toUtf8()).object().value(QStringLiteral("online")).toString();
}

// Columns "deletes" (the host deletes the chat, else stops it) and "held" (a
// gift waits for the first gift list when the callback comes).
inline void addHostEndsTheChatRows()
{
    QTest::addColumn<bool>("deletes");
    QTest::addColumn<bool>("held");
    QTest::newRow("stop") << false << false;
    QTest::newRow("stop, gift held") << false << true;
    QTest::newRow("delete") << true << false;
    QTest::newRow("delete, gift held") << true << true;
}

} // namespace LYTest

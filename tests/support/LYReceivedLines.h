#pragma once

// What a chat receiver's receiveMsg reported, on the test's thread, with the
// views tests take of it. Include from tests only.

#include "LYDanMuRecord.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

namespace LYTest {

struct LYReceived
{
    QString text;
    int kind = 0;
    QJsonObject record() const { return QJsonDocument::fromJson(text.toUtf8()).object(); }
    QJsonObject data() const { return record().value(QStringLiteral("data")).toObject(); }
    QString event() const { return record().value(QStringLiteral("event")).toString(); }
};

class LYReceivedLines
{
public:
    // Connect receiveMsg here.
    void add(const QString &text, int kind) { m_all.append({text, kind}); }

    const QList<LYReceived> &all() const { return m_all; }
    int size() const { return m_all.size(); }
    QStringList statusLines() const
    {
        QStringList out;
        for (const LYReceived &r : m_all) {
            if (r.kind == DanMuStatus)
                out << r.text;
        }
        return out;
    }
    // Everything but the status lines.
    QList<LYReceived> records() const
    {
        QList<LYReceived> out;
        for (const LYReceived &r : m_all) {
            if (r.kind != DanMuStatus)
                out << r;
        }
        return out;
    }

private:
    QList<LYReceived> m_all;
};

} // namespace LYTest

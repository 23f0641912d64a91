#pragma once

// The receiver against the loopback chat host, with the web host's address
// for its room pages, a short pause between polls, and what it reports.
#include "ChushouDM.h"
#include "LYDanMuRecord.h"
#include "LYFakeChushouChat.h"
#include "LYTempAppData.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

// What receiveMsg reported, on the test's thread.
struct ChushouReceived
{
    QString text;
    int kind = 0;
    QString field(const char *key) const
    {
        return QJsonDocument::fromJson(text.toUtf8())
            .object()
            .value(QStringLiteral("data"))
            .toObject()
            .value(QLatin1String(key))
            .toString();
    }
};

struct ChushouRig
{
    // A web host nobody listens on: the receiver only reads room addresses
    // against it.
    static QString webOrigin() { return QStringLiteral("http://127.0.0.1:9"); }
    static QString room(const QString &id = QStringLiteral("12345"))
    {
        return webOrigin() + QStringLiteral("/room/") + id + QStringLiteral(".htm");
    }

    LYTest::LYTempAppData appData;
    LYTest::LYFakeChushouChat chat;
    std::unique_ptr<Rara::ChushouDM> dm;
    QList<ChushouReceived> got;

    bool setUp(int pauseMs = 20)
    {
        if (!chat.listen())
            return false;
        appData.writeServices({{QStringLiteral("chushou.chat"), chat.origin()},
                               {QStringLiteral("chushou.web"), webOrigin()}});
        dm.reset(new Rara::ChushouDM);
        dm->setPollPause(pauseMs);
        QObject::connect(dm.get(), &Rara::ChushouDM::receiveMsg,
                         [this](QString text, int kind) { got.append({text, kind}); });
        return true;
    }

    QStringList statusLines() const
    {
        QStringList out;
        for (const ChushouReceived &r : got) {
            if (r.kind == DanMuStatus)
                out << r.text;
        }
        return out;
    }

    QList<ChushouReceived> records() const
    {
        QList<ChushouReceived> out;
        for (const ChushouReceived &r : got) {
            if (r.kind != DanMuStatus)
                out << r;
        }
        return out;
    }

    QStringList messages() const
    {
        QStringList out;
        for (const ChushouReceived &r : records())
            out << r.field("message");
        return out;
    }
};

// The status lines of a start that found its room.
inline QStringList chushouStartLines()
{
    return {LYDanMuStatusText::prepareDanMu(), LYDanMuStatusText::prepareServer(), LYDanMuStatusText::connected()};
}

#pragma once

// The receiver against the loopback chat host, with the web host's address
// for its room pages, a short pause between polls, and what it reports.
#include "ChushouDM.h"
#include "LYDanMuRecord.h"
#include "LYFakeChushouChat.h"
#include "LYReceivedLines.h"
#include "LYTempAppData.h"

#include <memory>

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
    // Before the receiver, which may still report as it goes.
    LYTest::LYReceivedLines got;
    std::unique_ptr<Rara::ChushouDM> dm;

    bool setUp(int pauseMs = 20)
    {
        if (!chat.listen())
            return false;
        appData.writeServices({{QStringLiteral("chushou.chat"), chat.origin()},
                               {QStringLiteral("chushou.web"), webOrigin()}});
        dm.reset(new Rara::ChushouDM);
        dm->setPollPause(pauseMs);
        QObject::connect(dm.get(), &Rara::ChushouDM::receiveMsg,
                         [this](QString text, int kind) { got.add(text, kind); });
        return true;
    }

    QStringList statusLines() const { return got.statusLines(); }
    QList<LYTest::LYReceived> records() const { return got.records(); }

    QStringList messages() const
    {
        QStringList out;
        for (const LYTest::LYReceived &r : records())
            out << r.data().value(QStringLiteral("message")).toString();
        return out;
    }
};

// The status lines of a start that found its room.
inline QStringList chushouStartLines()
{
    return {LYDanMuStatusText::prepareDanMu(), LYDanMuStatusText::prepareServer(), LYDanMuStatusText::connected()};
}

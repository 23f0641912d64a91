// A Huomao room: its chat is the CC chat page, so the CC web host (identifier
// service, room page, gift list) and chat websocket; the Huomao web host and
// channel API give the room's figures.
#include "LYFakeHuomaoWeb.h"
#include "LYFakeWyccServer.h"
#include "LYFakeWyccWeb.h"
#include "LYSimulatedRoom.h"

namespace {

class LYHuomaoSimulatedRoom : public LYSimulatedRoom
{
public:
    QString pluginName() const override { return QStringLiteral("LYHuomao"); }

    // Short-circuits: a server that fails keeps the later ones from starting.
    bool listen() override { return m_chat.listen() && m_ccWeb.listen() && m_web.listen(); }

    QList<QPair<QString, QString>> addresses() const override
    {
        // Three of the names share the CC web origin, so that one server answers for login, room
        // page and gift list.
        return {{QStringLiteral("wycc.chat"), m_chat.url()},
                {QStringLiteral("wycc.login"), m_ccWeb.origin()},
                {QStringLiteral("wycc.web"), m_ccWeb.origin()},
                {QStringLiteral("giftlist.api"), m_ccWeb.origin()},
                {QStringLiteral("huomao.web"), m_web.webOrigin()},
                {QStringLiteral("huomao.api"), m_web.apiOrigin()},
                {QStringLiteral("huomao.ingest"), QStringLiteral("rtmp://127.0.0.1:1935")}};
    }

    // Chat and figures come from different hosts here, so the two room addresses differ.
    QString danmuRoom() const override { return m_ccWeb.url(QStringLiteral("/361433")); }
    QString roomInfoRoom() const override { return m_web.roomAddress(); }
    // Both must hold: the matching message has been recorded and at least one client counts as
    // keyed.
    bool chatJoined() const override { return !m_chat.messagesOf(512, 1).isEmpty() && m_chat.keyedClients() > 0; }

    void audienceStep(int step) override
    {
        static const char *const names[] = {"猫粉", "夜猫子", "围观群众"};
        static const char *const lines[] = {"晚上好", "火猫见", "主播加油"};
        const QString name = QString::fromUtf8(names[step % 3]);
        // Gifts fall on even steps and entries on odd ones, so the two tests never compete. Step 2
        // sends 1001 and step 6 sends 1002; as the step is even, the last value is 1 each time.
        // Step 5 is the first entry.
        if (step % 4 == 2)
            m_chat.pushGift({name, step % 8 == 2 ? 1001 : 1002, 1 + step % 2});
        else if (step % 6 == 5)
            m_chat.pushEntries({{name, 6, 0, 6}});
        else
            m_chat.pushChat(900000 + step % 3, name, QString::fromUtf8(lines[step % 3]));
    }

private:
    LYTest::LYFakeWyccServer m_chat;
    LYTest::LYFakeWyccWeb m_ccWeb;
    LYTest::LYFakeHuomaoWeb m_web;
};

} // namespace

LY_REGISTER_SIMULATED_ROOM("huomao", LYHuomaoSimulatedRoom)

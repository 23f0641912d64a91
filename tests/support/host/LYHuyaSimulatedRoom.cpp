// A Huya room: the web root (room page, gift list, user information), the
// user centre, and the chat's entry and proxy listeners.
#include "LYFakeHuyaServer.h"
#include "LYFakeHuyaWeb.h"
#include "LYSimulatedRoom.h"

namespace {

class LYHuyaSimulatedRoom : public LYSimulatedRoom
{
public:
    QString pluginName() const override { return QStringLiteral("LYHuya"); }

    bool listen() override
    {
        if (!m_chat.listen() || !m_web.listen())
            return false;
        using LYTest::LYHttpAnswer;
        // The path must match the one in danmuRoom(), and the ids in the script repeat it. Both
        // counts are written with thousands separators, as in "8,888", so a reader has to allow
        // for the comma.
        m_web.web().setAnswer(QStringLiteral("/520520"),
                              LYHttpAnswer::make(200,
                                                 "<html><script>var TT_PROFILE_INFO = {\"id\":520520,\"sid\":520520,"
                                                 "\"channel\":520520};</script><div id=\"activityCount\">8,888</div>"
                                                 " <em id=\"live-count\">12,345</em></html>",
                                                 "text/html; charset=utf-8"));
        // Only the gift ids the plug-in prices (4 and 12 among them) carry a price.
        m_web.web().setAnswer(QStringLiteral("/api/v1/platform_gift/info"),
                              LYHttpAnswer::make(200,
                                                 "{\"code\":0,\"data\":{\"4\":{\"name\":\"虎粮\",\"price\":100,\"iconUrl\":\"\"},"
                                                 "\"12\":{\"name\":\"飞机\",\"price\":50000,\"iconUrl\":\"\"}}}",
                                                 "application/json; charset=utf-8"));
        return true;
    }

    QList<QPair<QString, QString>> addresses() const override
    {
        // The room page, the user information and the gift list share one origin; the user centre
        // has its own, and the chat is given by its entry address only.
        return {{QStringLiteral("huya.chat"), m_chat.entryUrl()},
                {QStringLiteral("huya.web"), m_web.webOrigin()},
                {QStringLiteral("huya.userinfo"), m_web.webOrigin()},
                {QStringLiteral("huya.usercentre"), m_web.centreOrigin()},
                {QStringLiteral("giftlist.api"), m_web.webOrigin()}};
    }

    QString danmuRoom() const override { return m_web.webOrigin() + QStringLiteral("/520520"); }
    // One page serves both purposes, so a change to the chat room's address moves the figures room
    // too.
    QString roomInfoRoom() const override { return danmuRoom(); }
    bool chatJoined() const override
    {
        // Reaching the entry listener is not enough: a command of type 1 must have been recorded
        // and a client must be open on the proxy listener.
        return !m_chat.commandsOfType(1).isEmpty() && m_chat.openClients(LYTest::LYFakeHuyaServer::Proxy) > 0;
    }

    void audienceStep(int step) override
    {
        static const char *const names[] = {"虎迷", "夜猫子", "路人甲", "老观众"};
        static const char *const lines[] = {"主播晚上好", "666", "这波操作可以", "来了来了"};
        // Id and name turn together, so step 3 and step 7 are both 700003 with the fourth name.
        const qint64 uid = 700000 + step % 4;
        const QString name = QString::fromUtf8(names[step % 4]);
        // A round of seven steps has five chat lines, one gift and one entry. Seven and four share
        // no factor, so the gifts pass through all four viewers: steps 3, 10, 17 and 24 use names
        // 3, 2, 1 and 0.
        switch (step % 7) {
        case 3:
            // The gift names must match those in the list set by listen(), which is where their
            // prices stand. Step 3 sends one 飞机, step 10 two 虎粮 and step 17 three 飞机.
            m_chat.pushGift(uid, name, step % 14 == 3 ? QStringLiteral("飞机") : QStringLiteral("虎粮"), 1 + step % 3);
            break;
        case 6:
            // Entries carry a name but no uid, unlike chat lines and gifts.
            m_chat.pushEntry(name, QStringLiteral("公爵"));
            break;
        default:
            m_chat.pushChat(uid, name, QString::fromUtf8(lines[step % 4]));
        }
    }

private:
    LYTest::LYFakeHuyaServer m_chat;
    LYTest::LYFakeHuyaWeb m_web;
};

} // namespace

LY_REGISTER_SIMULATED_ROOM("huya", LYHuyaSimulatedRoom)

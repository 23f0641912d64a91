// A Quanmin room: the mobile web host (room look-up), the web host (room
// figures), the chat server it logs in to and the gift list.
#include "LYFakeHttpServer.h"
#include "LYFakeQuanminServer.h"
#include "LYFakeQuanminWeb.h"
#include "LYSimulatedRoom.h"

namespace {

// The gift list service's answer, keyed by gift id with the id repeated as text inside each entry.
// 57 is the id that audienceStep sends for 飞机, so the two places have to change together.
const char kGiftList[] = "{\"code\": 0, \"data\": {"
                         "\"101\": {\"name\": \"小心心\", \"id\": \"101\", \"price\": 100, \"iconUrl\": \"https://gift.example/101.png\"},"
                         "\"57\": {\"name\": \"飞机\", \"id\": \"57\", \"price\": 50000, \"iconUrl\": \"https://gift.example/57.png\"}}}";

class LYQuanminSimulatedRoom : public LYSimulatedRoom
{
public:
    QString pluginName() const override { return QStringLiteral("LYQuanmin"); }

    bool listen() override
    {
        // The first fake that cannot listen ends the start, and the gift list is then left unset.
        if (!m_chat.listen() || !m_web.listen() || !m_gifts.listen())
            return false;
        // QByteArray takes the list up to its terminating null, so no length has to be kept beside
        // the text.
        m_gifts.setAnswer(QStringLiteral("/api/v1/platform_gift/info"),
                          LYTest::LYHttpAnswer::make(200, QByteArray(kGiftList), "application/json"));
        return true;
    }

    QList<QPair<QString, QString>> addresses() const override
    {
        // The chat entry is a tcp address built from the port, so it needs a listening chat
        // server. The one web fake gives separate origins for the mobile look-up and the web
        // figures.
        return {{QStringLiteral("quanmin.chat"), QStringLiteral("tcp://127.0.0.1:%1").arg(m_chat.port())},
                {QStringLiteral("quanmin.mobile"), m_web.mobileOrigin()},
                {QStringLiteral("quanmin.web"), m_web.webOrigin()},
                {QStringLiteral("quanmin.avatar"), QStringLiteral("https://avatar.example")},
                {QStringLiteral("giftlist.api"), m_gifts.urlText(QString())}};
    }

    // The room key and number of the fakes.
    QString danmuRoom() const override
    {
        // This is the public form of the room's address, not a loopback one: the plug-in gets to
        // the fakes through the entries of addresses(). The last path segment has to stay the key
        // that the web fake holds.
        return QStringLiteral("https://www.quanmin.tv/") + QString::fromLatin1(LYTest::LYFakeQuanminWeb::kRoomKey);
    }
    QString roomInfoRoom() const override { return danmuRoom(); }
    // One recorded login is enough to let the audience start.
    bool chatJoined() const override { return !m_chat.logins().isEmpty(); }

    // Works by remainders of step, which must not be negative: of each six steps, the third gives
    // a gift, the sixth is an entry and the other four chat. The four names go with uids 300000 to
    // 300003.
    void audienceStep(int step) override
    {
        using S = LYTest::LYFakeQuanminServer;
        static const char *const names[] = {"全民迷", "夜猫子", "路人甲", "老观众"};
        static const char *const lines[] = {"主播晚上好", "666", "这波操作可以", "来了来了"};
        const int uid = 300000 + step % 4;
        const QString name = QString::fromUtf8(names[step % 4]);
        switch (step % 6) {
        case 2:
            // Step 2 sends one 飞机. Step 8 sends 1 + 8 % 3 = 3 小心心 with 1 + 8 / 6 = 2 as the last
            // argument, and step 20 sends 3 again with 4, so that argument grows from one such
            // gift to the next.
            m_chat.push(step % 12 == 2
                            ? S::giftMessage(57, QString::number(uid), name, QStringLiteral("飞机"), 1)
                            : S::giftMessage(1, QString::number(uid), name, QStringLiteral("小心心"), 1 + step % 3,
                                             1 + step / 6));
            break;
        case 5:
            // The flag alternates between entries: 5 % 4 is 1, so step 5 passes true, while 11 % 4
            // is 3, so step 11 passes false.
            m_chat.push(S::entryMessage(name, step % 4 == 1, QStringLiteral("x:avatar/%1.jpg").arg(uid)));
            break;
        default:
            // The last argument is true at steps 7 and 15, but step 23 never gets here, as 23 % 6
            // is 5.
            m_chat.push(S::chatMessage(uid, name, QString::fromUtf8(lines[step % 4]), step % 8 == 7));
        }
    }

private:
    LYTest::LYFakeQuanminServer m_chat;
    LYTest::LYFakeQuanminWeb m_web;
    LYTest::LYFakeHttpServer m_gifts;
};

} // namespace

LY_REGISTER_SIMULATED_ROOM("quanmin", LYQuanminSimulatedRoom)

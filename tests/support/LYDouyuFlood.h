#pragma once

// A flood of Douyu chats at a steady rate (LYChatFlood), for the tests and
// benchmarks of a busy room. Include from tests only.

#include "LYChatFlood.h"
#include "LYFakeDouyuServer.h"

#include <QByteArray>

namespace LYTest {

class LYDouyuFlood : public LYChatFlood
{
public:
    // Chat number 0; the others differ only in the six digits of the user's
    // id and of the text, so all have one size.
    static const QByteArray &chatTemplate()
    {
        static const QByteArray chat = LYFakeDouyuServer::chatMessage(
            QStringLiteral("9000000"), QStringLiteral("观众甲"),
            QStringLiteral("第000000条：主播晚上好，今天玩什么游戏？"), QStringLiteral("23"),
            QStringLiteral("avatar_v3/201905/0c1d2e3f4a5b6c7d"));
        return chat;
    }
    // The text of chat number serial.
    static QString chatText(int serial)
    {
        return QStringLiteral("第%1条：主播晚上好，今天玩什么游戏？").arg(serial, 6, 10, QLatin1Char('0'));
    }
    // The bytes of chat number serial.
    static QByteArray chat(int serial)
    {
        const QByteArray &model = chatTemplate();
        static const int uidDigits = model.indexOf("uid@=9") + 6;
        static const int textDigits = model.indexOf("第000000") + int(qstrlen("第"));
        QByteArray bytes = model;
        putSerial(bytes.data() + uidDigits, serial);
        putSerial(bytes.data() + textDigits, serial);
        return bytes;
    }

    void start(LYFakeDouyuServer &server, int chats, int rate) { LYChatFlood::start(server, chats, rate, &chat); }

private:
    static void putSerial(char *at, int serial)
    {
        for (int i = 5; i >= 0; --i, serial /= 10)
            at[i] = char('0' + serial % 10);
    }
};

} // namespace LYTest

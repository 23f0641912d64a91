#include "LYFakeQuanminServer.h"

#include <QJsonDocument>
#include <QRegularExpression>

namespace LYTest {

namespace {

QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

const QString &LYFakeQuanminServer::loginKind()
{
    static const QString kind = QStringLiteral("login");
    return kind;
}

const QString &LYFakeQuanminServer::unexpectedKind()
{
    static const QString kind = QStringLiteral("unexpected");
    return kind;
}

LYFakeQuanminServer::LYFakeQuanminServer() : LYFakeChatServer(frameRule(), &LYFakeQuanminServer::kindOf) {}

LYFakeChatServer::FrameRule LYFakeQuanminServer::frameRule()
{
    return FrameRule::bodyLength(4, 0, 4, true);
}

QByteArray LYFakeQuanminServer::loginText(const QString &rid)
{
    const QList<QByteArray> lines{
        "{",
        "   \"os\" : 135,",
        "   \"pid\" : 10003,",
        "   \"rid\" : \"" + rid.toLatin1() + "\",",
        "   \"timestamp\" : 78,",
        "   \"ver\" : 147",
        "}",
    };
    QByteArray text;
    for (const QByteArray &line : lines)
        text += line + '\n';
    return text;
}

QString LYFakeQuanminServer::kindOf(const Frame &frame)
{
    static const QRegularExpression rid(QStringLiteral("\"rid\" : \"(-?[0-9]*)\""));
    const QString found = rid.match(QString::fromLatin1(frame.payload)).captured(1);
    return frame.payload == loginText(found) ? loginKind() : unexpectedKind();
}

QList<LYFakeQuanminServer::Login> LYFakeQuanminServer::logins() const
{
    static const QRegularExpression rid(QStringLiteral("\"rid\" : \"(-?[0-9]*)\""));
    QList<Login> out;
    for (const Frame &frame : frames(loginKind())) {
        Login login;
        login.connection = frame.connection;
        login.header = frame.header;
        login.rid = rid.match(QString::fromLatin1(frame.payload)).captured(1);
        out.append(login);
    }
    return out;
}

QByteArray LYFakeQuanminServer::frame(const QByteArray &text)
{
    QByteArray out(4, '\0');
    out += text;
    frameRule().writeLength(out);
    return out;
}

QByteArray LYFakeQuanminServer::message(const QJsonObject &inner, const QJsonValue &ver)
{
    const QJsonObject outer{
        {QStringLiteral("ver"), ver},
        {QStringLiteral("chat"), QJsonObject{{QStringLiteral("json"), QString::fromUtf8(compact(inner))}}},
    };
    return frame(compact(outer));
}

QByteArray LYFakeQuanminServer::chatMessage(const QJsonValue &id, const QString &nick, const QString &text,
                                            bool manager, const QString &pid, const QString &avatar)
{
    const QJsonObject user{{QStringLiteral("nick"), nick},
                           {QStringLiteral("uman"), manager ? 1 : 0},
                           {QStringLiteral("avatar"), avatar},
                           {QStringLiteral("id"), id},
                           {QStringLiteral("level"), 12}};
    return message({{QStringLiteral("type"), 0},
                    {QStringLiteral("user"), user},
                    {QStringLiteral("text"), text},
                    {QStringLiteral("pid"), pid}});
}

QByteArray LYFakeQuanminServer::giftMessage(int type, const QJsonValue &id, const QString &nick,
                                            const QString &giftName, const QJsonValue &number,
                                            const QJsonValue &count, const QString &pid)
{
    const QJsonObject user{{QStringLiteral("nick"), nick},
                           {QStringLiteral("avatar"), QStringLiteral("http://img.test/g.png")},
                           {QStringLiteral("id"), id}};
    return message({{QStringLiteral("type"), type},
                    {QStringLiteral("user"), user},
                    {QStringLiteral("text"), giftName},
                    {QStringLiteral("pid"), pid},
                    {QStringLiteral("number"), number},
                    {QStringLiteral("count"), count}});
}

QByteArray LYFakeQuanminServer::entryMessage(const QString &nick, bool vip, const QString &avatar)
{
    const QJsonObject user{{QStringLiteral("nick"), nick},
                           {QStringLiteral("is_big_user"), vip ? 1 : 0},
                           {QStringLiteral("avatar"), avatar},
                           {QStringLiteral("id"), 42}};
    return message({{QStringLiteral("type"), -1}, {QStringLiteral("user"), user}});
}

} // namespace LYTest

/*
 * Plays the server side of a framed key/value chat protocol on top of the base chat server, which
 * receives and records the frames. An incoming frame goes through decode(), which takes the
 * message type from the header and has readPairs() split the payload. The constructor gives the
 * base that same path, so answers are looked up by the "type" value. Outgoing messages are lists
 * of pairs that frame() escapes, closes and puts behind a header. Decoded requests are not kept:
 * each query decodes the recorded frames again.
 */
#include "LYFakeDouyuServer.h"

namespace LYTest {

namespace {

// Key/value text: "/" ends a pair, "@=" a key, "@A" is "@", "@S" is "/".
LYFakeDouyuServer::Pairs readPairs(const QByteArray &payload)
{
    // Bytes gather in text until "@=" moves them to key, so "a@=x@Sy/" gives the key "a" with the
    // value "x/y". UTF-8 is decoded only once a pair is complete, so a multi-byte character is not
    // split.
    LYFakeDouyuServer::Pairs pairs;
    QByteArray key, text;
    bool open = false;
    for (int i = 0; i < payload.size() && payload.at(i) != '\0'; ++i) {
        const char c = payload.at(i);
        open = true;
        if (c == '/') {
            pairs.append({QString::fromUtf8(key), QString::fromUtf8(text)});
            key.clear();
            text.clear();
            open = false;
        } else if (c == '@' && i + 1 < payload.size()) {
            const char n = payload.at(++i);
            if (n == '=') {
                key = text;
                text.clear();
            } else if (n == 'A') {
                text += '@';
            } else if (n == 'S') {
                text += '/';
            }
        } else {
            text += c;
        }
    }
    // A last pair without its "/" still counts. After a closing "/" open is false, so no empty
    // pair is added.
    if (open)
        pairs.append({QString::fromUtf8(key), QString::fromUtf8(text)});
    return pairs;
}

} // namespace

// With duplicate keys the first pair wins; a missing key gives a null string.
QString LYFakeDouyuServer::Request::value(const QString &key) const
{
    for (const auto &p : pairs) {
        if (p.first == key)
            return p.second;
    }
    return QString();
}

LYFakeDouyuServer::LYFakeDouyuServer()
    : LYFakeChatServer(frameRule(), [](const Frame &frame) { return decode(frame).type(); })
{
    setAnswerLogin(true);
}

void LYFakeDouyuServer::setAnswerLogin(bool answer)
{
    // "loginreq" is matched against the type that the constructor's function reads from the frame.
    // An empty answer switches the reply off.
    setAnswer(QStringLiteral("loginreq"), answer ? loginAnswer() : QByteArray());
}

LYFakeDouyuServer::Request LYFakeDouyuServer::decode(const Frame &frame)
{
    Request request;
    request.connection = frame.connection;
    // The type follows the two 4-byte lengths, hence offset 8.
    request.messageType = quint16(readNumber(frame.header, 8, 2, false));
    request.payload = frame.payload;
    request.pairs = readPairs(frame.payload);
    return request;
}

QList<LYFakeDouyuServer::Request> LYFakeDouyuServer::requests() const
{
    QList<Request> out;
    for (const Frame &frame : frames())
        out.append(decode(frame));
    return out;
}

QList<LYFakeDouyuServer::Request> LYFakeDouyuServer::requests(const QString &type) const
{
    QList<Request> out;
    for (const Frame &frame : frames(type))
        out.append(decode(frame));
    return out;
}

// The length counts the frame from the byte after itself; the header
// repeats it, then the type and two zero bytes.
LYFakeChatServer::FrameRule LYFakeDouyuServer::frameRule()
{
    FrameRule rule = FrameRule::wholeLength(12, 0, 4, false);
    // A frame is 4 bytes longer than its length field says: 18 bytes in all carry the value 14.
    rule.lengthAdds = 4;
    return rule;
}

QByteArray LYFakeDouyuServer::escape(const QString &text)
{
    QByteArray out;
    for (const char c : text.toUtf8()) {
        if (c == '@')
            out += "@A";
        else if (c == '/')
            out += "@S";
        else
            out += c;
    }
    return out;
}

QByteArray LYFakeDouyuServer::frame(const Pairs &pairs, quint16 messageType)
{
    // The header starts as zeros, so the two bytes after the type need no further writing.
    QByteArray out(12, '\0');
    writeNumber(out, 8, 2, false, messageType);
    for (const auto &p : pairs)
        out += escape(p.first) + "@=" + escape(p.second) + '/';
    out += '\0';
    // The length can be written only when the body and its closing zero are in place; the copy at
    // offset 4 must come after it. The pair "a", "b" makes "a@=b/" and a zero, 6 bytes behind the
    // 12 of the header.
    frameRule().writeLength(out);
    out.replace(4, 4, out.left(4));
    return out;
}

QByteArray LYFakeDouyuServer::loginAnswer()
{
    return frame({{QStringLiteral("type"), QStringLiteral("loginres")}, {QStringLiteral("userid"), QStringLiteral("0")},
                  {QStringLiteral("roomgroup"), QStringLiteral("0")}, {QStringLiteral("pg"), QStringLiteral("0")}});
}

QByteArray LYFakeDouyuServer::chatMessage(const QString &uid, const QString &nn, const QString &txt,
                                          const QString &level, const QString &ic)
{
    return frame({{QStringLiteral("type"), QStringLiteral("chatmsg")}, {QStringLiteral("rid"), QStringLiteral("1")},
                  {QStringLiteral("uid"), uid}, {QStringLiteral("nn"), nn}, {QStringLiteral("txt"), txt},
                  {QStringLiteral("level"), level}, {QStringLiteral("ic"), ic}});
}

QByteArray LYFakeDouyuServer::giftMessage(const QString &uid, const QString &nn, const QString &gfid,
                                          const QString &gfcnt, const QString &hits, const QString &level,
                                          const QString &ic)
{
    return frame({{QStringLiteral("type"), QStringLiteral("dgb")}, {QStringLiteral("rid"), QStringLiteral("1")},
                  {QStringLiteral("gfid"), gfid}, {QStringLiteral("gs"), QStringLiteral("0")},
                  {QStringLiteral("uid"), uid}, {QStringLiteral("nn"), nn}, {QStringLiteral("level"), level},
                  {QStringLiteral("ic"), ic}, {QStringLiteral("gfcnt"), gfcnt}, {QStringLiteral("hits"), hits}});
}

QByteArray LYFakeDouyuServer::entryMessage(const QString &uid, const QString &nn, const QString &nl,
                                           const QString &level, const QString &ic)
{
    Pairs pairs = {{QStringLiteral("type"), QStringLiteral("uenter")}, {QStringLiteral("rid"), QStringLiteral("1")},
                   {QStringLiteral("uid"), uid}, {QStringLiteral("nn"), nn}, {QStringLiteral("level"), level},
                   {QStringLiteral("ic"), ic}};
    // A null nl leaves the key out, while an empty but non-null one is sent as "nl@=/".
    if (!nl.isNull())
        pairs.append({QStringLiteral("nl"), nl});
    return frame(pairs);
}

QByteArray LYFakeDouyuServer::errorMessage(const QString &code)
{
    return frame({{QStringLiteral("type"), QStringLiteral("error")}, {QStringLiteral("code"), code}});
}

} // namespace LYTest

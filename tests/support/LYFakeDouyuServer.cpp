#include "LYFakeDouyuServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

namespace LYTest {

namespace {

QByteArray le32(quint32 v)
{
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char((v >> (8 * i)) & 0xff);
    return b;
}

quint32 readLe32(const QByteArray &b, int at)
{
    quint32 v = 0;
    for (int i = 0; i < 4; ++i)
        v |= quint32(uchar(b.at(at + i))) << (8 * i);
    return v;
}

// Key/value text: "/" ends a pair, "@=" a key, "@A" is "@", "@S" is "/".
LYFakeDouyuServer::Pairs readPairs(const QByteArray &payload)
{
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
    if (open)
        pairs.append({QString::fromUtf8(key), QString::fromUtf8(text)});
    return pairs;
}

} // namespace

QString LYFakeDouyuServer::Request::value(const QString &key) const
{
    for (const auto &p : pairs) {
        if (p.first == key)
            return p.second;
    }
    return QString();
}

LYFakeDouyuServer::LYFakeDouyuServer()
{
    m_tcp.setHandler([this](int connection, const QByteArray &chunk) { return handle(connection, chunk); });
}

void LYFakeDouyuServer::setAnswerLogin(bool answer)
{
    QMutexLocker lock(&m_mutex);
    m_answerLogin = answer;
}

// Server thread: cut the chunk into frames, record them, answer logins.
QByteArray LYFakeDouyuServer::handle(int connection, const QByteArray &chunk)
{
    QMutexLocker lock(&m_mutex);
    if (m_pending.size() <= connection)
        m_pending.resize(connection + 1);
    QByteArray &buffer = m_pending[connection];
    buffer += chunk;
    QByteArray answer;
    while (buffer.size() >= 12) {
        const quint32 length = readLe32(buffer, 0);
        if (length < 8 || length > (1u << 20)) {
            qWarning("LYFakeDouyuServer: bad frame length %u", length);
            buffer.clear();
            break;
        }
        if (quint32(buffer.size()) < length + 4)
            break;
        Request request;
        request.connection = connection;
        request.messageType = quint16(uchar(buffer.at(8)) | (uchar(buffer.at(9)) << 8));
        request.payload = buffer.mid(12, int(length) - 8);
        request.pairs = readPairs(request.payload);
        buffer.remove(0, int(length) + 4);
        if (request.type() == QLatin1String("loginreq") && m_answerLogin)
            answer += loginAnswer();
        m_requests.append(request);
    }
    return answer;
}

QList<LYFakeDouyuServer::Request> LYFakeDouyuServer::requests() const
{
    QMutexLocker lock(&m_mutex);
    return m_requests;
}

QList<LYFakeDouyuServer::Request> LYFakeDouyuServer::requests(const QString &type) const
{
    QList<Request> out;
    for (const Request &r : requests()) {
        if (r.type() == type)
            out.append(r);
    }
    return out;
}

bool LYFakeDouyuServer::waitForRequests(const QString &type, int count, int timeoutMs) const
{
    QDeadlineTimer deadline(timeoutMs);
    while (requests(type).size() < count) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

void LYFakeDouyuServer::push(const QByteArray &bytes, int connection)
{
    m_tcp.send(bytes, connection);
}

void LYFakeDouyuServer::pushSplit(const QByteArray &bytes, int pieceSize, int pauseMs, int connection)
{
    pieceSize = qMax(1, pieceSize);
    for (int at = 0; at < bytes.size(); at += pieceSize) {
        m_tcp.send(bytes.mid(at, pieceSize), connection);
        // Gives the pieces a chance to leave as separate segments; the
        // client must cope with any grouping anyway.
        if (pauseMs > 0 && at + pieceSize < bytes.size())
            QThread::msleep(pauseMs);
    }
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
    QByteArray payload;
    for (const auto &p : pairs)
        payload += escape(p.first) + "@=" + escape(p.second) + '/';
    payload += '\0';
    const quint32 length = quint32(payload.size()) + 8;
    QByteArray out = le32(length) + le32(length);
    out += char(messageType & 0xff);
    out += char(messageType >> 8);
    out += '\0';
    out += '\0';
    return out + payload;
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
    if (!nl.isNull())
        pairs.append({QStringLiteral("nl"), nl});
    return frame(pairs);
}

QByteArray LYFakeDouyuServer::errorMessage(const QString &code)
{
    return frame({{QStringLiteral("type"), QStringLiteral("error")}, {QStringLiteral("code"), code}});
}

} // namespace LYTest

#include "LYFakeZhanqiServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>

namespace LYTest {

namespace {

quint32 readLe32(const QByteArray &b, int at)
{
    quint32 v = 0;
    for (int i = 0; i < 4; ++i)
        v |= quint32(uchar(b.at(at + i))) << (8 * i);
    return v;
}

quint16 readLe16(const QByteArray &b, int at)
{
    return quint16(uchar(b.at(at)) | (uchar(b.at(at + 1)) << 8));
}

} // namespace

LYFakeZhanqiServer::LYFakeZhanqiServer()
{
    m_tcp.setHandler([this](int connection, const QByteArray &chunk) { return handle(connection, chunk); });
}

void LYFakeZhanqiServer::setAnswerServerCheck(bool answer)
{
    QMutexLocker lock(&m_mutex);
    m_answerServerCheck = answer;
}

void LYFakeZhanqiServer::setAnswerLogin(bool answer)
{
    QMutexLocker lock(&m_mutex);
    m_answerLogin = answer;
}

// Server thread: cut the chunk into frames, record them, answer.
QByteArray LYFakeZhanqiServer::handle(int connection, const QByteArray &chunk)
{
    QMutexLocker lock(&m_mutex);
    if (m_pending.size() <= connection)
        m_pending.resize(connection + 1);
    QByteArray &buffer = m_pending[connection];
    buffer += chunk;
    QByteArray answer;
    while (buffer.size() >= 12) {
        const quint32 length = readLe32(buffer, 6);
        if (length > (1u << 20)) {
            qWarning("LYFakeZhanqiServer: bad frame length %u", length);
            buffer.clear();
            break;
        }
        if (quint32(buffer.size()) < 12 + length)
            break;
        Request request;
        request.connection = connection;
        request.header = buffer.left(12);
        request.length = length;
        request.command = readLe16(buffer, 10);
        request.payload = buffer.mid(12, int(length));
        request.json = QJsonDocument::fromJson(request.payload).object();
        buffer.remove(0, 12 + int(length));
        const QString cmdid = request.cmdid();
        if (cmdid == QLatin1String("svrisokreq") && m_answerServerCheck)
            answer += serverCheckAnswer();
        else if (cmdid == QLatin1String("loginreq") && m_answerLogin)
            answer += loginAnswer();
        m_requests.append(request);
    }
    return answer;
}

QList<LYFakeZhanqiServer::Request> LYFakeZhanqiServer::requests() const
{
    QMutexLocker lock(&m_mutex);
    return m_requests;
}

QList<LYFakeZhanqiServer::Request> LYFakeZhanqiServer::requests(const QString &cmdid) const
{
    QList<Request> out;
    for (const Request &r : requests()) {
        if (r.cmdid() == cmdid)
            out.append(r);
    }
    return out;
}

int LYFakeZhanqiServer::keepAliveCount() const
{
    int n = 0;
    for (const Request &r : requests())
        n += r.isKeepAlive() ? 1 : 0;
    return n;
}

bool LYFakeZhanqiServer::waitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

bool LYFakeZhanqiServer::waitForRequests(const QString &cmdid, int count, int timeoutMs) const
{
    return waitUntil([&] { return requests(cmdid).size() >= count; }, timeoutMs);
}

bool LYFakeZhanqiServer::waitForKeepAlives(int count, int timeoutMs) const
{
    return waitUntil([&] { return keepAliveCount() >= count; }, timeoutMs);
}

void LYFakeZhanqiServer::push(const QByteArray &bytes, int connection)
{
    m_tcp.send(bytes, connection);
}

void LYFakeZhanqiServer::pushSplit(const QByteArray &bytes, int pieceSize, int pauseMs, int connection)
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

QByteArray LYFakeZhanqiServer::frame(const QByteArray &payload, quint16 command)
{
    QByteArray out;
    out += char(0xBB);
    out += char(0xCC);
    out += QByteArray(4, '\0');
    const quint32 length = quint32(payload.size());
    for (int i = 0; i < 4; ++i)
        out += char((length >> (8 * i)) & 0xff);
    out += char(command & 0xff);
    out += char(command >> 8);
    return out + payload;
}

QByteArray LYFakeZhanqiServer::message(const QJsonObject &object, quint16 command)
{
    return frame(QJsonDocument(object).toJson(QJsonDocument::Compact), command);
}

QByteArray LYFakeZhanqiServer::serverCheckAnswer()
{
    return message({{QStringLiteral("cmdid"), QStringLiteral("svrisokresp")}});
}

QByteArray LYFakeZhanqiServer::loginAnswer()
{
    return message({{QStringLiteral("cmdid"), QStringLiteral("loginresp")}, {QStringLiteral("code"), 0}});
}

QByteArray LYFakeZhanqiServer::userOnline()
{
    return message({{QStringLiteral("cmdid"), QStringLiteral("useronline")}, {QStringLiteral("count"), 1234}});
}

QByteArray LYFakeZhanqiServer::chatMessage(const QJsonValue &fromuid, const QString &fromname, const QString &content,
                                           const QJsonValue &level, int guard, const QString &ava)
{
    return message({{QStringLiteral("cmdid"), QStringLiteral("chatmessage")},
                    {QStringLiteral("fromuid"), fromuid},
                    {QStringLiteral("fromname"), fromname},
                    {QStringLiteral("content"), content},
                    {QStringLiteral("level"), level},
                    {QStringLiteral("guard"), guard},
                    {QStringLiteral("ava"), ava}});
}

QByteArray LYFakeZhanqiServer::giftMessage(const QJsonValue &roomid, const QJsonValue &uid, const QString &nickname,
                                           const QJsonValue &giftId, const QString &giftName, const QJsonValue &count)
{
    const QJsonObject data{{QStringLiteral("roomid"), roomid},       {QStringLiteral("uid"), uid},
                           {QStringLiteral("nickname"), nickname},   {QStringLiteral("id"), giftId},
                           {QStringLiteral("name"), giftName},       {QStringLiteral("count"), count},
                           {QStringLiteral("action"), QStringLiteral("送")},
                           {QStringLiteral("classifier"), QStringLiteral("个")}};
    return message({{QStringLiteral("cmdid"), QStringLiteral("Gift.Use")}, {QStringLiteral("data"), data}});
}

QByteArray LYFakeZhanqiServer::fansLevelNotice(const QString &fansname)
{
    return message({{QStringLiteral("cmdid"), QStringLiteral("notefanslevel")},
                    {QStringLiteral("data"), QJsonObject{{QStringLiteral("fansname"), fansname}}}});
}

QByteArray LYFakeZhanqiServer::carShow(const QString &name, const QString &action)
{
    return message({{QStringLiteral("cmdid"), QStringLiteral("Car.Show")},
                    {QStringLiteral("data"),
                     QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("action"), action}}}});
}

QString LYFakeZhanqiServer::serversValue(const QString &ip, const QJsonValue &port)
{
    const QJsonObject list{{QStringLiteral("list"),
                            QJsonArray{QJsonObject{{QStringLiteral("ip"), ip}, {QStringLiteral("port"), port}}}}};
    return QString::fromLatin1(QJsonDocument(list).toJson(QJsonDocument::Compact).toBase64());
}

} // namespace LYTest

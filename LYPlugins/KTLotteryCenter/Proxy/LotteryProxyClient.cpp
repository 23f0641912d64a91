/*
 * Talks to the lottery proxy over HTTP and turns the replies into Qt signals, or into a return
 * value for the award request. The ping, verify, check and result requests go through send(),
 * which adds the base address and logs the reply before its handler runs. The award request
 * instead blocks its caller in a nested event loop while a worker thread posts and retries; a
 * mutex-guarded stop flag lets the caller's side end it early. Uploading a result is a chain of
 * timers and replies that pass one shared record along until resultFinished is emitted.
 */
#include "LotteryProxyClient.h"

#include "HostMessages.h"
#include "HostShareMemChannel.h"
#include "KTCenterTranslation.h"
#include "LotteryConfig.h"
#include "LotteryProxyReplies.h"
#include "LYJsonText.h"
#include "LYConfig.h"
#include "LYCurlSimple.h"
#include "LYResolveJson.h"
#include "LYSessionLog.h"
#include "NetworkHelper.h"

#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <chrono>

namespace {

// One request's own record, freed after the single report. The client may be
// gone by then: the reply is dropped.
struct RequestContext
{
    // Turns null when the client is destroyed. The handlers capture the raw client pointer, so
    // this is what keeps them from running on a dead object.
    QPointer<LotteryProxyClient> client;
    std::function<void(int, const QByteArray &)> handler;
};

void onReply(int status, const QByteArray &body, void *context, QString)
{
    // Takes the record over from send(), so it is freed on both paths, whether or not the handler
    // runs.
    std::unique_ptr<RequestContext> ctx(static_cast<RequestContext *>(context));
    if (ctx->client)
        ctx->handler(status, body);
}

QString indented(const QJsonObject &o)
{
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Indented));
}

QJsonObject objectOf(const QString &json)
{
    return LYJsonText::readObject(json);
}

// Encodes everything but unreserved characters, so a scanned text cannot break out of its query
// value: "A&B=1" becomes "A%26B%3D1". The result is plain ASCII, which is why Latin-1 is enough.
QString queryValue(const QString &value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QString proxyErrorText()
{
    return KTCenter::LYTranslation::instance()->getTranlation(QStringLiteral("LProxyError"));
}

QString getString(const QString &json, const char *key)
{
    return LYResolveJson::instance()->getString(json, QString::fromLatin1(key));
}

} // namespace

// Lives on the stack of getResultFromServer() while the worker fills it. Only done may be read
// before the worker is joined; prize and message are plain fields and need the join first.
struct LotteryProxyClient::AwardRun
{
    int prize = -1;
    QString message;
    std::atomic_bool done{false};
};

// State of one result upload. The pending timer or reply handler holds it by shared_ptr, so it
// lasts exactly as long as some step of the chain still needs it.
struct LotteryProxyClient::Upload
{
    int result = -1;
    QString imagePath;
    QString orderNo;
    QString lotteryNo;
    QString relay;
    QString body;
    int attempt = 0;
};

LotteryProxyClient::LotteryProxyClient(QObject *parent) : LotteryProxyClient(Options(), parent) {}

LotteryProxyClient::LotteryProxyClient(const Options &options, QObject *parent) : QObject(parent), m_options(options)
{
    // Lets the verdicts travel through queued connections, which need their types registered at
    // run time.
    qRegisterMetaType<LotteryProxyClient::VerifyVerdict>();
    qRegisterMetaType<LotteryProxyClient::CheckVerdict>();
}

LotteryProxyClient::~LotteryProxyClient()
{
    // The worker must be joined before the loop is told to quit: it still uses this object and the
    // AwardRun on the blocked caller's stack. That caller then wakes, finds its QPointer null and
    // returns -1 without touching a member.
    stopWorker();
    if (m_awardLoop)
        m_awardLoop->quit();
}

void LotteryProxyClient::stopWorker()
{
    {
        // Setting the flag under the lock closes the gap between the worker's test of m_stop and
        // its going to sleep; otherwise the notify could fall into that gap and the whole pause
        // would run out.
        std::lock_guard<std::mutex> lock(m_stopLock);
        m_stop = true;
    }
    m_stopWake.notify_all();
    // False when no worker was started or it was already joined, so stopWorker() may be called
    // repeatedly.
    if (m_worker.joinable())
        m_worker.join();
}

// Polled on the worker thread by curl's abort check, hence the lock.
bool LotteryProxyClient::stopAsked()
{
    std::lock_guard<std::mutex> lock(m_stopLock);
    return m_stop;
}

void LotteryProxyClient::setOpener(const QString &id, const QString &username)
{
    m_openerId = id;
    m_openerName = username;
}

void LotteryProxyClient::setHostChannel(HostShareMemChannel *channel)
{
    m_host = channel;
}

QString LotteryProxyClient::baseAddress(QString *error)
{
    const QString value = Rara::LYConfig(LotteryConfig::path())
                              .getConfigStr(QStringLiteral("ENV"), QStringLiteral("proxy"))
                              .trimmed();
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return QString();
    };
    if (value.isEmpty())
        return fail(QStringLiteral("lottery proxy: no address set (ENV/proxy of the lottery settings)"));
    const QUrl url(QStringLiteral("http://") + value, QUrl::StrictMode);
    // Only a host and a port: a path, query or user part would change what
    // the requests below reach.
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment()
        || !(url.path().isEmpty() || url.path() == QLatin1String("/")))
        return fail(QStringLiteral("lottery proxy: the address setting is no host[:port]"));
    return QStringLiteral("http://") + url.authority(QUrl::FullyEncoded);
}

void LotteryProxyClient::send(Method method, const QString &pathAndQuery, const QString &body, const QString &tag,
                              const QString &logHead, const std::function<void(int, const QByteArray &)> &handler)
{
    // Captures by value because it runs long after send() has returned.
    auto logged = [logHead, handler](int status, const QByteArray &reply) {
        LY_SLOG << logHead + QStringLiteral("errCode:") << status << "\nbytes:" << LotteryProxyReplies::masked(reply);
        handler(status, reply);
    };
    QString error;
    const QString base = baseAddress(&error);
    if (base.isEmpty()) {
        // Nothing goes to a host-less address; reported like a failed transfer.
        LY_SLOG << error;
        // The zero timer lets the caller return before its handler runs, just as with a real
        // reply. With this as context it is cancelled if the client is destroyed first.
        QTimer::singleShot(0, this, [logged] { logged(NetworkHelper::Failed, QByteArray()); });
        return;
    }
    // Ownership goes with the raw pointer to onReply(), which frees it.
    auto *ctx = new RequestContext{this, logged};
    if (method == Method::Get)
        NetworkHelper::get(base + pathAndQuery, &onReply, ctx, tag, m_options.requestTimeoutMs);
    else
        NetworkHelper::post(base + pathAndQuery, body, &onReply, ctx, tag, m_options.requestTimeoutMs);
}

void LotteryProxyClient::checkProxyPing()
{
    send(Method::Get, QStringLiteral("/ping.txt"), QString(), QString(), QStringLiteral("[GET http://proxy/ping.txt]"),
         [this](int status, const QByteArray &body) {
             // A finished transfer is not enough: the body must also be the expected pong.
             // Anything else falls through to the failure below, so one ping gives exactly one of
             // the two signals.
             if (status == NetworkHelper::Finished) {
                 LY_TRACE(QString::fromUtf8(body));
                 if (LotteryProxyReplies::isPong(body)) {
                     emit proxyPingPassed();
                     return;
                 }
             }
             LY_SLOG << proxyErrorText();
             emit proxyPingFailed();
         });
}

// The outcomes are converted by a plain int cast in the handlers below. Reordering one enum
// without the other stops the build here instead of silently turning one outcome into another.
static_assert(int(LotteryProxyReplies::Verify::Failed) == LotteryProxyClient::VerifyVerdict::Failed
                  && int(LotteryProxyReplies::Verify::NotDrawn) == LotteryProxyClient::VerifyVerdict::NotDrawn
                  && int(LotteryProxyReplies::Verify::DrawnBefore) == LotteryProxyClient::VerifyVerdict::DrawnBefore,
              "verify outcomes line up");
static_assert(int(LotteryProxyReplies::Check::Failed) == LotteryProxyClient::CheckVerdict::Failed
                  && int(LotteryProxyReplies::Check::Accepted) == LotteryProxyClient::CheckVerdict::Accepted
                  && int(LotteryProxyReplies::Check::Known) == LotteryProxyClient::CheckVerdict::Known,
              "check outcomes line up");

void LotteryProxyClient::checkLotteryNo(const QString &ticket)
{
    VerifyVerdict verdict;
    verdict.ticket = ticket;
    verdict.orderNo = getString(ticket, "order_no");
    verdict.lotteryNo = getString(ticket, "lottery_no");
    LY_TRACE(QStringLiteral("lotteryNo: ") + verdict.lotteryNo);
    // The verdict is copied into the handler, so the reply is reported with the ticket it was
    // asked for, even if another check has been started since.
    send(Method::Get, QStringLiteral("/verify?no=") + queryValue(verdict.lotteryNo), QString(), ticket,
         QStringLiteral("[GET http://proxy/verify ]"), [this, verdict](int status, const QByteArray &body) mutable {
             // After a failed transfer the outcome keeps its initial Failed and the prize its -1;
             // the signal is emitted either way.
             if (status == NetworkHelper::Finished)
                 verdict.outcome = VerifyVerdict::Outcome(
                     int(LotteryProxyReplies::verify(body, &verdict.prize, &verdict.message)));
             emit verifyFinished(verdict);
         });
}

void LotteryProxyClient::checkQrCode(const QString &scanned, const QString &lotteryNo)
{
    CheckVerdict verdict;
    verdict.scanned = scanned;
    verdict.lotteryNo = lotteryNo;
    send(Method::Get, QStringLiteral("/check?qr_code=") + queryValue(scanned) + QStringLiteral("&no=") + queryValue(lotteryNo),
         QString(), scanned, QStringLiteral("[GET http://proxy/check?qr_code=") + scanned + QStringLiteral(" ]"),
         [this, verdict](int status, const QByteArray &body) mutable {
             // As in checkLotteryNo(), a failed transfer leaves the outcome at Failed and is still
             // reported.
             if (status == NetworkHelper::Finished)
                 verdict.outcome = CheckVerdict::Outcome(int(LotteryProxyReplies::check(body, &verdict.message)));
             emit checkFinished(verdict);
         });
}

// Takes data by value because it adds to it. The opener is read at the time of the call, so
// setOpener() has to come before any award or relay text is built.
QString LotteryProxyClient::lotteryResult(QJsonObject data) const
{
    data.insert(QStringLiteral("opener_id"), m_openerId);
    data.insert(QStringLiteral("opener_name"), m_openerName);
    return indented({{QStringLiteral("act"), QStringLiteral("lotteryResult")}, {QStringLiteral("data"), data}});
}

QString LotteryProxyClient::awardRequest(const DrawnTicket &ticket) const
{
    return lotteryResult({{QStringLiteral("order_no"), ticket.orderNo},
                           {QStringLiteral("lottery_no"), ticket.lotteryNo},
                           {QStringLiteral("lottery_money"), ticket.lotteryMoney},
                           {QStringLiteral("lottery_qrcode"), ticket.qrCode},
                           {QStringLiteral("lottery_secode"), ticket.seCode},
                           {QStringLiteral("channel_purchaser_id"), ticket.purchaserId}});
}

int LotteryProxyClient::getResultFromServer(const QString &awardRequest)
{
    // A second call can arrive from an event handled inside the nested loop below. It must not
    // touch m_worker, since assigning to a thread that is still joinable terminates the program.
    if (m_awardLoop) {
        // The draw's state keeps this from happening; never two at once.
        LY_SLOG << "award: a request is already under way, refused";
        return -1;
    }
    m_prize = -1;
    m_awardMessage.clear();
    QString error;
    const QString base = baseAddress(&error);
    if (base.isEmpty()) {
        LY_SLOG << error;
        m_awardMessage = proxyErrorText();
        return -1;
    }
    {
        // An earlier run that was cut short leaves the flag set, and the new worker would then
        // abort its first attempt. No worker is running here, as each run joins its own before
        // m_awardLoop is cleared.
        std::lock_guard<std::mutex> lock(m_stopLock);
        m_stop = false;
    }
    AwardRun run;
    QEventLoop loop;
    // Connected before the worker starts, so a fast worker cannot finish unseen.
    connect(this, &LotteryProxyClient::getResultFinishedSignals, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    // Marks a request as under way and gives the destructor the loop to end.
    m_awardLoop = &loop;
    const std::string body = awardRequest.toUtf8().toStdString();
    // The worker holds a reference to run on this stack frame, so no path may leave the function
    // before the thread is joined. Address and body are copied instead. done is set before the
    // signal, so a loop ended by that signal sees it as true.
    m_worker = std::thread([this, &run, base, body] {
        runAward(&run, base, body);
        run.done = true;
        emit getResultFinishedSignals();
    });
    // Events handled inside the loop may delete the client, so no member may be used after exec()
    // until this has been tested.
    QPointer<LotteryProxyClient> self(this);
    loop.exec();
    if (!self)
        return -1; // the destructor joined the worker
    m_awardLoop = nullptr;
    // Left early (the program is quitting): the attempt under way ends now
    // instead of at its time-out.
    if (!run.done)
        stopWorker();
    // The join makes the worker's prize and message visible to this thread and leaves m_worker
    // free for the next run. After a normal finish it waits only for the thread's last few
    // instructions.
    if (m_worker.joinable())
        m_worker.join();
    m_prize = run.prize;
    m_awardMessage = run.message;
    LY_TRACE(QStringLiteral("award prize %1").arg(m_prize));
    return m_prize;
}

// On the worker thread: touches only run, its own curl object and the stop flag.
void LotteryProxyClient::runAward(AwardRun *run, const QString &base, const std::string &body)
{
    LYCurlSimple curl;
    curl.setTotalTimeoutMs(m_options.awardTimeoutMs);
    curl.setAbortCheck([this] { return stopAsked(); });
    const std::string url = (base + QStringLiteral("/award")).toStdString();
    // left is lowered before the attempt, so it reads 0 during the last one and no pause follows
    // that. With 3 attempts and 4000 ms the worker pauses twice, 8 seconds in all, besides the
    // time of the attempts.
    for (int left = m_options.awardAttempts; left > 0;) {
        LY_SLOG << "award attempts left:" << left;
        --left;
        char errorBuffer[CURL_ERROR_SIZE] = {0};
        std::string response;
        const CURLcode code = curl.PostJson(url, body, errorBuffer, response, std::string(), nullptr);
        QByteArray reply;
        // On a transfer error the text is only for the log; the parser below sees nothing but a
        // completed reply.
        if (code == CURLE_OK)
            reply = QByteArray::fromStdString(response);
        else
            reply = errorBuffer[0] ? QByteArray(errorBuffer) : curl.lastErrorString().toUtf8();
        LY_SLOG << "[POST http://proxy/award ]" << LotteryProxyReplies::masked(reply);
        int prize = -1;
        QString message;
        if (code == CURLE_OK && LotteryProxyReplies::award(reply, &prize, &message)) {
            run->prize = prize;
            run->message.clear();
            return;
        }
        // Holds the latest attempt's message only. A transfer error leaves it empty, even when an
        // earlier attempt had brought a message.
        run->message = message;
        if (left == 0)
            break;
        std::unique_lock<std::mutex> lock(m_stopLock);
        // Returns true as soon as a stop is asked for and false when the pause has run out. After
        // an aborted attempt the flag is already set, so this ends the loop without waiting.
        if (m_stopWake.wait_for(lock, std::chrono::milliseconds(m_options.awardPauseMs), [this] { return m_stop; }))
            break;
    }
}

QString LotteryProxyClient::resultReport(const DrawnTicket &ticket, int prize, int money, const QString &imagePath)
{
    return indented({{QStringLiteral("result"), prize},
                     {QStringLiteral("money"), money},
                     {QStringLiteral("imagePath"), imagePath},
                     {QStringLiteral("orderNo"), ticket.orderNo},
                     {QStringLiteral("lotteryNo"), ticket.lotteryNo},
                     {QStringLiteral("lottery_qrcode"), ticket.qrCode},
                     {QStringLiteral("lottery_secode"), ticket.seCode},
                     {QStringLiteral("channel_purchaser_id"), ticket.purchaserId}});
}

// Renames the report's keys to the proxy's (orderNo becomes order_no) and turns its numbers into
// text: result 2 and money 50 become "2" and "50". A missing text key gives an empty string.
QString LotteryProxyClient::resultRelay(const QString &report) const
{
    const QJsonObject r = objectOf(report);
    int result = -1;
    int money = 0;
    LotteryProxyReplies::integer(r, QStringLiteral("result"), &result);
    LotteryProxyReplies::integer(r, QStringLiteral("money"), &money);
    return lotteryResult({{QStringLiteral("order_no"), r.value(QStringLiteral("orderNo")).toString()},
                           {QStringLiteral("lottery_no"), r.value(QStringLiteral("lotteryNo")).toString()},
                           {QStringLiteral("lottery_qrcode"), r.value(QStringLiteral("lottery_qrcode")).toString()},
                           {QStringLiteral("lottery_secode"), r.value(QStringLiteral("lottery_secode")).toString()},
                           {QStringLiteral("channel_purchaser_id"),
                            r.value(QStringLiteral("channel_purchaser_id")).toString()},
                           {QStringLiteral("lottery_money"), QString::number(money)},
                           {QStringLiteral("lottery_result"), QString::number(result)}});
}

QString LotteryProxyClient::resultUpload(const QString &relay, const QByteArray &picture)
{
    QJsonObject o = objectOf(relay);
    // toObject() returns a copy, so the extended data has to be inserted back into the outer
    // object. An empty picture still yields the lottery_image key, with an empty text.
    QJsonObject data = o.value(QStringLiteral("data")).toObject();
    data.insert(QStringLiteral("lottery_image"), QString::fromLatin1(picture.toBase64()));
    o.insert(QStringLiteral("data"), data);
    return indented(o);
}

QString LotteryProxyClient::drawnBeforeRelay(const VerifyVerdict &verdict) const
{
    return lotteryResult({{QStringLiteral("order_no"), verdict.orderNo},
                           {QStringLiteral("lottery_no"), verdict.lotteryNo},
                           {QStringLiteral("lottery_result"), QString::number(verdict.prize)}});
}

void LotteryProxyClient::postLotteryResult(const QString &report)
{
    auto upload = std::make_shared<Upload>();
    const QJsonObject r = objectOf(report);
    LotteryProxyReplies::integer(r, QStringLiteral("result"), &upload->result);
    upload->imagePath = r.value(QStringLiteral("imagePath")).toString();
    upload->orderNo = r.value(QStringLiteral("orderNo")).toString();
    upload->lotteryNo = r.value(QStringLiteral("lotteryNo")).toString();
    // Built before the waits, so the relay carries the opener set at this moment; the upload and
    // the final signal both use this same text.
    upload->relay = resultRelay(report);
    LY_TRACE(QStringLiteral("result of order %1 ticket %2: %3").arg(upload->orderNo, upload->lotteryNo).arg(upload->result));
    if (m_host)
        m_host->appendText(HostMessages::showLuckyInfo(upload->result).toUtf8());
    // The picture file is read only after this wait, so it must still exist then. One that cannot
    // be opened does not stop the upload, which goes out with an empty picture. The body is built
    // once and reused by the retries.
    QTimer::singleShot(m_options.luckyWaitMs, this, [this, upload] {
        LY_TRACE(upload->relay);
        QByteArray picture;
        QFile file(upload->imagePath);
        if (file.open(QIODevice::ReadOnly))
            picture = file.readAll();
        LY_TRACE(QStringLiteral("picture: %1 bytes").arg(picture.size()));
        upload->body = resultUpload(upload->relay, picture);
        sendUpload(upload);
    });
}

void LotteryProxyClient::sendUpload(const std::shared_ptr<Upload> &upload)
{
    // Counted before sending, so uploadReplied() sees the number of attempts made, the current one
    // included.
    ++upload->attempt;
    send(Method::Post, QStringLiteral("/result"), upload->body, upload->relay,
         QStringLiteral("[POST http://proxy/result ]"),
         [this, upload](int status, const QByteArray &body) { uploadReplied(upload, status, body); });
}

void LotteryProxyClient::uploadReplied(const std::shared_ptr<Upload> &upload, int status, const QByteArray &body)
{
    QString message;
    if (status == NetworkHelper::Finished && LotteryProxyReplies::result(body, &message)) {
        finishUpload(upload, true, QString());
        return;
    }
    // With 3 attempts, failures 1 and 2 each schedule another try and failure 3 ends the upload.
    // By default that is at most three time-outs of 5000 ms and two pauses of 4000 ms, about 23
    // seconds. A refused result is retried just like a failed transfer.
    if (upload->attempt < m_options.resultAttempts) {
        QTimer::singleShot(m_options.resultPauseMs, this, [this, upload] { sendUpload(upload); });
        return;
    }
    finishUpload(upload, false, message);
}

void LotteryProxyClient::finishUpload(const std::shared_ptr<Upload> &upload, bool uploaded, const QString &message)
{
    if (!uploaded) {
        // The message comes from the last attempt alone; when that was a transfer failure it is
        // empty and the general proxy error stands in.
        const QString text = (message.isEmpty() ? proxyErrorText() : message) + QLatin1Char(':') + upload->orderNo;
        LY_SLOG << QStringLiteral("result upload failed after %1 attempts, order %2")
                       .arg(upload->attempt)
                       .arg(upload->orderNo);
        // A box opened by a receiver runs its own event loop, in which the client may be deleted;
        // starting the timer below would then use a dead object.
        QPointer<LotteryProxyClient> self(this);
        // The window may show a box here; the relay pause starts after it.
        emit resultUploadFailed(upload->orderNo, text);
        if (!self)
            return;
    }
    // Reached after success and failure alike, so the ticket is finished either way. The relay
    // sent on has no picture, which went only into the upload body.
    QTimer::singleShot(m_options.relayWaitMs, this, [this, upload] {
        emit resultFinished(upload->relay, upload->orderNo, upload->lotteryNo);
    });
}

/*
 * Speaks queued texts one after another as a chain of event-driven steps. getTTS() queues a job
 * and scheduleNext() posts startNext(), which asks for a token if none is held and then for the
 * speech. Both replies arrive in finishedSlot(), told apart by m_requestKind; onSpeech() stores
 * the audio and playMp3() starts it. Every way out leads to endText(), which emits ttsEnd() and
 * schedules the next job. m_busy marks a job in progress and must stay true until endText() clears
 * it.
 */
#include "LYBaiduTTS.h"

#include "LYJsonText.h"
#include "LYMediaSpeechPlayer.h"
#include "LYServiceConfig.h"
#include "LYSessionLog.h"
#include "LYSystem.h"
#include "platform/LYAppDataFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QSslCertificate>
#include <QSslConfiguration>

namespace {

const QString kTokenKey = QStringLiteral("tts.token");
const QString kApiKey = QStringLiteral("tts.api");

// Needed for every free value in the form body and the query, since a character such as & would
// otherwise split it: "a&b" becomes "a%26b".
QByteArray encoded(const QString &value)
{
    return QUrl::toPercentEncoding(value);
}

bool isWebUrl(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

QNetworkRequest makeRequest(const QUrl &url)
{
    QNetworkRequest request(url);
    // Redirects are not followed, so the key or token in a request is not passed on to another
    // address.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    const QString caFile = Rara::LYServiceConfig::caFile();
    if (!caFile.isEmpty()) {
        // The configured authorities replace the system's; checks stay on.
        QSslConfiguration tls = request.sslConfiguration();
        tls.setCaCertificates(QSslCertificate::fromPath(caFile, QSsl::Pem));
        request.setSslConfiguration(tls);
    }
    return request;
}

} // namespace

bool LYBaiduTTS::Settings::complete() const
{
    // An empty address is not a valid URL, so one missing setting is enough to keep speech off.
    return isWebUrl(tokenUrl) && isWebUrl(apiUrl) && !apiKey.isEmpty() && !secretKey.isEmpty();
}

LYBaiduTTS::LYBaiduTTS(QObject *parent)
    : LYBaiduTTS([](QObject *owner) -> LYSpeechPlayer * { return new LYMediaSpeechPlayer(owner); }, parent)
{
}

LYBaiduTTS::LYBaiduTTS(PlayerFactory makePlayer, QObject *parent)
    : QObject(parent), m_network(new QNetworkAccessManager(this)), m_player(makePlayer(this))
{
    // Neither service has a public default: speech stays off until the
    // settings file names them.
    Rara::LYServiceConfig::registerAddress(kTokenKey, QString());
    Rara::LYServiceConfig::registerAddress(kApiKey, QString());
    // The manager's signal serves both kinds of request, so a reply needs no connection of its
    // own.
    connect(m_network, &QNetworkAccessManager::finished, this, &LYBaiduTTS::finishedSlot);
    connect(m_player, &LYSpeechPlayer::finished, this, &LYBaiduTTS::onPlayed);
    m_requestTimer.setSingleShot(true);
    connect(&m_requestTimer, &QTimer::timeout, this, &LYBaiduTTS::onRequestTimeout);
    m_playCut.setSingleShot(true);
    connect(&m_playCut, &QTimer::timeout, this, &LYBaiduTTS::onPlayCut);
}

LYBaiduTTS::~LYBaiduTTS()
{
    // The flags are set and the signals cut before abort() and stop(), because abort() reports the
    // end of the reply at once and would otherwise run finishedSlot() on an object being
    // destroyed.
    m_closing = true;
    m_busy = false;
    m_waiting.clear();
    if (m_reply) {
        m_reply->disconnect(this);
        m_network->disconnect(this);
        m_reply->abort();
    }
    m_player->disconnect(this);
    m_player->stop();
}

QString LYBaiduTTS::audioFilePath()
{
    return Rara::LYAppDataFolder::file(QStringLiteral("Deveruv/baidu.mp3"));
}

LYBaiduTTS::Settings LYBaiduTTS::settings()
{
    Settings s;
    s.tokenUrl = Rara::LYServiceConfig::url(kTokenKey, -1, QStringLiteral("/oauth/2.0/token"));
    s.apiUrl = Rara::LYServiceConfig::url(kApiKey, -1, QStringLiteral("/text2audio"));
    s.apiKey = Rara::LYServiceConfig::text(QStringLiteral("Speech"), QStringLiteral("apiKey"));
    s.secretKey = Rara::LYServiceConfig::text(QStringLiteral("Speech"), QStringLiteral("secretKey"));
    return s;
}

void LYBaiduTTS::speak(const QString &text)
{
    m_lastText = text;
    // The voice is copied into the job, so a later setSpeed() or setSpeaker() does not alter texts
    // already queued.
    getTTS(text, m_spd, m_pit, m_vol, m_per);
}

void LYBaiduTTS::getTTS(const QString &text, int spd, int pit, int vol, int per)
{
    if (m_closing)
        return;
    Job job;
    job.text = text;
    job.spd = spd;
    job.pit = pit;
    job.vol = vol;
    job.per = per;
    m_waiting.append(job);
    scheduleNext();
}

void LYBaiduTTS::scheduleNext()
{
    // From the event loop: a text never ends inside the call that gave it.
    if (m_nextScheduled || m_busy || m_waiting.isEmpty())
        return;
    // At most one call is pending: three texts given in a row post a single startNext(), and the
    // other two follow through endText().
    m_nextScheduled = true;
    QMetaObject::invokeMethod(this, [this] {
        // Cleared before startNext(), which may end its text at once when nothing is configured.
        // endText() then calls scheduleNext(), and with the flag still set the queue would stall.
        m_nextScheduled = false;
        startNext();
    }, Qt::QueuedConnection);
}

void LYBaiduTTS::startNext()
{
    if (m_closing || m_busy || m_waiting.isEmpty())
        return;
    m_job = m_waiting.takeFirst();
    m_busy = true;
    // One copy of the settings serves the whole job, including a token renewal in the middle of
    // it.
    m_settings = settings();
    if (!m_settings.complete()) {
        // Logged once per object, though every text still ends with its own ttsEnd().
        if (!m_notConfiguredLogged) {
            m_notConfiguredLogged = true;
            LY_SLOG << "speech is not configured (services.ini tts.token, tts.api, [Speech] apiKey, secretKey); "
                       "texts end unspoken";
        }
        endText(QStringLiteral("not configured"));
        return;
    }
    // The token is kept from text to text and fetched again only after it has been cleared or came
    // back empty.
    if (m_token.isEmpty())
        getAccessToken();
    else
        requestSpeech();
}

void LYBaiduTTS::getAccessToken()
{
    const QByteArray body = "grant_type=client_credentials&client_id=" + encoded(m_settings.apiKey)
        + "&client_secret=" + encoded(m_settings.secretKey);
    QNetworkRequest request = makeRequest(m_settings.tokenUrl);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    // The body carries the secret key: only that a token is asked for is logged.
    LY_SLOG << QStringLiteral("speech token requested from %1").arg(m_settings.tokenUrl.host());
    send(m_network->post(request, body), 1);
}

void LYBaiduTTS::requestSpeech()
{
    const QString mac = Rara::LYSystem().getLocalmachineMac();
    // Only the length is logged, not the text itself.
    LY_SLOG << QStringLiteral("speech requested for a text of %1 characters, cuid %2").arg(m_job.text.size()).arg(mac);
    const QByteArray query = "tex=" + encoded(m_job.text) + "&lan=zh&cuid=" + encoded(mac) + "&ctp=1&tok="
        + encoded(m_token) + "&spd=" + QByteArray::number(m_job.spd) + "&pit=" + QByteArray::number(m_job.pit)
        + "&vol=" + QByteArray::number(m_job.vol) + "&per=" + QByteArray::number(m_job.per);
    QUrl url = m_settings.apiUrl;
    // After encoding the query is plain ASCII, so fromLatin1 loses nothing, and StrictMode keeps
    // QUrl from trying to repair it.
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    send(m_network->get(makeRequest(url)), 2);
}

void LYBaiduTTS::send(QNetworkReply *reply, int kind)
{
    // Kind and reply are stored together: finishedSlot() uses the pointer to recognise the current
    // request and the kind to choose the next step.
    m_requestKind = kind;
    m_reply = reply;
    m_requestTimer.start(Rara::LYServiceConfig::limit(QStringLiteral("tts.requestTimeoutMs"), DefaultRequestTimeoutMs));
}

void LYBaiduTTS::onRequestTimeout()
{
    if (!m_reply)
        return;
    LY_SLOG << QStringLiteral("speech request %1 timed out").arg(m_requestKind);
    // Ends through finishedSlot with the cancellation error.
    m_reply->abort();
}

void LYBaiduTTS::finishedSlot(QNetworkReply *reply)
{
    if (!reply) {
        LY_SLOG << " TTS reply is null";
        if (m_requestKind == 1)
            emit getTokenFinished();
        endText(QStringLiteral("no reply"));
        return;
    }
    // The reply may still be emitting its own signal, so it is deleted later. This comes before
    // the check below so that outdated replies are freed too.
    reply->deleteLater();
    if (reply != m_reply || m_closing)
        return; // a reply of an earlier, already ended request
    // The request state is cleared before the branches below, since they may call send(), which
    // fills it for the next request.
    m_reply = nullptr;
    m_requestTimer.stop();
    const int kind = m_requestKind;
    m_requestKind = 0;

    if (reply->error() != QNetworkReply::NoError) {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        LY_SLOG << QString::asprintf("found error ....code: %d %d\n", status, int(reply->error()));
        // getTokenFinished() is emitted for a failed token request as well, so it does not mean
        // that a token is there.
        if (kind == 1) {
            m_token.clear();
            emit getTokenFinished();
        }
        endText(QStringLiteral("request failed"));
        return;
    }
    if (kind == 1) {
        // A body without a text under "access_token" gives an empty token, which ends the job
        // below.
        m_token = LYJsonText::readObject(reply->readAll()).value(QLatin1String("access_token")).toString();
        LY_SLOG << QStringLiteral("speech token received: %1 characters").arg(m_token.size());
        emit getTokenFinished();
        if (m_token.isEmpty())
            endText(QStringLiteral("no token"));
        else
            requestSpeech();
        return;
    }
    onSpeech(reply);
}

void LYBaiduTTS::onSpeech(QNetworkReply *reply)
{
    const QString type = reply->header(QNetworkRequest::ContentTypeHeader).toString();
    LY_SLOG << QStringLiteral("speech reply of type %1").arg(type);
    if (type == QLatin1String("audio/mp3")) {
        const QByteArray audio = reply->readAll();
        const QString path = audioFilePath();
        Rara::LYAppDataFolder::makeFolder(QFileInfo(path).path());
        QSaveFile file(path);
        // All or nothing: a failed write must not leave the last text's
        // speech to be played again.
        if (!file.open(QIODevice::WriteOnly) || file.write(audio) != audio.size() || !file.commit()) {
            LY_SLOG << QStringLiteral("speech file not written: %1").arg(file.errorString());
            endText(QStringLiteral("file not written"));
            return;
        }
        LY_SLOG << QStringLiteral("speech file written: %1 bytes").arg(audio.size());
        playMp3(path);
        return;
    }
    if (type == QLatin1String("application/json")) {
        const QJsonValue code = LYJsonText::readObject(reply->readAll()).value(QLatin1String("err_no"));
        // An err_no that is missing or not a number counts as 0 and ends the text as a service
        // error without a retry.
        const int errNo = code.isDouble() ? code.toInt() : 0;
        LY_SLOG << QStringLiteral("speech service error %1").arg(errNo);
        // The retried mark belongs to the job: a second 502 for the same text ends it, while the
        // next text may renew the token once more.
        if (errNo == 502 && !m_job.retried) {
            // The token is no longer valid: one new token, one more request,
            // in the service's default voice.
            m_token.clear();
            m_job.retried = true;
            m_job.spd = 5;
            m_job.pit = 5;
            m_job.vol = 5;
            m_job.per = 0;
            // m_busy stays true, so the job goes on: the token reply leads through finishedSlot()
            // back to requestSpeech() with the same m_job.
            getAccessToken();
            return;
        }
        endText(QStringLiteral("service error"));
        return;
    }
    endText(QStringLiteral("unexpected reply"));
}

void LYBaiduTTS::playMp3(const QString &path)
{
    // The timer starts before play() because onPlayed() accepts a result only while it is active;
    // a player that fails inside play() would otherwise be ignored and the text would wait for the
    // cut.
    m_playCut.start(m_playCutMs);
    m_player->play(path);
}

void LYBaiduTTS::onPlayed(bool played)
{
    // Drops a signal that comes after the cut or after the text has ended, so playStopped() is not
    // emitted twice for one playback.
    if (!m_busy || !m_playCut.isActive())
        return;
    m_playCut.stop();
    LY_SLOG << (played ? "speech played" : "speech could not be played");
    emit playStopped();
    endText(played ? QStringLiteral("played") : QStringLiteral("playback failed"));
}

void LYBaiduTTS::onPlayCut()
{
    // The single-shot timer is no longer active when this runs, so a finished signal caused by
    // stop() is ignored by onPlayed().
    m_player->stop();
    emit playStopped();
    LY_SLOG << QStringLiteral("*****playTTS timeOut****** busy %1").arg(m_busy);
    endText(QStringLiteral("cut"));
}

void LYBaiduTTS::endText(const QString &why)
{
    // The first caller clears m_busy and later ones return here, which keeps it to one ttsEnd()
    // per text.
    if (!m_busy)
        return;
    // Cleared before the signal, so a slot that calls speak() on ttsEnd() can already schedule the
    // next text; the scheduleNext() below then finds the call pending and returns.
    m_busy = false;
    m_requestKind = 0;
    LY_SLOG << QStringLiteral("speech text ended: %1").arg(why);
    emit ttsEnd();
    scheduleNext();
}

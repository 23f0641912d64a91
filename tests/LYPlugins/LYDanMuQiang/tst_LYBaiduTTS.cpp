/*
 * Runs a speech client against a local TLS server with scripted answers and a scripted player,
 * checking what is sent, what is played and that each text ends in one ttsEnd. A text normally
 * passes through a token POST, a speech GET and playback, so recorded requests, played paths and
 * counted signals show how far it got. init() rebuilds the whole fixture for each test and data
 * row: app data, server, settings that point at the server, then the client. Tests needing other
 * conditions change the answers, settings, server or player mode before they call speak().
 */
#include "LYBaiduTTS.h"
#include "LYFakeHttpServer.h"
#include "LYLogCapture.h"
#include "LYMediaSpeechPlayer.h"
#include "LYScriptedSpeechPlayer.h"
#include "LYServiceConfig.h"
#include "LYSessionLogCapture.h"
#include "LYSilentMp3.h"
#include "LYSystem.h"
#include "LYTempAppData.h"
#include "LYTestCa.h"
#include "LYTestMain.h"
#include "LYWaitFor.h"

#include <QDir>
#include <QSettings>
#include <QSignalSpy>

#include <atomic>
#include <memory>

using LYTest::LYFakeHttpServer;
using LYTest::LYHttpAnswer;
using LYTest::LYHttpRequest;

namespace {

// Letters alone, so form encoding leaves it unchanged and the expected token body can join it in
// as it stands.
const QString kApiKey = QStringLiteral("ApiKeyAbcdefghijklmnopqr");
// Holds + / = & and %, each of which must be escaped in a form body; left raw, & would split the
// field in two.
const QString kSecret = QStringLiteral("5ec4e7+6a/b=c&d%e");
// Has no quote or backslash, so tokenAnswer() can paste it into JSON without escaping.
const QByteArray kToken = "24.tokenZyxwvut.2592000.secret-ish";

LYHttpAnswer tokenAnswer()
{
    return LYHttpAnswer::make(200, "{\"access_token\": \"" + kToken + "\", \"expires_in\": 2592000}",
                              "application/json");
}
// The content type matters as much as the bytes: the data rows below expect audio/mp3 to be played
// and audio/mpeg to be turned down.
LYHttpAnswer mp3Answer()
{
    return LYHttpAnswer::make(200, LYTest::silentMp3(8), "audio/mp3");
}
// A failure sent with HTTP status 200, so the client has to find it in the reply itself; errNo 502
// here is a number in the JSON, not a status.
LYHttpAnswer errorAnswer(int errNo)
{
    return LYHttpAnswer::make(200, "{\"err_no\": " + QByteArray::number(errNo) + ", \"err_msg\": \"x\"}",
                              "application/json");
}

// Drops query and body, so a whole exchange compares as one ordered list and a missing, extra or
// misplaced request shows at once.
QStringList paths(const QList<LYHttpRequest> &requests)
{
    QStringList out;
    for (const LYHttpRequest &r : requests)
        out << QString::fromLatin1(r.method) + QLatin1Char(' ') + r.path;
    return out;
}

// Keeps the order sent and any repeated key, so comparing the list also catches a parameter sent
// twice.
QStringList queryKeys(const LYHttpRequest &r)
{
    QStringList keys;
    for (const auto &item : r.queryItems().queryItems())
        keys << item.first;
    return keys;
}

// Undoes the percent escapes, so %2B compares as +. An absent key gives an empty string, the same
// as a key with no value.
QString queryValue(const LYHttpRequest &r, const QString &key)
{
    return r.queryItems().queryItemValue(key, QUrl::FullyDecoded);
}

} // namespace

// The certificate authority is a plain member, made once for the whole run; the three owned
// pointers are replaced for each test.
class TestLYBaiduTTS : public QObject
{
    Q_OBJECT

    LYTest::LYTestCa m_ca;
    std::unique_ptr<LYTest::LYTempAppData> m_appData;
    std::unique_ptr<LYFakeHttpServer> m_server;
    std::unique_ptr<LYBaiduTTS> m_tts;
    // Borrowed, not deleted here. The factory in makeClient() sets it while the client is being
    // constructed, which is why tests can set its mode before the first speak(). Treat it as gone
    // once m_tts is reset.
    LYScriptedSpeechPlayer *m_player = nullptr;

    void writeSettings(const QString &tokenAddress, const QString &apiAddress, const QString &apiKey,
                       const QString &secret, int timeoutMs = 20000)
    {
        // A local QSettings writes its pending values out when destroyed, so the file is complete
        // when this method returns.
        QSettings s(Rara::LYServiceConfig::filePath(), QSettings::IniFormat);
        s.setValue(QStringLiteral("Addresses/tts.token"), tokenAddress);
        s.setValue(QStringLiteral("Addresses/tts.api"), apiAddress);
        s.setValue(QStringLiteral("Speech/apiKey"), apiKey);
        s.setValue(QStringLiteral("Speech/secretKey"), secret);
        s.setValue(QStringLiteral("Limits/tts.requestTimeoutMs"), QString::number(timeoutMs));
        // Makes the client accept the server certificate issued by m_ca; the test with the
        // untrusted certificate keeps this setting and expects a refusal.
        s.setValue(QStringLiteral("TLS/caFile"), m_ca.caCertPath());
    }
    // Both addresses are the server's base. Call it again after replacing m_server, or the
    // settings still name the old one.
    void configure(int timeoutMs = 20000)
    {
        writeSettings(m_server->urlText(QString()), m_server->urlText(QString()), kApiKey, kSecret, timeoutMs);
    }
    void makeClient()
    {
        m_tts.reset(new LYBaiduTTS([this](QObject *owner) {
            m_player = new LYScriptedSpeechPlayer(owner);
            return m_player;
        }));
    }

private slots:
    void initTestCase()
    {
        // When initTestCase() fails, Qt Test skips the remaining tests, so a missing certificate
        // shows as one failure instead of many.
        QVERIFY2(m_ca.isValid(), qPrintable(m_ca.errorString()));
    }
    void init()
    {
        m_appData.reset(new LYTest::LYTempAppData);
        m_server.reset(new LYFakeHttpServer);
        // Must come before configure(), which writes this server's address into the settings.
        QVERIFY(m_server->listenTls(m_ca.serverCertificate(), m_ca.serverKey()));
        m_server->setAnswer("POST", QStringLiteral("/oauth/2.0/token"), tokenAnswer());
        m_server->setAnswer("GET", QStringLiteral("/text2audio"), mp3Answer());
        configure();
        makeClient();
    }
    void cleanup()
    {
        // Reverse order of init(): the client goes first, while the server and the app data it
        // works with still exist.
        m_tts.reset();
        m_server.reset();
        m_appData.reset();
    }

    void firstTextBringsTokenThenSpeech()
    {
        // Taken before speak(), so that the lines logged during the token and speech requests are
        // captured too.
        auto log = LYTest::captureSessionLog();
        QSignalSpy ends(m_tts.get(), &LYBaiduTTS::ttsEnd);
        // Four different values, none equal to the defaults 5, 5, 5 and 0 that the retry test
        // expects, so a swapped or ignored setting shows.
        m_tts->setSpeed(7);
        m_tts->setPitch(6);
        m_tts->setVolume(9);
        m_tts->setSpeaker(3);
        const QString text = QStringLiteral("火箭 a+b&c=d#e%f ok");
        m_tts->speak(text);
        QVERIFY(LYTest::waitFor([&] { return ends.count() == 1; }));
        QVERIFY(!m_tts->isBusy());

        const QList<LYHttpRequest> requests = m_server->requests();
        QCOMPARE(paths(requests), (QStringList{"POST /oauth/2.0/token", "GET /text2audio"}));
        const LYHttpRequest &token = requests.at(0);
        QCOMPARE(token.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
        QCOMPARE(token.body, "grant_type=client_credentials&client_id=" + kApiKey.toLatin1()
                                 + "&client_secret=5ec4e7%2B6a%2Fb%3Dc%26d%25e");

        const LYHttpRequest &speech = requests.at(1);
        QCOMPARE(queryKeys(speech),
                 (QStringList{"tex", "lan", "cuid", "ctp", "tok", "spd", "pit", "vol", "per"}));
        // Compares the raw query, since decoding would hide how a character was escaped: the space
        // must go out as %20, the plus as %2B and the percent sign as %25.
        QVERIFY2(speech.query.startsWith(QStringLiteral("tex=%E7%81%AB%E7%AE%AD%20a%2Bb%26c%3Dd%23e%25f%20ok&lan=zh&")),
                 qPrintable(speech.query));
        QCOMPARE(queryValue(speech, "tex"), text);
        QCOMPARE(queryValue(speech, "lan"), QStringLiteral("zh"));
        // Depends on the machine, so the expected value is asked for in place rather than written
        // down.
        QCOMPARE(queryValue(speech, "cuid"), Rara::LYSystem().getLocalmachineMac());
        QCOMPARE(queryValue(speech, "ctp"), QStringLiteral("1"));
        QCOMPARE(queryValue(speech, "tok").toLatin1(), kToken);
        QCOMPARE(queryValue(speech, "spd"), QStringLiteral("7"));
        QCOMPARE(queryValue(speech, "pit"), QStringLiteral("6"));
        QCOMPARE(queryValue(speech, "vol"), QStringLiteral("9"));
        QCOMPARE(queryValue(speech, "per"), QStringLiteral("3"));

        QCOMPARE(m_player->paths, QStringList{LYBaiduTTS::audioFilePath()});
        // The bytes the player was given must be the server's answer unchanged.
        QCOMPARE(m_player->files.value(0), LYTest::silentMp3(8));

        const QString captured = log->text();
        // Without this, an empty capture would pass all the checks below.
        QVERIFY(!captured.isEmpty());
        QVERIFY(!captured.contains(kApiKey));
        // The second search takes the part before the first escaped character, so it also finds
        // the key in percent-encoded form; the token's fragment below likewise finds a shortened
        // token.
        QVERIFY(!captured.contains(kSecret) && !captured.contains(QStringLiteral("5ec4e7")));
        QVERIFY(!captured.contains(QString::fromLatin1(kToken)) && !captured.contains(QStringLiteral("tokenZyx")));
    }

    void secondTextWaitsForTheFirstToBePlayed()
    {
        // Holds the first text in playback until endNow(), leaving time to see that the second has
        // not started.
        m_player->mode = LYScriptedSpeechPlayer::EndsWhenTold;
        QSignalSpy ends(m_tts.get(), &LYBaiduTTS::ttsEnd);
        m_tts->speak(QStringLiteral("one"));
        m_tts->speak(QStringLiteral("two"));
        QVERIFY(LYTest::waitFor([&] { return m_player->playing; }));
        // One token and one speech request, both for the first text; the second text has sent
        // nothing yet.
        QCOMPARE(m_server->requestCount(), 2);
        QCOMPARE(ends.count(), 0);
        m_player->endNow();
        // Checked with no wait between, so ttsEnd has to be emitted within endNow().
        QCOMPARE(ends.count(), 1);
        QVERIFY(LYTest::waitFor([&] { return m_player->paths.size() == 2; }));
        // The token serves the second text too.
        QCOMPARE(paths(m_server->requests()),
                 (QStringList{"POST /oauth/2.0/token", "GET /text2audio", "GET /text2audio"}));
        QCOMPARE(queryValue(m_server->lastRequest(), "tex"), QStringLiteral("two"));
        m_player->endNow();
        QCOMPARE(ends.count(), 2);
    }

    void everyEndingGivesOneEnd_data()
    {
        QTest::addColumn<LYHttpAnswer>("token");
        QTest::addColumn<LYHttpAnswer>("speech");
        QTest::addColumn<int>("playerMode");
        QTest::addColumn<QStringList>("requests");
        QTest::addColumn<bool>("played");
        const QStringList tokenOnly{"POST /oauth/2.0/token"};
        const QStringList both{"POST /oauth/2.0/token", "GET /text2audio"};
        // The column is an int, so the enum value is stored as one and cast back in the test.
        const int ends = LYScriptedSpeechPlayer::EndsAfter;
        QTest::newRow("played") << tokenAnswer() << mp3Answer() << ends << both << true;
        QTest::newRow("audio/mpeg is not played")
            << tokenAnswer() << LYHttpAnswer::make(200, LYTest::silentMp3(2), "audio/mpeg") << ends << both << false;
        QTest::newRow("other type") << tokenAnswer() << LYHttpAnswer::make(200, "<html/>", "text/html") << ends
                                    << both << false;
        QTest::newRow("error object") << tokenAnswer() << errorAnswer(3301) << ends << both << false;
        // A parser that keeps the last value would read 502 and retry, making four requests; two
        // are expected, so the doubled key must not count as a 502.
        QTest::newRow("error object naming a key twice")
            << tokenAnswer()
            << LYHttpAnswer::make(200, R"({"err_no":[1],"err_no":502,"err_msg":"x"})", "application/json") << ends
            << both << false;
        // The server answers 502 each time. The client fetches a new token and tries again once,
        // then gives up: four requests, no playback, one end.
        QTest::newRow("502 once more, never twice")
            << tokenAnswer() << errorAnswer(502) << ends
            << QStringList{"POST /oauth/2.0/token", "GET /text2audio", "POST /oauth/2.0/token", "GET /text2audio"}
            << false;
        QTest::newRow("server error status") << tokenAnswer() << LYHttpAnswer::make(500, "oops") << ends << both
                                             << false;
        QTest::newRow("speech stalls") << tokenAnswer() << LYHttpAnswer::stall() << ends << both << false;
        QTest::newRow("token reply without token")
            << LYHttpAnswer::make(200, "{\"error\": \"invalid_client\"}", "application/json") << mp3Answer() << ends
            << tokenOnly << false;
        // The last value alone would be a usable token, yet no speech request may follow a reply
        // that names the key twice.
        QTest::newRow("token reply naming a key twice")
            << LYHttpAnswer::make(200, "{\"access_token\": [1], \"access_token\": \"" + kToken + "\"}",
                                  "application/json")
            << mp3Answer() << ends << tokenOnly << false;
        QTest::newRow("token refused") << LYHttpAnswer::make(401, "{}", "application/json") << mp3Answer() << ends
                                       << tokenOnly << false;
        QTest::newRow("token stalls") << LYHttpAnswer::stall() << mp3Answer() << ends << tokenOnly << false;
        // "played" means the file was handed to the player, so it is true even where playback then
        // fails or is cut.
        QTest::newRow("playback fails") << tokenAnswer() << mp3Answer() << int(LYScriptedSpeechPlayer::Fails) << both
                                        << true;
        QTest::newRow("playback never ends: cut") << tokenAnswer() << mp3Answer()
                                                  << int(LYScriptedSpeechPlayer::NeverEnds) << both << true;
    }
    void everyEndingGivesOneEnd()
    {
        QFETCH(LYHttpAnswer, token);
        QFETCH(LYHttpAnswer, speech);
        QFETCH(int, playerMode);
        m_server->setAnswer("POST", QStringLiteral("/oauth/2.0/token"), token);
        m_server->setAnswer("GET", QStringLiteral("/text2audio"), speech);
        // Shortens the request timeout, which is what ends the rows where the server stalls.
        configure(1500);
        // Bounds playback, which is what ends the row whose player never finishes.
        m_tts->setPlayCutMs(300);
        m_player->mode = LYScriptedSpeechPlayer::Mode(playerMode);
        QSignalSpy ends(m_tts.get(), &LYBaiduTTS::ttsEnd);
        m_tts->speak(QStringLiteral("text"));
        QVERIFY(LYTest::waitFor([&] { return ends.count() >= 1; }));
        QVERIFY(!m_tts->isBusy());
        // QTEST compares with the data column of that name, here the exact requests in order.
        QTEST(paths(m_server->requests()), "requests");
        QTEST(!m_player->paths.isEmpty(), "played");
        // Nothing more is on its way: a later text ends on its own, once.
        m_server->setAnswer("POST", QStringLiteral("/oauth/2.0/token"), tokenAnswer());
        m_server->setAnswer("GET", QStringLiteral("/text2audio"), mp3Answer());
        m_player->mode = LYScriptedSpeechPlayer::EndsAfter;
        m_tts->speak(QStringLiteral("next"));
        QVERIFY(LYTest::waitFor([&] { return ends.count() >= 2; }));
        QTest::qWait(400); // past the cut of the first text
        // Two texts, two ends: a late second end from the first text would make three.
        QCOMPARE(ends.count(), 2);
    }

    void retryUsesTheDefaultVoice()
    {
        std::atomic<int> speechRequests{0}; // counted on the server's thread
        // Route only the token; speech goes to the handler.
        m_server.reset(new LYFakeHttpServer);
        QVERIFY(m_server->listenTls(m_ca.serverCertificate(), m_ca.serverKey()));
        m_server->setAnswer("POST", QStringLiteral("/oauth/2.0/token"), tokenAnswer());
        m_server->setHandler([&](const LYHttpRequest &) {
            // The increment returns the new count, so the first speech request gets the 502 and
            // later ones get audio.
            return ++speechRequests == 1 ? errorAnswer(502) : mp3Answer();
        });
        // The client from init() is kept, so this relies on it taking the addresses from the
        // settings after its construction.
        configure();
        QSignalSpy ends(m_tts.get(), &LYBaiduTTS::ttsEnd);
        m_tts->setSpeed(9);
        m_tts->setPitch(8);
        m_tts->setVolume(7);
        m_tts->setSpeaker(4);
        m_tts->speak(QStringLiteral("again"));
        QVERIFY(LYTest::waitFor([&] { return ends.count() == 1; }));
        const QList<LYHttpRequest> requests = m_server->requests();
        QCOMPARE(paths(requests), (QStringList{"POST /oauth/2.0/token", "GET /text2audio", "POST /oauth/2.0/token",
                                               "GET /text2audio"}));
        // Joined to check two values at once: speed 9 and speaker 4 give "94", so the first try
        // did use the chosen voice.
        QCOMPARE(queryValue(requests.at(1), "spd") + queryValue(requests.at(1), "per"), QStringLiteral("94"));
        const LYHttpRequest &retry = requests.at(3);
        QCOMPARE(queryValue(retry, "tex"), QStringLiteral("again"));
        // The retry repeats the text but drops the chosen 9, 8, 7 and 4 for 5, 5, 5 and 0.
        QCOMPARE(queryValue(retry, "spd"), QStringLiteral("5"));
        QCOMPARE(queryValue(retry, "pit"), QStringLiteral("5"));
        QCOMPARE(queryValue(retry, "vol"), QStringLiteral("5"));
        QCOMPARE(queryValue(retry, "per"), QStringLiteral("0"));
        QCOMPARE(m_player->paths.size(), 1);
    }

    // The number picks the one setting to spoil: 0 to 3 leave it empty, 4 gives the token address
    // an ftp scheme. The others stay valid, so each row tests one cause.
    void unconfiguredSpeechEndsEachTextUnsent_data()
    {
        QTest::addColumn<int>("missing");
        QTest::newRow("token address") << 0;
        QTest::newRow("speech address") << 1;
        QTest::newRow("api key") << 2;
        QTest::newRow("secret key") << 3;
        QTest::newRow("address not http") << 4;
    }
    void unconfiguredSpeechEndsEachTextUnsent()
    {
        QFETCH(int, missing);
        const QString address = m_server->urlText(QString());
        writeSettings(missing == 0 ? QString() : missing == 4 ? QStringLiteral("ftp://127.0.0.1/") : address,
                      missing == 1 ? QString() : address, missing == 2 ? QString() : kApiKey,
                      missing == 3 ? QString() : kSecret);
        auto log = LYTest::captureSessionLog();
        QSignalSpy ends(m_tts.get(), &LYBaiduTTS::ttsEnd);
        m_tts->speak(QStringLiteral("one"));
        m_tts->speak(QStringLiteral("two"));
        // Callers may rely on speak() returning before its ttsEnd, so the end has to arrive
        // through the event loop even when nothing is sent.
        QCOMPARE(ends.count(), 0); // never inside the call
        QVERIFY(LYTest::waitFor([&] { return ends.count() == 2; }));
        QCOMPARE(m_server->requestCount(), 0);
        // Two texts fail for the same reason, but the log line is expected once.
        QCOMPARE(log->count(QStringLiteral("speech is not configured")), 1);
    }

    void untrustedCertificateIsRefused()
    {
        m_server.reset(new LYFakeHttpServer);
        QVERIFY(m_server->listenTls(m_ca.untrustedCertificate(), m_ca.untrustedKey()));
        m_server->setAnswer("POST", QStringLiteral("/oauth/2.0/token"), tokenAnswer());
        m_server->setAnswer("GET", QStringLiteral("/text2audio"), mp3Answer());
        configure();
        QSignalSpy ends(m_tts.get(), &LYBaiduTTS::ttsEnd);
        m_tts->speak(QStringLiteral("text"));
        QVERIFY(LYTest::waitFor([&] { return ends.count() == 1; }));
        // The connection must break off in the handshake, before a request carrying the keys is
        // sent; the text still gets its end.
        QCOMPARE(m_server->requestCount(), 0);
        QVERIFY(m_player->paths.isEmpty());
    }

    void unwritableSpeechFileIsNotReplayed()
    {
        QSignalSpy ends(m_tts.get(), &LYBaiduTTS::ttsEnd);
        m_tts->speak(QStringLiteral("first"));
        QVERIFY(LYTest::waitFor([&] { return ends.count() == 1; }));
        QCOMPARE(m_player->paths.size(), 1);
        // The name is taken by a folder now: the old speech must not play again.
        QVERIFY(QFile::remove(LYBaiduTTS::audioFilePath()));
        // A folder of that name cannot be opened as a file for writing. The old file has to be
        // removed first, as mkpath() fails where a file is in the way.
        QVERIFY(QDir().mkpath(LYBaiduTTS::audioFilePath()));
        m_tts->speak(QStringLiteral("second"));
        QVERIFY(LYTest::waitFor([&] { return ends.count() == 2; }));
        // Still the first playback alone: the second text ends without reaching the player.
        QCOMPARE(m_player->paths.size(), 1);
    }

    void destroyedMidTextSendsNothingMore()
    {
        m_server->setAnswer("GET", QStringLiteral("/text2audio"), LYHttpAnswer::stall());
        QSignalSpy ends(m_tts.get(), &LYBaiduTTS::ttsEnd);
        m_tts->speak(QStringLiteral("one"));
        // The second request is the stalled speech GET, so the client is destroyed with a reply
        // outstanding.
        QVERIFY(LYTest::waitFor([&] { return m_server->requestCount() == 2; }));
        m_tts.reset();
        // Gives a stray retry or follow-up request time to reach the server before the count is
        // checked.
        QTest::qWait(100);
        QCOMPARE(m_server->requestCount(), 2);
    }

    void realPlayerEndsTheText()
    {
        // Replaces the client built around the scripted player, so m_player must not be used in
        // this test.
        m_tts.reset(new LYBaiduTTS); // the system's media player
        QSignalSpy ends(m_tts.get(), &LYBaiduTTS::ttsEnd);
        m_tts->speak(QStringLiteral("real"));
        // Played, or failed for lack of audio output: either way it ends.
        QVERIFY(LYTest::waitFor([&] { return ends.count() == 1; }, 30000));
        QCOMPARE(m_server->requestCount(), 2);
    }
};

// The moc include that follows is needed because the Q_OBJECT class is declared in a .cpp file.
LY_TEST_MAIN(TestLYBaiduTTS)
#include "tst_LYBaiduTTS.moc"

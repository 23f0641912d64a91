#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <functional>

class QNetworkAccessManager;
class QNetworkReply;
class LYSpeechPlayer;

// Reads texts aloud through the speech-synthesis service, one at a time, in
// the order given: a token (client-credentials grant), the text's speech as
// MP3 into <app-data>/Deveruv/baidu.mp3, playback. Every text ends with
// exactly one ttsEnd(), whatever ends it. Nothing here waits: each step
// starts the next from the event loop of the GUI thread.
//
// Settings: services.ini [Addresses] tts.token and tts.api, [Speech] apiKey
// and secretKey, none with a built-in value; [Limits] tts.requestTimeoutMs.
class LYBaiduTTS : public QObject
{
    Q_OBJECT
public:
    using PlayerFactory = std::function<LYSpeechPlayer *(QObject *parent)>;

    explicit LYBaiduTTS(QObject *parent = nullptr);
    // Plays through the player the factory makes (tests script one).
    explicit LYBaiduTTS(PlayerFactory makePlayer, QObject *parent = nullptr);
    ~LYBaiduTTS() override;

    // The text with the current voice.
    virtual void speak(const QString &text);
    void getTTS(const QString &text, int spd, int pit, int vol, int per);

    void setSpeed(int spd) { m_spd = spd; }
    void setPitch(int pit) { m_pit = pit; }
    void setVolume(int vol) { m_vol = vol; }
    void setSpeaker(int per) { m_per = per; }
    int speed() const { return m_spd; }
    int pitch() const { return m_pit; }
    int volume() const { return m_vol; }
    int speaker() const { return m_per; }

    // Playback is cut after this long (10 s); tests shorten it.
    void setPlayCutMs(int ms) { m_playCutMs = ms; }
    bool isBusy() const { return m_busy; }
    // Texts given and not yet started.
    int waitingCount() const { return m_waiting.size(); }

    static QString audioFilePath();
    static const int DefaultRequestTimeoutMs = 10000;
    static const int DefaultPlayCutMs = 10000;

signals:
    void getTokenFinished();
    void playStopped();
    void ttsEnd();

public slots:
    void finishedSlot(QNetworkReply *reply);

private:
    struct Job
    {
        QString text;
        int spd, pit, vol, per;
        bool retried = false;
    };
    struct Settings
    {
        QUrl tokenUrl, apiUrl;
        QString apiKey, secretKey;
        bool complete() const;
    };

    static Settings settings();
    void scheduleNext();
    void startNext();
    void getAccessToken();
    void requestSpeech();
    void send(QNetworkReply *reply, int kind);
    void onRequestTimeout();
    void onSpeech(QNetworkReply *reply);
    void playMp3(const QString &path);
    void onPlayed(bool played);
    void onPlayCut();
    void endText(const QString &why);

    QNetworkAccessManager *m_network;
    LYSpeechPlayer *m_player;
    QPointer<QNetworkReply> m_reply;
    QTimer m_requestTimer;
    QTimer m_playCut;
    QList<Job> m_waiting;
    Job m_job;
    Settings m_settings;
    QString m_token;
    QString m_lastText;
    int m_requestKind = 0; // 0 none, 1 token, 2 speech
    bool m_busy = false;
    bool m_closing = false;
    bool m_nextScheduled = false;
    bool m_notConfiguredLogged = false;
    int m_spd = 5, m_pit = 5, m_vol = 5, m_per = 0;
    int m_playCutMs = DefaultPlayCutMs;
};

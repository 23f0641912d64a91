// A platform plug-in with no platform behind it, built like a real one on
// LYLive: fake chat receiver, room-figures worker, login and channel dialogs
// that produce their results locally (some on other threads) and note what
// happened to them, so that the contract can be checked through the host.
#include "LYDanMuReceiver.h"
#include "LYDanMuRecord.h"
#include "LYLive.h"
#include "LYLiveDataRecord.h"
#include "LYLivePluginExports.h"
#include "LYLiveStartWorker.h"
#include "LYRoomInfoWorker.h"
#include "LYTestPlatformState.h"

#include <QDialog>
#include <thread>

namespace {
LYTestPlatformState g_state;
}

extern "C" Q_DECL_EXPORT LYTestPlatformState *lyTestPlatformState()
{
    return &g_state;
}

namespace Rara {

// Emits its chat lines from a thread of its own, straight through the
// signal, so that the interface object's connection has to carry them over.
class TestDM : public LYDanMuReceiver
{
    Q_OBJECT
public:
    TestDM() : LYDanMuReceiver(30000) { g_state.events << QStringLiteral("new Receiver"); }
    ~TestDM() override
    {
        stopAndJoin();
        g_state.events << QStringLiteral("delete Receiver");
    }
    void startChat(const QString &room) override
    {
        openSession(room);
        std::thread([this] {
            for (int i = 0; i < 3; ++i)
                emit receiveMsg(QStringLiteral("line %1").arg(i), DanMuStatus);
        }).join();
    }
    void stopChat() override
    {
        reportStatus(QStringLiteral("stopped"));
        closeSession();
    }
};

class TestInfo : public LYRoomInfoWorker
{
public:
    explicit TestInfo(Callback callback) : LYRoomInfoWorker(std::move(callback))
    {
        g_state.events << QStringLiteral("new Info");
    }
    ~TestInfo() override
    {
        stopAndJoin();
        g_state.events << QStringLiteral("delete Info");
    }

protected:
    // Room "slow" takes a while and has 99 followers; every other room 10.
    QString queryRoom(const QString &room) override
    {
        const bool slow = room == QLatin1String("slow");
        if (slow)
            QThread::msleep(300);
        return LYDanMuRecord::writeRoomInfo(slow ? QStringLiteral("99") : QStringLiteral("10"), QStringLiteral("1"),
                                            QStringLiteral("5"), QStringLiteral("1"));
    }
};

class TestLive : public LYLiveStartWorker
{
public:
    using LYLiveStartWorker::LYLiveStartWorker;
    ~TestLive() override { stopAndJoin(); }

protected:
    QString runJob(const QStringList &args) override
    {
        QString record = LYLiveDataRecord::initial();
        LYLiveDataRecord::Success s;
        s.rtmp = QStringLiteral("rtmp://127.0.0.1/live");
        s.code = QStringLiteral("stream");
        s.cookie = args.value(0);
        s.channelSetting = args.value(1);
        LYLiveDataRecord::setSuccess(record, s);
        return record;
    }
};

class TestLogin : public QDialog
{
    Q_OBJECT
public:
    // As the platforms' dialogs do, it closes itself once the live-start
    // record is handed on, shown or not.
    explicit TestLogin(std::function<void(QString)> callback)
        : live([this, callback = std::move(callback)](QString record) {
              if (callback)
                  callback(record);
              QMetaObject::invokeMethod(this, [this] { close(); }, Qt::QueuedConnection);
          })
    {
        setModal(true);
        g_state.events << QStringLiteral("new Login");
    }
    ~TestLogin() override { g_state.events << QStringLiteral("delete Login"); }
    void openWebGetCookie() { ++g_state.loginOpenings; }
    void startLive(QString cookie, QString channelSetting) { live.startJob({cookie, channelSetting}); }

private:
    TestLive live;
};

class TestChannel : public QDialog
{
    Q_OBJECT
public:
    TestChannel()
    {
        setModal(true);
        g_state.events << QStringLiteral("new Channel");
    }
    ~TestChannel() override { g_state.events << QStringLiteral("delete Channel"); }
    bool initRtmpType(QString roomUrl, QString cookie)
    {
        g_state.channelRoomUrl = roomUrl;
        g_state.channelCookie = cookie;
        return roomUrl != QLatin1String("fail");
    }
    void setErrorText(QString text) { g_state.errorText = text; }
    QString loadedSetting() const
    {
        return QStringLiteral("{\"roomName\": \"R\", \"rtmpType\": \"T\", \"categoryId\": \"1\"}");
    }
    void setLiveInfo(QString setting, QString cookie)
    {
        g_state.applied << setting;
        g_state.appliedCookie = cookie;
    }

signals:
    void sendType(QString setting);

public slots:
    // What the dialog's buttons do, for the tests to call by name.
    void choose(QString setting) { emit sendType(setting); }
};

class LYLiveTestPlatform : public LYLive<TestDM, TestInfo, TestLogin, TestChannel>
{
    Q_OBJECT
public:
    explicit LYLiveTestPlatform(LYLiveCallback *host)
        : LYLive(host, kDefaultSetUpOrder, {{LYLivePart::Login, LYLivePart::Receiver, LYLivePart::Info}})
    {
        setPlatform(QStringLiteral("test"), QStringLiteral("测试"), QStringLiteral("icon_test.png"));
        ++g_state.interfaces;
    }
    ~LYLiveTestPlatform() override { --g_state.interfaces; }

protected:
    QStringList comparisonKeys() const override
    {
        return {QStringLiteral("roomName"), QStringLiteral("rtmpType"), QStringLiteral("categoryId")};
    }

    // As a platform whose live start takes the host's choice would.
    void handleChannelChoice(TestChannel *d, const QString &setting, const QString &cookie,
                             QString &channelSetting) override
    {
        LYLive::handleChannelChoice(d, setting, cookie, channelSetting);
        if (g_state.handBackChoice && !setting.contains(QLatin1String("LYClose")))
            channelSetting = setting;
    }
};

} // namespace Rara

LY_DEFINE_LIVE_PLUGIN(Rara::LYLiveTestPlatform)

#include "LYTestPlatform.moc"

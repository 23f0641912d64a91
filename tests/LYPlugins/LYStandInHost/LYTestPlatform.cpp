// A platform plug-in with no platform behind it: chat, room figures and live
// data are produced locally, some from a worker thread, so the host's
// threading and records can be checked.
#include "LYLivePluginExports.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <thread>

namespace Rara {

class LYLiveTestPlatform : public LYBasicInterface
{
    Q_OBJECT
public:
    explicit LYLiveTestPlatform(LYLiveCallback *host) : host(host)
    {
        platformKey = QStringLiteral("test");
        platformName = QStringLiteral("测试");
        iconPath = QStringLiteral("./livePlatforms/testImage/test.png");
        buttonImages << QStringLiteral("./livePlatforms/testImage/platform_test_nor.png")
                     << QStringLiteral("./livePlatforms/testImage/platform_test_hov.png")
                     << QStringLiteral("./livePlatforms/testImage/platform_test_pre.png");
    }
    ~LYLiveTestPlatform() override
    {
        if (worker.joinable())
            worker.join();
    }

    void startDanMu(QString r) override
    {
        room = r;
        if (worker.joinable())
            worker.join();
        // Like a chat receiver: messages are made on another thread and
        // delivered on this object's thread, in order.
        worker = std::thread([this] {
            for (int i = 0; i < 3; ++i)
                QMetaObject::invokeMethod(this, "recvDanMuSlots", Qt::QueuedConnection,
                                          Q_ARG(QString, QStringLiteral("line %1").arg(i)), Q_ARG(int, 7));
        });
    }
    void stopDanMu() override { host->recvDanMu(room, QStringLiteral("stopped"), 7); }
    void getRtmpCodeOpenLogin() override
    {
        QJsonObject o{{QStringLiteral("rtmp"), QStringLiteral("rtmp://127.0.0.1/live")}};
        host->recvLiveData(QString::fromUtf8(QJsonDocument(o).toJson()));
    }
    void openLiveChannelSetting(QString) override {}
    void startLive(QString, QString) override {}
    void getRoomInfo(QString r) override
    {
        room = r;
        // Like a room-info worker: answers on its own thread.
        std::thread([this, r] { host->recvRoomInfo(r, QStringLiteral("{\"online\": \"1\"}")); }).join();
    }

public slots:
    void recvDanMuSlots(QString msg, int type) { host->recvDanMu(room, msg, type); }

private:
    LYLiveCallback *host;
    QString room;
    std::thread worker;
};

} // namespace Rara

LY_DEFINE_LIVE_PLUGIN(Rara::LYLiveTestPlatform)

#include "LYTestPlatform.moc"

#pragma once

#include "HostShareMemChannel.h"
#include "ILiveModule.h"
#include "LaunchArgument.h"
#include "LotteryProxyClient.h"
#include "MYWidget.h"

#include <QDateTime>
#include <QJsonObject>
#include <QPixmap>
#include <QStringList>

#include <functional>
#include <memory>

class QKeyEvent;
class QTableWidget;
class QTimer;
class Form;
class HostPreview;
class ILiveEvent;
struct LotteryCenterUi;

namespace Rara {
class LYWindowPicture;
class LYWindowProperties;
}

// What a test (or the program) gives the draw window; the defaults are the
// program's own.
struct LotteryCenterOptions
{
    // null: ILiveEvent::instance() of the draw centre.
    ILiveEvent *events = nullptr;
    HostShareMemChannel::Options hostBlock;
    // null: the room-service backend (services.ini ilive.hub).
    std::function<std::unique_ptr<ilive::ILiveSdk>()> sdk;
    // module.endProgram also ends the program after a failed proxy check.
    ILiveModuleOptions module;
    LotteryProxyClient::Options proxy;
    // null: the program's sources (the X11 forms unless a stand-in host
    // installed its own).
    Rara::LYWindowProperties *windowProperties = nullptr;
    Rara::LYWindowPicture *windowPicture = nullptr;
    // null: the local clock.
    std::function<QDateTime()> now;
    int previewMs = 50;
    // After construction, before the websocket session opens.
    int connectDelayMs = 1000;
    // The service's "pong" must follow each ping that left within this.
    int pongTimeoutMs = 5000;
    // The pause before an invitation's room is joined, and before closing.
    int joinWaitMs = 1000;
    int closeWaitMs = 1000;
    // Longest wait of closing for the room to be left.
    int leaveWaitMs = 8000;
    int avatarTimeoutMs = 2000;
};

// The draw centre's main window: the order queue and the tickets of the
// order being drawn, the anchor's video, a live preview of the main
// program's picture, the draw steps and the status line.
class LotteryCenterVelmar : public MYWidget
{
    Q_OBJECT
    // Read by the process tests' driver.
    Q_PROPERTY(int state READ state)
    Q_PROPERTY(bool inRoom READ inRoom)

public:
    enum Lamp { TicketLamp = 1, ResultLamp = 2, PhotoLamp = 3 };

    explicit LotteryCenterVelmar(const QString &launch, QWidget *parent = nullptr,
                                 const LotteryCenterOptions &options = LotteryCenterOptions());
    ~LotteryCenterVelmar() override;

    void keyInput(QKeyEvent *event) override;

    // Photographs the host window's area into path (its folder made when
    // missing); true when the file was written.
    bool saveLotteryImageScreenshot(const QString &path, const QString &format);
    // The ticket photo of orderNo in the screenshot folder; the photo lamp is
    // green only when it was saved. Returns the path.
    QString takeTicketPhoto(const QString &orderNo, bool *saved = nullptr);
    void setLamp(int lamp, bool done);
    bool lampDone(int lamp) const;

    static void applyTableStyle(QTableWidget *table, bool editable);
    static void appendTableRow(QTableWidget *table, const QStringList &texts);
    static QPixmap roundPixmap(const QPixmap &pixmap, int r);
    // Width of the video column that gives both video areas a 16:9 shape.
    static int videoColumnWidth(int rightHeight, int resultHeight);
    void waitProcessingEvents(int ms);

    // The websocket session.
    void reportOnline();
    void reportBusying();
    void reportFree();
    void sendLiveRepeater(const QString &text, const QString &recvId);
    void sendLotteryQueue();
    void resetDrawView();
    // Joining and leaving the anchor's room.
    void joinAnchorRoom(const QString &invitation);

    // The order display of the draw flow.
    void showCurrentOrder();
    void appendPurchaserRow(const QString &orderFrame);
    void updatelotteryTable(const QStringList &tickets);
    void sendDeveruv();
    // The draw of the current ticket.
    void checkLotteryNo(const QString &ticket);
    void processText();
    void finishedLotteryOrder();
    // 0 waiting for /verify, 1 for the number code, 2 for the security
    // code, 3 a request under way.
    int state() const { return m_state; }

    bool inRoom() const { return m_inRoom; }
    bool joining() const { return m_joining; }
    QString relayAddress() const { return m_relayAddress; }
    QStringList orderQueue() const { return m_orderQueue; }
    int purchaserRow() const { return m_purchaserRow; }
    int ticketRow() const { return m_ticketRow; }
    bool pongPending() const;
    ILiveModule *iliveModule() const { return m_iliveModule; }
    Form *form() const { return m_form; }
    HostPreview *preview() const { return m_preview; }
    LotteryCenterUi *ui() const { return m_ui; }
    QString scanBuffer() const { return m_scanBuffer; }
    QString launchText() const { return m_launch.text(); }
    LotteryProxyClient *proxyClient() const { return m_proxy; }

public slots:
    void GetDateTime();
    void LocalVideoTimerOut();
    void on_checkBox_audio_clicked(bool checked);
    void on_checkBox_mic_clicked(bool checked);
    void on_pushButton_clicked();
    void recvWebSocketSlot(QString data);
    void ConnectSuccessSlot();
    void reConnectSlot();
    void ConnectFailureSlot();
    void pingSlot();

protected:
    void paintEvent(QPaintEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void initTables();
    void applyLayout(bool painting);
    QDateTime now() const;
    quintptr hostWindow() const;
    void connectStep();
    void joinRelay();
    void clearDraw();
    void proxyPingFailed();
    void checkLotteryNoResult(const LotteryProxyClient::VerifyVerdict &verdict);
    void checkQrCodeResult(const LotteryProxyClient::CheckVerdict &verdict);
    void resultUploadFailed(const QString &orderNo, const QString &text);
    void resultFinished(const QString &relay, const QString &orderNo, const QString &lotteryNo);
    void drawSecurityCode(const QString &orderNo, const QString &lotteryNo);
    // The first ticket of the first queued order; empty when there is none.
    QJsonObject currentTicket() const;
    bool isCurrentTicket(const QString &orderNo, const QString &lotteryNo) const;
    void restartTicket();
    QString ticketCell(int column) const;
    void setTicketCell(int column, const QString &text);
    void tipBox(const QString &text);
    static void onAvatar(int status, const QByteArray &body, void *userData, QString path);

    LotteryCenterOptions m_options;
    std::unique_ptr<HostShareMemChannel> m_hostChannel;
    LaunchArgument m_launch;
    QDateTime m_startTime;
    ILiveModule *m_iliveModule = nullptr;
    LotteryCenterUi *m_ui = nullptr;
    QTimer *m_clockTimer = nullptr;
    QTimer *m_previewTimer = nullptr;
    QString m_scanBuffer;
    Form *m_form = nullptr;
    QTimer *m_inputTimer = nullptr;
    HostPreview *m_preview = nullptr;
    Rara::LYWindowProperties *m_properties = nullptr;
    Rara::LYWindowPicture *m_picture = nullptr;

    ILiveEvent *m_events = nullptr;
    QTimer *m_pongTimer = nullptr;
    bool m_pongBoxOpen = false;
    QString m_relayAddress;
    bool m_inRoom = false;
    // From an invitation until the join succeeded or failed.
    bool m_joining = false;
    QStringList m_orderQueue;
    int m_purchaserRow = 0;
    int m_ticketRow = 0;
    LotteryProxyClient *m_proxy = nullptr;
    int m_state = 0;
};

#pragma once

#include "AnchorOrderBook.h"
#include "AnchorRememberedLogin.h"
#include "HostShareMemChannel.h"
#include "LYBasicDialog.h"

#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <vector>

class ILiveEvent;
class QLabel;
class QTimer;
class UserListItem;

namespace Rara {
class LYSecretStore;
}
namespace Ui {
class LiveAnchorWelfare;
}

// What the console window talks to; the defaults are the program's own.
struct LiveAnchorWelfareOptions
{
    ILiveEvent *events = nullptr;                   // null: ILiveEvent::instance()
    HostShareMemChannel::Options hostBlock;
    Rara::LYSecretStore *secrets = nullptr;         // null: the desktop's secret service
    std::function<void(const QUrl &)> openUrl;      // null: the system browser
    int countdownTickMs = 1000;
};

// The anchor console's window: login pages, the lottery page with the room
// widget above the purchases waiting for their draw, and the anchor's side
// of the lottery session (orders queued per ticket, staff invited, tickets
// handed to free co-hosts, results reported to the main program).
class LiveAnchorWelfare : public LYBasicDialog
{
    Q_OBJECT

public:
    enum Page { LoginPage = 0, PasswordPage = 1, PrePage = 2, ListPage = 3 };

    LiveAnchorWelfare(const QString &userRecord, QWidget *roomWidget, QWidget *parent = nullptr,
                      const LiveAnchorWelfareOptions &options = LiveAnchorWelfareOptions());
    ~LiveAnchorWelfare() override;

    void setRoomID(int roomId);
    // Hands waiting tickets to free co-hosts; the list is repainted (and
    // reported) once the current burst of events is done.
    void sendLotteryInfo();
    void refreshLotteryList();
    void updatePage_preMsg(const QString &frame);
    void updateWaitersNum(int n);
    // Leaves the login pages, fetches unfinished orders and opens the session.
    void enterLotteryPage();

    QString userRecord() const { return m_userRecord; }
    const AnchorOrderBook &orders() const { return m_book; }
    int inviteRoomId() const { return m_inviteRoomId; }
    int roomId() const { return m_roomId; }
    bool roomReady() const { return m_roomReady; }
    bool expanded() const { return m_expanded; }
    int totalTickets() const { return m_totalTickets; }
    HostShareMemChannel &hostChannel() { return m_host; }

signals:
    void initSDK(QString json);
    void closeSDK();

public slots:
    void recvWebSocketSlot(QString data);
    void reConnectSlot();
    void ConnectFailureSlot();
    void noUserInRoomSlots();
    void mouseClickedSlots();
    void userEnterRoomSlots(QString inner);
    void closeConnectSlot(QString sdkId);
    void on_pushButton_startLive_clicked();
    void on_pushButton_login_clicked();
    void on_pushButton_regist_clicked();
    void on_pushButton_modifyPwd_clicked();
    void on_pushButton_QQ_clicked();
    void on_pushButton_help_clicked();
    void on_pushButton_returnLogin_clicked();
    void on_pushButton_QQ2_clicked();
    void on_pushButton_help2_clicked();
    void on_pushButton_verificationCode_clicked();
    void on_pushButton_modifyOK_clicked();
    void on_checkBox_clicked(bool checked);
    void reportOnline();
    void on_pushButton_orderExpand_clicked();

public:
    // Asks the service for the staff list; no widget bears the name.
    void on_pushButton_refresh_clicked();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    using Heads = std::vector<const AnchorOrderBook::Ticket *>;
    void scheduleRefresh();
    void paintLotteryList(const Heads &heads);
    void updatePage_preInfo(const Heads &heads);
    void sendLotteryQueue(const Heads &heads);
    void recvRepeater(const QString &frame);
    void flushGGList(const QString &frame);
    void wsSendLiveRepeater(const QString &text, const QString &recvId);
    void send(const QString &frame);
    void appendHost(const QString &message);
    QString record(const char *key) const;
    UserListItem *newRow();
    void loadSavedLogin();
    void getUnfinishedOrder();
    void onCountdownTick();
    void openSupport();

    static void onLoginReply(int status, const QByteArray &body, void *ctx, QString tag);
    static void onAccountReply(int status, const QByteArray &body, void *ctx, QString tag);
    static void onUnfinishedReply(int status, const QByteArray &body, void *ctx, QString tag);
    void loginReply(const QByteArray &body);
    void accountReply(const QByteArray &body, const QString &loginBody);
    void unfinishedReply(const QByteArray &body);

    std::unique_ptr<Ui::LiveAnchorWelfare> ui;
    LiveAnchorWelfareOptions m_options;
    std::unique_ptr<Rara::LYSecretStore> m_ownSecrets;
    AnchorRememberedLogin m_remembered;
    QString m_userRecord;
    QWidget *roomWidget;
    int m_inviteRoomId = 0;
    int m_roomId = 0;
    AnchorOrderBook m_book;
    std::vector<UserListItem *> m_rows;
    QTimer *m_countdown;
    bool m_expanded = false;
    QLabel *m_gap;
    bool m_roomReady = false;
    HostShareMemChannel m_host;
    int m_totalTickets = 0;
    bool m_refreshPending = false;
};

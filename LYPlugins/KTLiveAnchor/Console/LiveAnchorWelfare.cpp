/*
 * Drives the anchor's console window, from login through the list of waiting ticket purchases to
 * the exchange with co-hosts. Login is a chain in which each reply handler starts the next step:
 * login, account, then the list page with its unfinished orders and the web socket. After that,
 * frames enter at recvWebSocketSlot, change m_book, and come out as frames for co-hosts, a
 * repainted list, a queue report and texts in the host block. m_userRecord, a JSON text, supplies
 * the id and token that later requests and frames carry, so it must be filled before the list page
 * is entered.
 */
#include "LiveAnchorWelfare.h"

#include "AnchorAccountApi.h"
#include "HostMessages.h"
#include "ILiveEvent.h"
#include "KTTranslation.h"
#include "LotteryConfig.h"
#include "LotteryProgram.h"
#include "LotteryWsProtocol.h"
#include "LYFile.h"
#include "LYResolveJson.h"
#include "LYSessionLog.h"
#include "NetworkHelper.h"
#include "UserListItem.h"
#include "platform/LYAppDataFolder.h"
#include "platform/LYSecretStore.h"
#include "ui_LiveAnchorWelfare.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QScrollBar>
#include <QTimer>

// The pictures live in the console's static library; a static library's
// resources are registered by hand.
static void initConsoleResources()
{
    // Stands outside any namespace because Q_INIT_RESOURCE cannot be used inside one.
    Q_INIT_RESOURCE(KTLiveAnchor);
}

namespace {

constexpr int kRequestTimeoutMs = 5000;
// Collapsed, a list of this many purchases or more shows its first six and
// last two around the gap picture.
constexpr int kCollapsedLimit = 8;
// Also the gap's position in the layout, right behind the rows of the head.
constexpr int kCollapsedHead = 6;
// More co-hosts than this and nobody else is invited.
constexpr int kMaxCoHosts = 6;

const char *kCollapsedBar = "QScrollBar{height:0px;}";
const char *kExpandedBar =
    "QScrollBar{background:#ffffff; width: 8px;}QScrollBar::handle{background:#dddddd; border-radius:3px;}"
    "QScrollBar::handle:hover{background:rgba(125,126,128,100%);}QScrollBar::sub-line{background:transparent;}"
    "QScrollBar::add-line{background:transparent;}";

LYResolveJson &json()
{
    return *LYResolveJson::instance();
}

QString text(const char *key)
{
    return KTTranslation::instance()->getTranlation(QString::fromLatin1(key));
}

// A reply handler's context: the window, unless it closed meanwhile.
using WindowRef = QPointer<LiveAnchorWelfare>;

// The request gets a heap-allocated weak reference as its context, which the callback has to hand
// to take. The tag comes back unchanged as the callback's last argument.
void fetch(const QUrl &url, NetworkHelper::Callback callback, LiveAnchorWelfare *window, const QString &tag)
{
    auto *ref = new WindowRef(window);
    if (url.scheme() == QLatin1String("https"))
        NetworkHelper::getHttps(url.toString(QUrl::FullyEncoded), callback, ref, tag, kRequestTimeoutMs);
    else
        NetworkHelper::get(url.toString(QUrl::FullyEncoded), callback, ref, tag, kRequestTimeoutMs);
}

// Frees the context, so it has to be called exactly once per reply, and before anything else can
// return. The result is null when the window is gone.
LiveAnchorWelfare *take(void *ctx)
{
    auto *ref = static_cast<WindowRef *>(ctx);
    LiveAnchorWelfare *w = ref->data();
    delete ref;
    return w;
}

} // namespace

// A key store of its own is made only when the options bring none. m_remembered keeps a plain
// pointer to whichever is used, so m_ownSecrets has to be initialised before it and an outside
// store has to outlive the window.
LiveAnchorWelfare::LiveAnchorWelfare(const QString &userRecord, QWidget *room, QWidget *parent,
                                     const LiveAnchorWelfareOptions &options)
    : LYBasicDialog(parent), ui(std::make_unique<Ui::LiveAnchorWelfare>()), m_options(options),
      m_ownSecrets(options.secrets ? nullptr : std::make_unique<Rara::LYKeychainSecretStore>()),
      m_remembered(options.secrets ? options.secrets : m_ownSecrets.get()), m_userRecord(userRecord), roomWidget(room),
      m_host(options.hostBlock)
{
    // Defaults are written into m_options itself, so the other methods use the event source and
    // the opener without testing them.
    if (!m_options.events)
        m_options.events = ILiveEvent::instance(LotteryProgram::Console);
    if (!m_options.openUrl)
        m_options.openUrl = [](const QUrl &u) { QDesktopServices::openUrl(u); };

    initConsoleResources();
    ui->setupUi(this);
    // Adding the room widget to the layout also makes it a child of this window. Without a room
    // the window works on its own.
    if (roomWidget)
        ui->gridLayout->addWidget(roomWidget);

    const QString folder = QFileInfo(LotteryConfig::path()).absolutePath();
    Rara::LYAppDataFolder::makeFolder(folder);

    ui->lineEdit_username->setPlaceholderText(text("LoginUser"));
    ui->lineEdit_password->setPlaceholderText(text("LoginPassword"));
    ui->lineEdit_password->setEchoMode(QLineEdit::Password);
    ui->lineEdit_tel->setPlaceholderText(text("LoginTel"));
    ui->lineEdit_code->setPlaceholderText(text("LoginCode"));
    ui->lineEdit_newPwd->setPlaceholderText(text("LoginNewPwd"));
    ui->lineEdit_newPwd2->setPlaceholderText(text("LoginNewPwd2"));

    ILiveEvent *events = m_options.events;
    // Connected here, long before enterLotteryPage opens the socket, so the first ConnectSuccess
    // is not missed.
    connect(events, &ILiveEvent::recvBackSignals, this, &LiveAnchorWelfare::recvWebSocketSlot);
    connect(events, &ILiveEvent::reConnecSucceedtSignal, this, &LiveAnchorWelfare::reConnectSlot);
    connect(events, &ILiveEvent::ConnectSuccess, this, &LiveAnchorWelfare::reportOnline);
    connect(events, &ILiveEvent::ConnectFailure, this, &LiveAnchorWelfare::ConnectFailureSlot);

    // A small stock of hidden rows; paintLotteryList adds more when the list needs them.
    for (int i = 0; i < 5; ++i)
        newRow();
    ui->scrollAreaUser->verticalScrollBar()->setStyleSheet(QString::fromLatin1(kCollapsedBar));

    ui->label_loginError->hide();
    m_countdown = new QTimer(this);
    m_countdown->setInterval(m_options.countdownTickMs);
    connect(m_countdown, &QTimer::timeout, this, &LiveAnchorWelfare::onCountdownTick);

    // Kept out of the layout until a collapsed list needs it.
    m_gap = new QLabel(this);
    m_gap->setObjectName(QStringLiteral("label_gap"));
    m_gap->setFixedSize(380, 8);
    m_gap->setStyleSheet(QStringLiteral("border-image: url(:/res/Resources/666.png);margin-left:80px;"));
    m_gap->hide();

    ui->stackedWidget_main->setCurrentIndex(LoginPage);
    loadSavedLogin();
}

LiveAnchorWelfare::~LiveAnchorWelfare() = default;

QString LiveAnchorWelfare::record(const char *key) const
{
    // Parsed from the text at each call, so a record replaced by accountReply counts from the next
    // read on.
    return json().getString(m_userRecord, QString::fromLatin1(key));
}

void LiveAnchorWelfare::send(const QString &frame)
{
    m_options.events->sendMsg(frame);
}

void LiveAnchorWelfare::appendHost(const QString &message)
{
    m_host.appendText(message.toUtf8());
}

// ------------------------------------------------------------ order pages

UserListItem *LiveAnchorWelfare::newRow()
{
    auto *row = new UserListItem(0, QString(), QString(), 0, 0, ui->scrollAreaWidgetContents);
    // Inserted at the index the row is about to get in m_rows, so layout order and vector order
    // stay the same. This holds only while the gap is not in the layout.
    ui->verticalLayoutUser->insertWidget(static_cast<int>(m_rows.size()), row);
    row->hide();
    m_rows.push_back(row);
    return row;
}

void LiveAnchorWelfare::on_pushButton_startLive_clicked()
{
    // Id 0 means that no room exists yet, so the SDK is asked to start with the account record.
    // With a room at hand, setRoomID runs again, which restores the invitation id and asks for
    // staff.
    if (m_roomId == 0)
        emit initSDK(m_userRecord);
    else
        setRoomID(m_roomId);
    ui->stackedWidget_main->setCurrentIndex(ListPage);
}

void LiveAnchorWelfare::mouseClickedSlots()
{
    on_pushButton_startLive_clicked();
}

void LiveAnchorWelfare::noUserInRoomSlots()
{
    LY_SLOG << "no co-host in the room";
}

void LiveAnchorWelfare::setRoomID(int roomId)
{
    m_roomId = roomId;
    // Kept apart from m_roomId because it drops to 0 when the last co-host leaves, while the room
    // itself stays known.
    m_inviteRoomId = roomId;
    m_roomReady = true;
    // The staff list that this asks for is what leads to an invitation, in flushGGList.
    on_pushButton_refresh_clicked();
}

void LiveAnchorWelfare::sendLotteryInfo()
{
    // Tickets are handed out only while the room is ready and has an invitation id. The list is
    // refreshed in either case, since the book may have changed.
    if (m_roomReady && m_inviteRoomId > 0) {
        for (const AnchorOrderBook::HandOut &h : m_book.handOut())
            wsSendLiveRepeater(h.frame, h.plnId);
    }
    scheduleRefresh();
}

void LiveAnchorWelfare::scheduleRefresh()
{
    // A burst of orders repaints and reports the list once, not per frame:
    // each report carries the whole list.
    if (m_refreshPending)
        return;
    m_refreshPending = true;
    QTimer::singleShot(0, this, [this] {
        // A direct refresh, such as the expand button's, clears the flag in the meantime; the
        // queued one then has nothing left to do.
        if (m_refreshPending)
            refreshLotteryList();
    });
}

void LiveAnchorWelfare::refreshLotteryList()
{
    m_refreshPending = false;
    // Holds pointers to tickets, so it is taken afresh for each refresh and used up before the
    // book changes again.
    const Heads heads = m_book.heads();
    updatePage_preInfo(heads);
    paintLotteryList(heads);
}

void LiveAnchorWelfare::updatePage_preInfo(const Heads &heads)
{
    int total = 0;
    // Adds up what is still open, not what was bought: three purchases with 5, 2 and 1 tickets
    // remaining show 3 waiting and 8 tickets.
    for (const AnchorOrderBook::Ticket *t : heads)
        total += AnchorOrderBook::remaining(*t);
    m_totalTickets = total;
    const int n = static_cast<int>(heads.size());
    ui->label_info->setText(text("LAnchorGiftInfo").arg(n).arg(total));
    ui->label_waitersNum->setText(QString::number(n));
    ui->label_lotteryNum->setText(QString::number(total));
}

void LiveAnchorWelfare::paintLotteryList(const Heads &heads)
{
    // Sent before the early returns below, so an emptied list is reported too.
    sendLotteryQueue(heads);
    // Every row is hidden first; only those filled below appear, so rows left from a longer list
    // vanish.
    for (UserListItem *row : m_rows)
        row->hide();
    // Taken out before any newRow call, which relies on layout positions matching m_rows.
    ui->verticalLayoutUser->removeWidget(m_gap);
    m_gap->hide();
    const int n = static_cast<int>(heads.size());
    if (n == 0) {
        updateWaitersNum(0);
        return;
    }
    // Joins a row on screen to a purchase further down the list. The number shown is the
    // purchase's real place, not the row's.
    auto fill = [&](int rowIndex, int headIndex) {
        const AnchorOrderBook::Ticket &t = *heads[headIndex];
        m_rows[rowIndex]->setData(headIndex + 1, QString(), t.name, t.money, AnchorOrderBook::remaining(t));
        m_rows[rowIndex]->show();
    };
    // Seven purchases are still listed in full; the eighth brings the gap unless the list is
    // expanded.
    if (m_expanded || n < kCollapsedLimit) {
        while (static_cast<int>(m_rows.size()) < n)
            newRow();
        for (int i = 0; i < n; ++i)
            fill(i, i);
        updateWaitersNum(n);
        return;
    }
    // The constructor's stock is smaller than the eight rows a collapsed list fills.
    while (static_cast<int>(m_rows.size()) < kCollapsedLimit)
        newRow();
    ui->verticalLayoutUser->insertWidget(kCollapsedHead, m_gap);
    for (int i = 0; i < kCollapsedHead; ++i)
        fill(i, i);
    m_gap->show();
    // With 12 purchases, rows 0 to 5 show places 1 to 6, and the two rows behind the gap show
    // places 11 and 12.
    fill(kCollapsedHead, n - 2);
    fill(kCollapsedHead + 1, n - 1);
}

void LiveAnchorWelfare::updateWaitersNum(int n)
{
    ui->label_waitersNum->setText(QString::number(n));
}

void LiveAnchorWelfare::updatePage_preMsg(const QString &frame)
{
    // Both values go into one arg call, so a "%2" inside a nickname is not taken for a
    // placeholder.
    ui->label_msg->setText(text("LAnchorGiftMsg")
                               .arg(LotteryWsProtocol::field(frame, QStringLiteral("purchaser_nick_name")),
                                    LotteryWsProtocol::field(frame, QStringLiteral("lottery_count"))));
}

void LiveAnchorWelfare::on_pushButton_orderExpand_clicked()
{
    m_expanded = !m_expanded;
    ui->scrollAreaUser->verticalScrollBar()->setStyleSheet(
        QString::fromLatin1(m_expanded ? kExpandedBar : kCollapsedBar));
    // The arrow points where the next click takes the list.
    ui->pushButton_orderExpand->setStyleSheet(
        m_expanded ? QStringLiteral("background-image: url(:/res/Resources/arrowUp.png);border:0px;")
                   : QStringLiteral("background-image: url(:/res/Resources/arrowDown.png);border:0px;"));
    // Repaints at once instead of through scheduleRefresh, and thereby also sends the queue report
    // again.
    refreshLotteryList();
}

// ------------------------------------------------------------ session

void LiveAnchorWelfare::reportOnline()
{
    // Runs after the first connection and again after a reconnection, since a new connection has
    // not yet announced who is behind it. The record's username goes out as the SDK id, next to
    // the account id.
    LotteryWsProtocol::Identity self;
    self.role = LotteryPrograms::role(LotteryProgram::Console);
    self.id = record("id");
    self.sdkId = record("username");
    self.nickname = record("nickname");
    self.image = record("image");
    self.token = record("token");
    send(LotteryWsProtocol::liveReportOnline(self));
}

void LiveAnchorWelfare::reConnectSlot()
{
    LY_SLOG << "reconnect";
    reportOnline();
}

void LiveAnchorWelfare::ConnectFailureSlot()
{
    LY_SLOG << "ws Disconnect";
}

void LiveAnchorWelfare::on_pushButton_refresh_clicked()
{
    // The answer is not awaited here; it arrives as a getStaffList frame in recvWebSocketSlot.
    send(LotteryWsProtocol::getStaffList(record("id")));
}

void LiveAnchorWelfare::wsSendLiveRepeater(const QString &text, const QString &recvId)
{
    send(LotteryWsProtocol::liveRepeater(LotteryPrograms::role(LotteryProgram::Console), record("id"), recvId, text));
}

void LiveAnchorWelfare::sendLotteryQueue(const Heads &heads)
{
    // Entries keep the order of the list on screen, and each count is the remaining number as
    // text. No purchases give a frame with an empty queue.
    QList<LotteryWsProtocol::QueueEntry> queue;
    queue.reserve(static_cast<int>(heads.size()));
    for (const AnchorOrderBook::Ticket *t : heads)
        queue.append({t->purchaserId, t->name, t->avatar, QString::number(AnchorOrderBook::remaining(*t))});
    send(LotteryWsProtocol::lotteryQueue(record("id"), LotteryPrograms::role(LotteryProgram::Console), queue));
}

void LiveAnchorWelfare::recvWebSocketSlot(QString data)
{
    // Dropped before the log line, so keep-alive answers do not fill the log.
    if (LotteryWsProtocol::isPong(data))
        return;
    const QString act = LotteryWsProtocol::actOf(data);
    LY_SLOG << "received" << LotteryWsProtocol::loggable(data);
    if (act == QLatin1String("lotteryOrders")) {
        // Booked before sendLotteryInfo, whose hand-out and repaint both read the book.
        // unfinishedReply sends stored orders through this same branch.
        m_book.addPurchase(data);
        appendHost(HostMessages::lotteryOrder(LotteryWsProtocol::dataOf(data)));
        updatePage_preMsg(data);
        sendLotteryInfo();
    } else if (act == QLatin1String("liveRepeater")) {
        recvRepeater(data);
    } else if (act == QLatin1String("wsDisconnect")) {
        closeConnectSlot(LotteryWsProtocol::field(data, QStringLiteral("SDKId")));
        // With the last co-host gone the invitation id is cleared, which holds back hand-outs
        // until setRoomID sets it again.
        if (m_book.coHosts().empty())
            m_inviteRoomId = 0;
    } else if (act == QLatin1String("getStaffList")) {
        flushGGList(data);
    }
}

void LiveAnchorWelfare::recvRepeater(const QString &frame)
{
    // The outer frame is just the envelope: which action to take and all the fields come from the
    // frame inside it.
    const QString inner = LotteryWsProtocol::innerFrameOf(frame);
    const QString act = LotteryWsProtocol::actOf(inner);
    LY_SLOG << "relayed" << LotteryWsProtocol::loggable(inner);
    const auto field = [&](const char *key) { return LotteryWsProtocol::field(inner, QString::fromLatin1(key)); };
    if (act == QLatin1String("lotteryResult")) {
        bool found = false;
        // Matched by opener name and order number. The text returned goes into the award below;
        // found tells whether a ticket matched.
        const QString stored = m_book.retire(field("opener_name"), field("order_no"), &found);
        // The main program counts one award per result: one for no known
        // ticket goes out too, its purchaser fields empty.
        if (!found)
            LY_SLOG << "result for no known ticket: award without purchaser";
        appendHost(HostMessages::lotteryAward(LotteryWsProtocol::dataOf(inner), stored));
        // The retired ticket changes the totals and can free the next one for hand-out.
        sendLotteryInfo();
    } else if (act == QLatin1String("quitRoomSuccess")) {
        // The leaving side gets its confirmation first; then its tickets go back into the list.
        send(LotteryWsProtocol::quitRoomSuccess(field("PLNId"), record("id")));
        closeConnectSlot(field("SDKId"));
        if (m_book.coHosts().empty())
            m_inviteRoomId = 0;
    } else if (act == QLatin1String("joinRoomSuccess")) {
        // The co-host enters the book before the confirmation is sent, so tickets can already go
        // out to it.
        userEnterRoomSlots(inner);
        send(LotteryWsProtocol::joinRoomSuccess(field("PLNId"), record("id")));
    }
}

void LiveAnchorWelfare::flushGGList(const QString &frame)
{
    const QStringList staff = LotteryWsProtocol::staffEntries(frame);
    // At exactly six co-hosts one more is still invited; from seven on nobody is.
    if (static_cast<int>(m_book.coHosts().size()) <= kMaxCoHosts) {
        for (const QString &entry : staff) {
            // Status is compared as text, and only "0" counts as free to be invited.
            if (json().getString(entry, QStringLiteral("status")) != QLatin1String("0"))
                continue;
            const QString invite = LotteryWsProtocol::applyInteract(
                json().getString(entry, QStringLiteral("id")), json().getString(entry, QStringLiteral("nickname")),
                record("channel_name"), QString::number(m_inviteRoomId), record("id"), record("nickname"),
                record("image"));
            LY_SLOG << "invite" << LotteryWsProtocol::loggable(invite);
            send(invite);
            // One invitation per staff list: the first free entry gets it and the rest wait for
            // the next list.
            return;
        }
    }
    // Reached when nobody was invited. With a co-host already present that passes in silence; with
    // none, the user is told and the invitation id is cleared.
    if (m_book.coHosts().empty()) {
        m_inviteRoomId = 0;
        QMessageBox::information(this, text("LTips"), text("noStaffOnlineFree"));
    }
}

void LiveAnchorWelfare::userEnterRoomSlots(QString inner)
{
    // Recorded on whichever page is open. Off the list page the tickets stay in the book until a
    // later sendLotteryInfo hands them out.
    m_book.addCoHost(LotteryWsProtocol::field(inner, QStringLiteral("SDKId")),
                     LotteryWsProtocol::field(inner, QStringLiteral("PLNId")));
    if (ui->stackedWidget_main->currentIndex() == ListPage)
        sendLotteryInfo();
    else
        LY_SLOG << "co-host joined, tickets wait; page" << ui->stackedWidget_main->currentIndex();
}

void LiveAnchorWelfare::closeConnectSlot(QString sdkId)
{
    LY_SLOG << "co-host left" << sdkId;
    // Asked before the removal, since removeCoHost may take the assignment away. A co-host that
    // held nothing needs no new hand-out.
    const bool held = m_book.assigned().contains(sdkId);
    m_book.removeCoHost(sdkId);
    if (held) {
        LY_SLOG << QStringLiteral("roll-back  %1 info").arg(sdkId);
        sendLotteryInfo();
    }
}

void LiveAnchorWelfare::closeEvent(QCloseEvent *event)
{
    // The socket is stopped first, then the room window is closed if a room was ever ready.
    // closeSDK goes out in both cases, so the SDK is told even when no room was opened.
    m_options.events->stopWebSocket();
    if (m_roomReady && roomWidget)
        roomWidget->close();
    emit closeSDK();
    event->accept();
}

// ------------------------------------------------------------ login and account

void LiveAnchorWelfare::loadSavedLogin()
{
    const AnchorRememberedLogin::Saved s = m_remembered.load();
    // Without a saved choice the fields stay as they are.
    if (!s.save)
        return;
    ui->lineEdit_username->setText(s.username);
    ui->lineEdit_password->setText(s.password);
    // setChecked does not emit clicked, so on_checkBox_clicked does not store the setting again.
    ui->checkBox->setChecked(true);
}

void LiveAnchorWelfare::on_checkBox_clicked(bool checked)
{
    // Stores only the choice; name and password are written after an accepted login, in
    // accountReply.
    m_remembered.setSave(checked);
}

void LiveAnchorWelfare::on_pushButton_login_clicked()
{
    ui->label_loginError->hide();
    const QString user = ui->lineEdit_username->text();
    const QString password = ui->lineEdit_password->text();
    // A missing name or password ends the attempt without a message.
    if (user.isEmpty() || password.isEmpty())
        return;
    QString error;
    const QUrl url = AnchorAccountApi::loginUrl(user, password, &error);
    if (!url.isValid()) {
        LY_SLOG << "login not sent:" << error;
        // Shows the label with the text it already holds; the reason goes to the log.
        ui->label_loginError->show();
        return;
    }
    // The address is built from the name and password, so its loggable form is written instead of
    // the address itself.
    LY_SLOG << "login request to" << AnchorAccountApi::loggable(url);
    // The same kind of context as in fetch, made by hand because the login is a POST; onLoginReply
    // frees it through take.
    auto *ref = new WindowRef(this);
    const QString address = url.toString(QUrl::FullyEncoded);
    if (url.scheme() == QLatin1String("https"))
        NetworkHelper::postHttps(address, QString(), &LiveAnchorWelfare::onLoginReply, ref, QString(), kRequestTimeoutMs);
    else
        NetworkHelper::post(address, QString(), &LiveAnchorWelfare::onLoginReply, ref, QString(), kRequestTimeoutMs);
}

void LiveAnchorWelfare::onLoginReply(int, const QByteArray &body, void *ctx, QString)
{
    if (LiveAnchorWelfare *w = take(ctx))
        w->loginReply(body);
}

void LiveAnchorWelfare::loginReply(const QByteArray &body)
{
    const QString reply = QString::fromUtf8(body);
    if (json().getString(reply, QStringLiteral("code")) != QLatin1String("0")) {
        const QString msg = json().getString(reply, QStringLiteral("msg"));
        // The server's wording replaces the label's text; when it sends none, the earlier text is
        // shown.
        if (!msg.isEmpty())
            ui->label_loginError->setText(msg);
        ui->label_loginError->show();
        LY_SLOG << "login refused, reply length" << reply.size();
        return;
    }
    const QString token = json().getString(json().getObject(reply, QStringLiteral("data")), QStringLiteral("token"));
    QString error;
    const QUrl url = AnchorAccountApi::accountUrl(token, &error);
    if (!url.isValid()) {
        LY_SLOG << "account not requested:" << error;
        return;
    }
    // The whole login reply travels along as the tag, because accountReply needs fields that it
    // takes from there.
    fetch(url, &LiveAnchorWelfare::onAccountReply, this, reply);
}

void LiveAnchorWelfare::onAccountReply(int, const QByteArray &body, void *ctx, QString tag)
{
    if (LiveAnchorWelfare *w = take(ctx))
        w->accountReply(body, tag);
}

void LiveAnchorWelfare::accountReply(const QByteArray &body, const QString &loginBody)
{
    const QString reply = QString::fromUtf8(body);
    if (json().getString(reply, QStringLiteral("code")) != QLatin1String("0")) {
        LY_SLOG << "account refused, reply length" << reply.size();
        return;
    }
    // Starts from the account reply and sets four fields from the login reply under the names the
    // rest of the class reads: account_id becomes id, nick_name becomes nickname, avatar becomes
    // image, and token keeps its name.
    QString user = json().getObject(reply, QStringLiteral("data"));
    const QString login = json().getObject(loginBody, QStringLiteral("data"));
    json().setString(user, QStringLiteral("token"), json().getString(login, QStringLiteral("token")));
    json().setString(user, QStringLiteral("id"), json().getInt(login, QStringLiteral("account_id")));
    json().setString(user, QStringLiteral("nickname"), json().getString(login, QStringLiteral("nick_name")));
    json().setString(user, QStringLiteral("image"), json().getString(login, QStringLiteral("avatar")));
    // Must be set before enterLotteryPage, which reads the token from it.
    m_userRecord = user;
    // Remembered only now that both login and account were accepted, and read from the fields as
    // they stand at this moment.
    if (ui->checkBox->isChecked())
        m_remembered.remember(ui->lineEdit_username->text(), ui->lineEdit_password->text());
    enterLotteryPage();
}

void LiveAnchorWelfare::enterLotteryPage()
{
    // Switched first, because userEnterRoomSlots hands out tickets only while this page is
    // showing.
    ui->stackedWidget_main->setCurrentIndex(ListPage);
    getUnfinishedOrder();
    QString error;
    const QUrl ws = AnchorAccountApi::buildWsUrl(record("token"), &error);
    // Without a valid address the list page stays open and unfinished orders can still arrive, but
    // no socket is opened.
    if (!ws.isValid()) {
        LY_SLOG << "lottery session not opened:" << error;
        return;
    }
    LY_SLOG << "lottery session at" << AnchorAccountApi::loggable(ws);
    m_options.events->connectWebSocket(ws.toString(QUrl::FullyEncoded));
}

void LiveAnchorWelfare::getUnfinishedOrder()
{
    QString error;
    const QUrl url = AnchorAccountApi::unfinishedOrdersUrl(record("token"), &error);
    if (!url.isValid()) {
        LY_SLOG << "unfinished orders not requested:" << error;
        return;
    }
    fetch(url, &LiveAnchorWelfare::onUnfinishedReply, this, QString());
}

void LiveAnchorWelfare::onUnfinishedReply(int, const QByteArray &body, void *ctx, QString)
{
    if (LiveAnchorWelfare *w = take(ctx))
        w->unfinishedReply(body);
}

void LiveAnchorWelfare::unfinishedReply(const QByteArray &body)
{
    const QString reply = QString::fromUtf8(body);
    if (json().getString(reply, QStringLiteral("code")) != QLatin1String("0")) {
        LY_SLOG << "unfinished orders refused:" << reply;
        return;
    }
    // Each stored order is treated like a frame from the socket. Twenty of them give twenty host
    // texts but one repaint, thanks to scheduleRefresh.
    for (const QString &frame : json().getArray(reply, QStringLiteral("data")))
        recvWebSocketSlot(frame);
}

void LiveAnchorWelfare::openSupport()
{
    const QUrl u = AnchorAccountApi::supportUrl();
    if (u.isValid())
        m_options.openUrl(u);
    else
        LY_SLOG << "no customer-service contact set";
}

void LiveAnchorWelfare::on_pushButton_QQ_clicked() { openSupport(); }
void LiveAnchorWelfare::on_pushButton_QQ2_clicked() { openSupport(); }
// No registration, help or password-change address exists: these do nothing.
void LiveAnchorWelfare::on_pushButton_regist_clicked() {}
void LiveAnchorWelfare::on_pushButton_help_clicked() {}
void LiveAnchorWelfare::on_pushButton_help2_clicked() {}
void LiveAnchorWelfare::on_pushButton_modifyOK_clicked() {}

void LiveAnchorWelfare::on_pushButton_modifyPwd_clicked()
{
    ui->stackedWidget_main->setCurrentIndex(PasswordPage);
}

void LiveAnchorWelfare::on_pushButton_returnLogin_clicked()
{
    ui->stackedWidget_main->setCurrentIndex(LoginPage);
}

namespace {
// Shared by every countdown of the process.
int countdownTicks = 0;
} // namespace

void LiveAnchorWelfare::on_pushButton_verificationCode_clicked()
{
    // Disabled until the countdown ends, so a second click cannot interfere with a running one.
    ui->pushButton_verificationCode->setEnabled(false);
    m_countdown->start();
}

void LiveAnchorWelfare::onCountdownTick()
{
    // Takes the value before counting up: the first tick has a = 0 and shows 59, the 59th has a =
    // 58 and shows 1, and the 60th has a = 59 and gives the button back.
    const int a = countdownTicks++;
    if (a == 59) {
        ui->pushButton_verificationCode->setText(QStringLiteral("send"));
        ui->pushButton_verificationCode->setEnabled(true);
        m_countdown->stop();
        // Reset so that the next countdown starts at 59 again.
        countdownTicks = 0;
    } else {
        ui->pushButton_verificationCode->setText(QString::number(59 - a));
    }
}

#include "LotteryCenterVelmar.h"

#include "CenterFiles.h"
#include "CenterText.h"
#include "Form.h"
#include "HostPreview.h"
#include "HostWindowProps.h"
#include "HostMessages.h"
#include "ILiveEvent.h"
#include "ILiveStatusBar.h"
#include "LotteryCenterUi.h"
#include "LotteryConfig.h"
#include "LotteryRuntime.h"
#include "LotteryWsProtocol.h"
#include "NetworkHelper.h"
#include "LotteryServices.h"
#include "LYSessionLog.h"
#include "VideoRender.h"
#include "platform/LYWindowPicture.h"
#include "platform/LYWindowProperties.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTimer>
#include <QUrl>

#include <mutex>

// Q_INIT_RESOURCE must be used outside any namespace; the pictures live in a
// static library, so nothing registers them by itself.
static void initCenterResources()
{
    Q_INIT_RESOURCE(KTLotteryCenter);
}

namespace {

const char *kLampGreen = "background-color: rgb(81, 204, 65);border-radius:6px;";
const char *kLampGrey = "background-color: rgb(210, 210, 212);border-radius:6px;";

} // namespace

LotteryCenterVelmar::LotteryCenterVelmar(const QString &launch, QWidget *parent, const LotteryCenterOptions &options)
    : MYWidget(parent), m_options(options), m_launch(launch)
{
    static std::once_flag resources;
    std::call_once(resources, initCenterResources);
    m_hostChannel = std::make_unique<HostShareMemChannel>(m_options.hostBlock);
    m_startTime = now();
    m_ui = new LotteryCenterUi;
    m_ui->setupUi(this);
    m_preview = new HostPreview(m_ui->widget_videoLocal);
    if (m_options.windowProperties) {
        m_properties = m_options.windowProperties;
    } else {
        m_ownProperties = std::make_unique<Rara::LYX11WindowProperties>();
        m_properties = m_ownProperties.get();
    }
    if (m_options.windowPicture) {
        m_picture = m_options.windowPicture;
    } else {
        m_ownPicture = std::make_unique<Rara::LYScreenWindowPicture>();
        m_picture = m_ownPicture.get();
    }

    m_events = m_options.events ? m_options.events : ILiveEvent::instance(LotteryProgram::Centre);

    // An ordinary decorated window.
    setWindowFlags(Qt::Window);
    setWindowState(Qt::WindowMaximized);

    m_pongTimer = new QTimer;
    connect(m_pongTimer, &QTimer::timeout, this, &LotteryCenterVelmar::pingSlot);
    m_pongTimer->setInterval(m_options.pongTimeoutMs);

    m_inputTimer = new QTimer;
    m_inputTimer->setInterval(50);
    connect(m_inputTimer, &QTimer::timeout, this, [this] { m_scanBuffer.clear(); });

    m_clockTimer = new QTimer(this);
    m_clockTimer->start(1000);
    connect(m_clockTimer, &QTimer::timeout, this, &LotteryCenterVelmar::GetDateTime);
    GetDateTime();

    m_form = new Form(this);
    m_form->show();
    connect(this, &LYBasicDialog::ncActive, m_form, &Form::lottertCenterActive);

    initTables();
    resetDrawView();
    m_ui->tableWidget_list->setCurrentCell(0, 0);
    m_ui->widget004->hide();
    m_ui->checkBox_audio->setEnabled(false);
    m_ui->checkBox_mic->setEnabled(false);

    std::unique_ptr<ilive::ILiveSdk> sdk = m_options.sdk ? m_options.sdk() : nullptr;
    m_iliveModule = new ILiveModule(this, m_ui->widget_videoRemote, std::move(sdk), m_options.module);
    connect(m_iliveModule, &ILiveModule::requestFinish, m_ui->pushButton, &QWidget::hide);
    connect(m_iliveModule, &ILiveModule::requestFinish, this, [this] { m_joining = false; });
    connect(m_iliveModule, &ILiveModule::anchorQuitRoomSignal, this, &LotteryCenterVelmar::on_pushButton_clicked);
    connect(m_iliveModule, &ILiveModule::connectSucceed, this, &LotteryCenterVelmar::joinRelay);

    const QJsonObject login{{QStringLiteral("userId"), m_launch.username()},
                            {QStringLiteral("pwd"), m_launch.password()},
                            {QStringLiteral("appId"), QString::number(m_iliveModule->appId())}};
    m_iliveModule->setLoginInfo(QString::fromUtf8(QJsonDocument(login).toJson()));

    connect(m_events, &ILiveEvent::recvBackSignals, this, &LotteryCenterVelmar::recvWebSocketSlot);
    connect(m_events, &ILiveEvent::reConnecSucceedtSignal, this, &LotteryCenterVelmar::reConnectSlot);
    connect(m_events, &ILiveEvent::ConnectSuccess, this, &LotteryCenterVelmar::ConnectSuccessSlot);
    connect(m_events, &ILiveEvent::ConnectFailure, this, &LotteryCenterVelmar::ConnectFailureSlot);
    connect(m_events, &ILiveEvent::pingSignal, this, [this] { m_pongTimer->start(); });
    QTimer::singleShot(m_options.connectDelayMs, this, &LotteryCenterVelmar::connectStep);

    for (QLabel *lamp : {m_ui->workDone_1, m_ui->workDone_2, m_ui->workDone_3})
        lamp->setStyleSheet(QLatin1String(kLampGrey));
    m_ui->pushButton->hide();
    m_ui->label_user_name->setText(m_launch.username());
    m_ui->label_booth->setText(m_launch.booth());

    m_previewTimer = new QTimer(this);
    connect(m_previewTimer, &QTimer::timeout, this, &LotteryCenterVelmar::LocalVideoTimerOut);
    m_previewTimer->start(m_options.previewMs);

    QMetaObject::connectSlotsByName(this);

    m_proxy = new LotteryProxyClient(m_options.proxy, this);
    m_proxy->setOpener(m_launch.id(), m_launch.username());
    m_proxy->setHostChannel(m_hostChannel.get());
    connect(m_proxy, &LotteryProxyClient::proxyPingFailed, this, &LotteryCenterVelmar::proxyPingFailed);
    m_proxy->checkProxyPing();
}

void LotteryCenterVelmar::proxyPingFailed()
{
    // The client has logged the text already; without the proxy no ticket can be drawn.
    QMessageBox::information(this, centerText("LTips"), centerText("LProxyError"));
    m_iliveModule->endProgram();
}

LotteryCenterVelmar::~LotteryCenterVelmar()
{
    LY_SLOG << "~LotteryCenterVelmar()";
    // Its /award worker and pending replies go before the host channel.
    delete m_proxy;
    m_proxy = nullptr;
    delete m_form;
    delete m_pongTimer;
    delete m_inputTimer;
    delete m_clockTimer;
    delete m_iliveModule;
    delete m_ui;
    m_hostChannel.reset();
}

QDateTime LotteryCenterVelmar::now() const
{
    return m_options.now ? m_options.now() : QDateTime::currentDateTime();
}

quintptr LotteryCenterVelmar::hostWindow() const
{
    return quintptr(m_launch.winid().toULongLong(nullptr, 10));
}

void LotteryCenterVelmar::keyInput(QKeyEvent *event)
{
    m_scanBuffer += event->text();
    m_inputTimer->start();
}

// ------------------------------------------------------------ tables

void LotteryCenterVelmar::initTables()
{
    QTableWidget *list = m_ui->tableWidget_list;
    list->setColumnCount(5);
    list->setHorizontalHeaderLabels({centerText("LCNO"), centerText("LCuserId"), centerText("LCuserName"),
                                     centerText("LCdenomination"), centerText("LCcount")});
    applyTableStyle(list, false);
    const int widths[] = {35, 80, 108, 35, 35};
    for (int i = 0; i < 5; ++i)
        list->setColumnWidth(i, widths[i]);
    QTableWidget *order = m_ui->tableWidget_order;
    order->setColumnCount(5);
    order->setHorizontalHeaderLabels({centerText("LCNO"), centerText("LCtransactionNO"), centerText("LCdenomination"),
                                      centerText("LClotteryNo"), centerText("LClotteryResult")});
    applyTableStyle(order, false);
}

void LotteryCenterVelmar::applyTableStyle(QTableWidget *table, bool editable)
{
    QHeaderView *header = table->horizontalHeader();
    header->setSectionsClickable(false);
    header->setEnabled(false);
    table->setShowGrid(true);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    QFont font(QStringLiteral("Microsoft YaHei"), 10);
    header->setFont(font);
    header->setFixedHeight(45);
    header->setHighlightSections(false);
    table->verticalHeader()->setDefaultSectionSize(32);
    table->verticalHeader()->hide();
    table->horizontalScrollBar()->setStyleSheet(QStringLiteral("QScrollBar{height:0px;}"));
    table->verticalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical{width:8px; background:white; margin:0px;}"
        "QScrollBar::handle:vertical{background:#dddddd; border-radius:3px; min-height:20px;}"
        "QScrollBar::handle:vertical:hover{background:#bbbbbb;}"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical{height:0px;}"));
    table->setFocusPolicy(Qt::NoFocus);
    if (!editable)
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
}

void LotteryCenterVelmar::appendTableRow(QTableWidget *table, const QStringList &texts)
{
    const int row = table->rowCount();
    table->insertRow(row);
    const QFont font(QStringLiteral("Microsoft YaHei"), 10);
    for (int i = 0; i < table->columnCount(); ++i) {
        auto *item = new QTableWidgetItem(texts.value(i));
        item->setToolTip(texts.value(i));
        item->setTextAlignment(Qt::AlignCenter);
        item->setFont(font);
        table->setItem(row, i, item);
    }
}

QPixmap LotteryCenterVelmar::roundPixmap(const QPixmap &pixmap, int r)
{
    if (pixmap.isNull())
        return QPixmap();
    const QSize size(2 * r, 2 * r);
    const QPixmap scaled = pixmap.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    QPixmap out(size);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, size.width(), size.height()), 99, 99);
    painter.setClipPath(clip);
    painter.drawPixmap(0, 0, scaled);
    return out;
}

void LotteryCenterVelmar::waitProcessingEvents(int ms)
{
    LotteryRuntime::waitProcessingEvents(ms);
}

// ------------------------------------------------------------ lamps and photos

void LotteryCenterVelmar::setLamp(int lamp, bool done)
{
    QLabel *lamps[] = {m_ui->workDone_1, m_ui->workDone_2, m_ui->workDone_3};
    if (lamp < 1 || lamp > 3)
        return;
    lamps[lamp - 1]->setStyleSheet(QLatin1String(done ? kLampGreen : kLampGrey));
}

bool LotteryCenterVelmar::lampDone(int lamp) const
{
    const QLabel *lamps[] = {m_ui->workDone_1, m_ui->workDone_2, m_ui->workDone_3};
    return lamp >= 1 && lamp <= 3 && lamps[lamp - 1]->styleSheet() == QLatin1String(kLampGreen);
}

bool LotteryCenterVelmar::saveLotteryImageScreenshot(const QString &path, const QString &format)
{
    const HostWindowProps props = HostWindowProps::read(m_properties, hostWindow());
    LY_SLOG << QStringLiteral("screenshot area X=%1 Y=%2 CX=%3 CY=%4").arg(props.x).arg(props.y).arg(props.cx).arg(props.cy);
    if (!props.usable())
        return false;
    const QImage picture = m_picture->grab(props.source, props.area());
    if (picture.isNull())
        return false;
    // Nothing else makes the folder: without this every photo failed.
    QDir().mkpath(QFileInfo(path).absolutePath());
    const bool saved = picture.save(path, format.toLatin1().constData());
    if (!saved)
        LY_SLOG << "screenshot not saved";
    return saved;
}

QString LotteryCenterVelmar::takeTicketPhoto(const QString &orderNo, bool *saved)
{
    const QString path = CenterFiles::screenshotPath(orderNo);
    const bool ok = saveLotteryImageScreenshot(path, QStringLiteral("jpg"));
    setLamp(PhotoLamp, ok);
    if (saved)
        *saved = ok;
    return path;
}

// ------------------------------------------------------------ timers

void LotteryCenterVelmar::GetDateTime()
{
    const QDateTime t = now();
    const QString format = QStringLiteral("yyyy%1MM%2d%3").arg(centerText("LCyear"), centerText("LCmonth"), centerText("LCday"));
    m_ui->label_dateTime->setText(centerText("LCsysTime") + t.date().toString(format) + QLatin1Char(' ')
                                  + t.time().toString(QStringLiteral("hh:mm:ss")) + QStringLiteral("  "));
    const qint64 minutes = m_startTime.secsTo(t) / 60;
    m_ui->label_addTime->setText(centerText("LCAddTime").arg(minutes / 60).arg(minutes % 60));
}

void LotteryCenterVelmar::LocalVideoTimerOut()
{
    const HostWindowProps props = HostWindowProps::read(m_properties, hostWindow());
    m_preview->setPicture(props.usable() ? m_picture->grab(props.source, props.area()) : QImage());
}

void LotteryCenterVelmar::on_checkBox_audio_clicked(bool checked)
{
    m_iliveModule->setAudioEnable(checked);
}

void LotteryCenterVelmar::on_checkBox_mic_clicked(bool checked)
{
    m_iliveModule->setMicEnable(checked);
}

// ------------------------------------------------------------ layout

int LotteryCenterVelmar::videoColumnWidth(int rightHeight, int resultHeight)
{
    return qMin(((rightHeight - resultHeight) / 2 - 8) * 16 / 9, 640);
}

void LotteryCenterVelmar::applyLayout(bool painting)
{
    if (painting) {
        m_ui->widget_bottom->setGeometry(0, 0, width() - 20, m_ui->widget_statusBar->height());
        const int c = (m_ui->groupBox_mid->width() - 180) / 2;
        const int widths[] = {35, c, 35, c, 110};
        for (int i = 0; i < 5; ++i)
            m_ui->tableWidget_order->setColumnWidth(i, widths[i]);
        const int w = videoColumnWidth(m_ui->widget_right->height(), m_ui->groupBox_result->height());
        if (w > 0 && m_ui->widget_right->width() != w) {
            m_ui->widget_right->setFixedWidth(w);
            m_ui->groupBox_result->setFixedWidth(w);
        }
    }
    m_form->setGeometry(x() + 8, y() + 30, width(), height() - m_ui->widget_statusBar->height());
    m_form->setInfoGeometry(m_ui->widget_right->x(),
                            m_ui->widget_videoRemote->y() + m_ui->widget_right->y() + m_ui->widget_head->height(),
                            m_ui->widget_right->width(), 40);
}

void LotteryCenterVelmar::paintEvent(QPaintEvent *event)
{
    applyLayout(true);
    MYWidget::paintEvent(event);
}

void LotteryCenterVelmar::moveEvent(QMoveEvent *event)
{
    applyLayout(false);
    MYWidget::moveEvent(event);
}

// ------------------------------------------------------------ websocket session

void LotteryCenterVelmar::connectStep()
{
    QString error;
    const QUrl url = LotteryServices::lotteryEndpoint(LotteryProgram::Centre, LotteryConfig::environment(),
                                                      m_launch.token(), &error);
    if (!url.isValid()) {
        LY_SLOG << "lottery service unavailable: " << error;
        return;
    }
    m_events->connectWebSocket(url.toString(QUrl::FullyEncoded));
}

void LotteryCenterVelmar::ConnectSuccessSlot()
{
    LY_SLOG << "connected";
    reportOnline();
    reportFree();
}

void LotteryCenterVelmar::reConnectSlot()
{
    LY_SLOG << "reconnect";
    reportOnline();
    reportFree();
}

void LotteryCenterVelmar::ConnectFailureSlot()
{
    LY_SLOG << "connection failed";
}

void LotteryCenterVelmar::reportOnline()
{
    LotteryWsProtocol::Identity self;
    self.role = LotteryPrograms::role(LotteryProgram::Centre);
    self.id = m_launch.id();
    self.sdkId = m_launch.username();
    self.nickname = m_launch.nickname();
    self.token = m_launch.token();
    self.image = m_launch.image();
    m_events->sendMsg(LotteryWsProtocol::liveReportOnline(self));
}

void LotteryCenterVelmar::reportBusying()
{
    m_events->sendMsg(LotteryWsProtocol::reportBusying(m_launch.id()));
}

void LotteryCenterVelmar::reportFree()
{
    m_events->sendMsg(LotteryWsProtocol::reportFree(m_launch.id()));
}

void LotteryCenterVelmar::sendLiveRepeater(const QString &text, const QString &recvId)
{
    m_events->sendMsg(LotteryWsProtocol::liveRepeater(LotteryPrograms::role(LotteryProgram::Centre), m_launch.id(),
                                                      recvId, text));
}

void LotteryCenterVelmar::sendLotteryQueue()
{
    const QString num = QString::number(m_ui->tableWidget_order->rowCount() - m_ticketRow);
    QList<LotteryWsProtocol::QueueEntry> entries;
    for (const QString &frame : m_orderQueue)
        entries.append({LotteryWsProtocol::field(frame, QStringLiteral("channel_purchaser_id")),
                        LotteryWsProtocol::field(frame, QStringLiteral("purchaser_nick_name")),
                        LotteryWsProtocol::field(frame, QStringLiteral("purchaser_avatar")), num});
    m_events->sendMsg(LotteryWsProtocol::lotteryQueue(m_launch.id(), LotteryPrograms::role(LotteryProgram::Centre), entries));
}

bool LotteryCenterVelmar::pongPending() const
{
    return m_pongTimer->isActive();
}

void LotteryCenterVelmar::joinRelay()
{
    m_joining = false;
    m_inRoom = true;
    m_ui->pushButton->show();
    m_ui->checkBox_audio->setEnabled(true);
    m_ui->checkBox_mic->setEnabled(true);
    sendLiveRepeater(LotteryWsProtocol::innerJoinRoomSuccess(m_launch.username(), m_launch.id()), m_relayAddress);
}

void LotteryCenterVelmar::clearDraw()
{
    m_ui->tableWidget_list->setRowCount(0);
    m_ui->tableWidget_order->setRowCount(0);
    m_ticketRow = 0;
    m_purchaserRow = 0;
    m_orderQueue.clear();
}

void LotteryCenterVelmar::recvWebSocketSlot(QString data)
{
    // The act and the length only: frames carry tokens.
    LY_SLOG << QStringLiteral("--------------------------------");
    LY_SLOG << QStringLiteral("ws recv: ") + LotteryWsProtocol::loggable(data);
    if (data == QLatin1String("pong")) {
        m_pongTimer->stop();
        return;
    }
    const QString act = LotteryWsProtocol::actOf(data);
    if (act == QLatin1String("applyInteract")) {
        // One join at a time: another anchor's invitation in the middle would
        // take over the relays of the room being joined.
        if (m_joining) {
            LY_SLOG << "invitation while joining a room: ignored";
            return;
        }
        m_relayAddress = LotteryWsProtocol::field(data, QStringLiteral("id"));
        bool ok = false;
        const qlonglong room = LotteryWsProtocol::field(data, QStringLiteral("roomid")).toLongLong(&ok, 10);
        if (!ok || room <= 0)
            return;
        reportBusying();
        if (!m_inRoom)
            joinAnchorRoom(data);
        else
            LY_SLOG << "invited while in a room, inRoom: " << int(m_inRoom);
    } else if (act == QLatin1String("liveRepeater")) {
        const QString inner = LotteryWsProtocol::innerFrameOf(data);
        LY_SLOG << QStringLiteral("relayed: ") + LotteryWsProtocol::loggable(inner);
        if (LotteryWsProtocol::actOf(inner) != QLatin1String("lotteryOrders"))
            return;
        clearDraw();
        m_orderQueue.append(inner);
        LY_SLOG << "m_dataSize = " << m_orderQueue.size();
        showCurrentOrder();
    } else if (act == QLatin1String("lotteryOrders")) {
        if (LotteryWsProtocol::field(data, QStringLiteral("opener_id")) != m_launch.id())
            return;
        if (m_orderQueue.isEmpty()) {
            // A clean view, as for a relayed order: a stale purchaser row
            // would name the previous buyer in the results.
            clearDraw();
            m_orderQueue.append(data);
            showCurrentOrder();
        } else {
            m_orderQueue.append(data);
            appendPurchaserRow(data);
        }
    }
}

void LotteryCenterVelmar::pingSlot()
{
    m_pongTimer->stop();
    LY_SLOG << "no pong in time, inRoom: " << int(m_inRoom);
    // One box at a time: pings go on while it is open.
    if (!m_inRoom || m_pongBoxOpen)
        return;
    m_pongBoxOpen = true;
    QMessageBox::information(this, centerText("LTips"), centerText("wsDisconnect"));
    m_pongBoxOpen = false;
    LY_SLOG << centerText("wsDisconnect");
    if (m_inRoom)
        on_pushButton_clicked();
}

void LotteryCenterVelmar::resetDrawView()
{
    m_ui->tableWidget_list->setRowCount(0);
    m_ui->tableWidget_order->setRowCount(0);
    for (QLabel *l : {m_ui->label_nameleft, m_ui->label_name, m_ui->label_nameright, m_ui->label_tmp,
                      m_ui->label_currentNum, m_ui->label_totalNum})
        l->hide();
    m_orderQueue.clear();
    m_ui->label_zhubo->setText(centerText("LCnowLiveUser"));
    m_ui->label_user_icon->setPixmap(QPixmap(QStringLiteral(":/res/Default-avatar.png")).scaled(34, 34));
    m_purchaserRow = 0;
}

// ------------------------------------------------------------ order display

namespace {

QString priceText(const QString &frame)
{
    return QString::number(LotteryWsProtocol::field(frame, QStringLiteral("lottery_money")).toLongLong() / 100);
}

QStringList orderTickets(const QString &frame)
{
    return LotteryWsProtocol::tickets(LotteryWsProtocol::dataOf(frame));
}

} // namespace

void LotteryCenterVelmar::showCurrentOrder()
{
    if (m_orderQueue.isEmpty())
        return;
    const QString &frame = m_orderQueue.first();
    const QStringList row{QStringLiteral("1"), LotteryWsProtocol::field(frame, QStringLiteral("channel_purchaser_id")),
                          LotteryWsProtocol::field(frame, QStringLiteral("purchaser_nick_name")), priceText(frame),
                          LotteryWsProtocol::field(frame, QStringLiteral("lottery_count"))};
    const QStringList tickets = orderTickets(frame);
    if (tickets.isEmpty())
        return;
    appendTableRow(m_ui->tableWidget_list, row);
    m_ui->tableWidget_list->selectRow(0);
    updatelotteryTable(tickets);
    m_ui->tableWidget_order->selectRow(0);
    for (QLabel *l : {m_ui->label_nameleft, m_ui->label_name, m_ui->label_nameright, m_ui->label_tmp,
                      m_ui->label_currentNum, m_ui->label_totalNum})
        l->show();
    m_ui->tableWidget_list->setCurrentCell(0, 0);
    m_ui->tableWidget_order->setCurrentCell(0, 0);
    sendDeveruv();
}

void LotteryCenterVelmar::appendPurchaserRow(const QString &orderFrame)
{
    if (orderTickets(orderFrame).isEmpty())
        return;
    appendTableRow(m_ui->tableWidget_list,
                   {QString::number(m_ui->tableWidget_list->rowCount() + 1),
                    LotteryWsProtocol::field(orderFrame, QStringLiteral("channel_purchaser_id")),
                    LotteryWsProtocol::field(orderFrame, QStringLiteral("purchaser_nick_name")), priceText(orderFrame),
                    LotteryWsProtocol::field(orderFrame, QStringLiteral("lottery_count"))});
}

void LotteryCenterVelmar::updatelotteryTable(const QStringList &tickets)
{
    QTableWidget *list = m_ui->tableWidget_list;
    const QTableWidgetItem *priceItem = list->item(m_purchaserRow, 3);
    const QTableWidgetItem *nameItem = list->item(m_purchaserRow, 2);
    const QString price = priceItem ? priceItem->text() : QString();
    for (int i = 0; i < tickets.size(); ++i)
        appendTableRow(m_ui->tableWidget_order,
                       {QString::number(i + 1),
                        QJsonDocument::fromJson(tickets.at(i).toUtf8()).object().value(QStringLiteral("order_no")).toString(),
                        price, QString(), QString()});
    m_ui->label_totalNum->setText(QString::number(tickets.size()));
    m_ui->label_currentNum->setText(QStringLiteral("1"));
    m_ui->label_name->setText(nameItem ? nameItem->text() : QString());
    m_ui->label_name->show();
}

void LotteryCenterVelmar::sendDeveruv()
{
    if (m_orderQueue.isEmpty())
        return;
    const QTableWidgetItem *nameItem = m_ui->tableWidget_list->item(m_purchaserRow, 2);
    const QString &frame = m_orderQueue.first();
    const QJsonObject message{
        {QStringLiteral("app"), QStringLiteral("OpenLottery")},
        {QStringLiteral("method"), QStringLiteral("showPurchaserInfo")},
        {QStringLiteral("data"), QJsonObject{{QStringLiteral("name"), nameItem ? nameItem->text() : QString()},
                                             {QStringLiteral("opened"), LotteryWsProtocol::field(frame, QStringLiteral("index"))},
                                             {QStringLiteral("count"), LotteryWsProtocol::field(frame, QStringLiteral("maxIndex"))}}}};
    LY_SLOG << "showPurchaserInfo";
    m_hostChannel->appendText(QJsonDocument(message).toJson(QJsonDocument::Compact));
}

// ------------------------------------------------------------ joining and leaving

namespace {

struct AvatarRequest
{
    QPointer<LotteryCenterVelmar> window;
};

} // namespace

void LotteryCenterVelmar::joinAnchorRoom(const QString &invitation)
{
    LY_SLOG << QStringLiteral("invitation: ") + LotteryWsProtocol::loggable(invitation);
    const QString roomId = LotteryWsProtocol::field(invitation, QStringLiteral("roomid"));
    LY_SLOG << QStringLiteral("roomid: ") + roomId;
    m_ui->label_zhubo->setText(centerText("joiningRoom"));
    m_joining = true;
    waitProcessingEvents(m_options.joinWaitMs);
    m_iliveModule->joinRoom(roomId);
    const QString nickname = LotteryWsProtocol::field(invitation, QStringLiteral("nickname"));
    const QString image = LotteryWsProtocol::field(invitation, QStringLiteral("image"));
    m_ui->label_zhubo->setText(nickname);
    const QString folder = CenterFiles::imageFolder();
    if (!QDir(folder).exists())
        QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + CenterFiles::safeFileName(nickname + image.right(4));
    const QUrl url(image);
    const QString scheme = url.scheme().toLower();
    // The address comes from a peer: only web addresses are fetched.
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return;
    NetworkHelper::get(image, &LotteryCenterVelmar::onAvatar, new AvatarRequest{this}, path, m_options.avatarTimeoutMs);
}

void LotteryCenterVelmar::onAvatar(int status, const QByteArray &body, void *userData, QString path)
{
    std::unique_ptr<AvatarRequest> request(static_cast<AvatarRequest *>(userData));
    if (status != NetworkHelper::Finished || !request->window)
        return;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    file.write(body);
    file.close();
    QPixmap picture;
    if (!picture.load(path))
        return;
    picture = picture.scaled(34, 34, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QPixmap round(34, 34);
    round.fill(Qt::transparent);
    {
        QPainter painter(&round);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath circle;
        circle.addEllipse(QRectF(0, 0, 34, 34));
        painter.setClipPath(circle);
        painter.drawPixmap(0, 0, picture);
    }
    request->window->m_ui->label_user_icon->setPixmap(round);
}

void LotteryCenterVelmar::on_pushButton_clicked()
{
    LY_SLOG << "leave the anchor's room";
    m_iliveModule->liveQuitRoom();
    resetDrawView();
    m_inRoom = false;
    reportFree();
    sendLiveRepeater(LotteryWsProtocol::innerQuitRoomSuccess(m_launch.username(), m_launch.id()), m_relayAddress);
    m_relayAddress = QStringLiteral("0");
    m_ui->checkBox_audio->setEnabled(false);
    m_ui->checkBox_mic->setEnabled(false);
}

void LotteryCenterVelmar::closeEvent(QCloseEvent *event)
{
    m_clockTimer->stop();
    waitProcessingEvents(m_options.closeWaitMs);
    m_events->stopWebSocket();
    if (m_inRoom) {
        m_iliveModule->liveQuitRoom();
        resetDrawView();
        // Bounded: the leave may never be answered.
        QEventLoop loop;
        connect(m_iliveModule, &ILiveModule::requestFinish, &loop, &QEventLoop::quit);
        QTimer::singleShot(m_options.leaveWaitMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    m_iliveModule->sxbLogout();
    event->accept();
}

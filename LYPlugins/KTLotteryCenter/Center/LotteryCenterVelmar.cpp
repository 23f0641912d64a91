/*
 * Runs a clerk's ticket draw: orders arrive as websocket frames, wait in m_orderQueue and are
 * worked off ticket by ticket. The first ticket of the first queued frame is the current one, and
 * m_state gates it: 0 waits for the proxy's verdict, 1 for the number code, 2 for the security
 * code, 3 for the answer to a scan. Proxy answers come back as signals while boxes and waits keep
 * events turning, so verdict handlers compare ticket numbers before touching the tables.
 * m_ticketRow and m_purchaserRow must move in step with the queue.
 */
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
#include "LYJsonText.h"
#include "NetworkHelper.h"
#include "LotteryServices.h"
#include "LYSessionLog.h"
#include "VideoRender.h"
#include "platform/LYAppDataFolder.h"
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
#include <QJsonArray>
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

// These strings are the lamps' state as well as their look: lampDone compares a label's style
// sheet with the green one, so a lamp styled with different text counts as not done.
const char *kLampGreen = "background-color: rgb(81, 204, 65);border-radius:6px;";
const char *kLampGrey = "background-color: rgb(210, 210, 212);border-radius:6px;";

} // namespace

// The order of steps matters: the widgets must exist before the timers, the form and the video
// module use them, and handlers are connected before the websocket and the proxy ping start. The
// options can replace the clock, the window access and the event source; those left empty fall
// back to the real ones.
LotteryCenterVelmar::LotteryCenterVelmar(const QString &launch, QWidget *parent, const LotteryCenterOptions &options)
    : MYWidget(parent), m_options(options), m_launch(launch)
{
    // Runs once per process however many windows are built, and before resetDrawView loads its
    // picture from a ":/" path.
    static std::once_flag resources;
    std::call_once(resources, initCenterResources);
    m_hostChannel = std::make_unique<HostShareMemChannel>(m_options.hostBlock);
    m_startTime = now();
    m_ui = new LotteryCenterUi;
    m_ui->setupUi(this);
    m_preview = new HostPreview(m_ui->widget_videoLocal);
    m_properties = m_options.windowProperties ? m_options.windowProperties : Rara::LYWindowProperties::processSource();
    m_picture = m_options.windowPicture ? m_options.windowPicture : Rara::LYWindowPicture::processSource();

    m_events = m_options.events ? m_options.events : ILiveEvent::instance(LotteryProgram::Centre);

    // An ordinary decorated window.
    setWindowFlags(Qt::Window);
    setWindowState(Qt::WindowMaximized);

    // Has no parent, so the destructor deletes it. A ping starts it, a "pong" stops it, and when
    // it runs out pingSlot treats the connection as lost.
    m_pongTimer = new QTimer;
    connect(m_pongTimer, &QTimer::timeout, this, &LotteryCenterVelmar::pingSlot);
    m_pongTimer->setInterval(m_options.pongTimeoutMs);

    // The keys of one scan must follow each other within 50 ms: keyInput restarts this timer on
    // each key, and a longer pause drops the text collected so far.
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
    // Both boxes are enabled by joinRelay and disabled again when the room is left.
    m_ui->checkBox_audio->setEnabled(false);
    m_ui->checkBox_mic->setEnabled(false);

    std::unique_ptr<ilive::ILiveSdk> sdk = m_options.sdk ? m_options.sdk() : nullptr;
    m_iliveModule = new ILiveModule(this, m_ui->widget_videoRemote, std::move(sdk), m_options.module);
    connect(m_iliveModule, &ILiveModule::requestFinish, m_ui->pushButton, &QWidget::hide);
    // Ends the join mark whenever a request finishes. Left set, it would make recvWebSocketSlot
    // ignore further invitations.
    connect(m_iliveModule, &ILiveModule::requestFinish, this, [this] { m_joining = false; });
    // This signal takes the same path as a click on the leave button.
    connect(m_iliveModule, &ILiveModule::anchorQuitRoomSignal, this, &LotteryCenterVelmar::on_pushButton_clicked);
    connect(m_iliveModule, &ILiveModule::connectSucceed, this, &LotteryCenterVelmar::joinRelay);

    // The appId is read from the module, so the module has to exist first; it is passed on as a
    // string.
    const QJsonObject login{{QStringLiteral("userId"), m_launch.username()},
                            {QStringLiteral("pwd"), m_launch.password()},
                            {QStringLiteral("appId"), QString::number(m_iliveModule->appId())}};
    m_iliveModule->setLoginInfo(QString::fromUtf8(QJsonDocument(login).toJson()));

    // Connected before the delayed connectStep runs, so the result of the first connection attempt
    // finds its handlers in place.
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

    // Matches slots to the object names of child widgets, so it has to follow setupUi. The clicks
    // of pushButton and of the two check boxes are connected nowhere else in this constructor.
    QMetaObject::connectSlotsByName(this);

    // The client gets a raw pointer to the host channel, so it must be deleted before
    // m_hostChannel is reset. The ping comes last, once its failure handler is connected.
    m_proxy = new LotteryProxyClient(m_options.proxy, this);
    m_proxy->setOpener(m_launch.id(), m_launch.username());
    m_proxy->setHostChannel(m_hostChannel.get());
    connect(m_proxy, &LotteryProxyClient::proxyPingFailed, this, &LotteryCenterVelmar::proxyPingFailed);
    connect(m_proxy, &LotteryProxyClient::verifyFinished, this, &LotteryCenterVelmar::checkLotteryNoResult);
    connect(m_proxy, &LotteryProxyClient::checkFinished, this, &LotteryCenterVelmar::checkQrCodeResult);
    connect(m_proxy, &LotteryProxyClient::resultUploadFailed, this, &LotteryCenterVelmar::resultUploadFailed);
    connect(m_proxy, &LotteryProxyClient::resultFinished, this, &LotteryCenterVelmar::resultFinished);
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
    // The module was given the remote video widget, so it goes while the widgets still exist.
    // Deleting m_ui afterwards frees only the struct of pointers.
    delete m_iliveModule;
    delete m_ui;
    m_hostChannel.reset();
}

QDateTime LotteryCenterVelmar::now() const
{
    return m_options.now ? m_options.now() : QDateTime::currentDateTime();
}

// The launch data carry the window handle as decimal text. Text that does not parse gives 0, which
// is what toULongLong returns on failure.
quintptr LotteryCenterVelmar::hostWindow() const
{
    return quintptr(m_launch.winid().toULongLong(nullptr, 10));
}

// Collects typed characters until Return marks the end of a scan. Keys count only while this
// window or the form is active; otherwise the buffer is emptied, so part of a scan cannot be
// joined to text typed after the focus returns.
void LotteryCenterVelmar::keyInput(QKeyEvent *event)
{
    // Only what a scanner types in one burst stays: every pause empties the buffer.
    m_inputTimer->stop();
    m_inputTimer->start();
    if (!isActiveWindow() && !m_form->isActiveWindow()) {
        m_scanBuffer.clear();
        return;
    }
    if (event->key() == Qt::Key_Space) {
        // Emptied first, so processText sees fewer than 15 characters and only reselects the
        // purchaser's row and logs.
        m_scanBuffer.clear();
        processText();
    } else if (event->key() == Qt::Key_Return) {
        // The award waits with events turning: the window may be gone after it.
        QPointer<LotteryCenterVelmar> alive(this);
        processText();
        if (alive)
            m_scanBuffer.clear();
    } else {
        m_scanBuffer += event->text();
    }
}

// ------------------------------------------------------------ tables

void LotteryCenterVelmar::initTables()
{
    // Other methods use these column numbers as literals: 1 is read back as the purchaser's id, 2
    // as the name and 3 as the price.
    QTableWidget *list = m_ui->tableWidget_list;
    list->setColumnCount(5);
    list->setHorizontalHeaderLabels({centerText("LCNO"), centerText("LCuserId"), centerText("LCuserName"),
                                     centerText("LCdenomination"), centerText("LCcount")});
    applyTableStyle(list, false);
    const int widths[] = {35, 80, 108, 35, 35};
    for (int i = 0; i < 5; ++i)
        list->setColumnWidth(i, widths[i]);
    // Column 1 holds the order number, 3 the scanned number code and 4 the result. The widths are
    // set in applyLayout, because they depend on the width of the middle box.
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
    // Without keyboard focus the tables cannot swallow scanned characters, for example in the
    // type-to-select search that Qt's item views have.
    table->setFocusPolicy(Qt::NoFocus);
    // With editable set, Qt's default edit triggers simply stay in place; both tables of this
    // window pass false.
    if (!editable)
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
}

// Each column gets an item even where texts is too short, since value() then returns an empty
// string. ticketCell and setTicketCell need those items: a cell without one reads as empty and
// cannot be written. The table takes ownership of the items.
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

// Scales the picture to a square of side 2r without keeping its proportions, then clips it. Qt
// limits a corner radius to half the side, so r = 17 gives a 34 x 34 picture whose radius of 99
// shrinks to 17, which is a circle. A null picture gives a null result.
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
    // Lamps are counted from 1 and the array from 0; a number outside 1 to 3 is ignored.
    if (lamp < 1 || lamp > 3)
        return;
    lamps[lamp - 1]->setStyleSheet(QLatin1String(done ? kLampGreen : kLampGrey));
}

bool LotteryCenterVelmar::lampDone(int lamp) const
{
    const QLabel *lamps[] = {m_ui->workDone_1, m_ui->workDone_2, m_ui->workDone_3};
    return lamp >= 1 && lamp <= 3 && lamps[lamp - 1]->styleSheet() == QLatin1String(kLampGreen);
}

// Reads the host window's properties, grabs the area they describe and writes it to path. False
// means that the properties were unusable, the grab gave no picture or the file could not be
// written; the caller decides whether to go on.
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
    Rara::LYAppDataFolder::makeFolder(QFileInfo(path).absolutePath());
    const bool saved = picture.save(path, format.toLatin1().constData());
    if (!saved)
        LY_SLOG << "screenshot not saved";
    return saved;
}

// The path is returned even when no file was written; PhotoLamp and the optional saved flag, which
// may be null, tell the two cases apart.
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
    // The words for year, month and day are placed inside a date format, so letters in them that
    // Qt reads as codes, such as d or M, would be replaced by parts of the date.
    const QString format = QStringLiteral("yyyy%1MM%2d%3").arg(centerText("LCyear"), centerText("LCmonth"), centerText("LCday"));
    m_ui->label_dateTime->setText(centerText("LCsysTime") + t.date().toString(format) + QLatin1Char(' ')
                                  + t.time().toString(QStringLiteral("hh:mm:ss")) + QStringLiteral("  "));
    // Whole minutes since the window was built, with the seconds dropped: 3725 seconds give 62,
    // shown as 1 hour and 2 minutes.
    const qint64 minutes = m_startTime.secsTo(t) / 60;
    m_ui->label_addTime->setText(centerText("LCAddTime").arg(minutes / 60).arg(minutes % 60));
}

void LotteryCenterVelmar::LocalVideoTimerOut()
{
    // The properties are read again on each tick, because they can change between ticks. While
    // they are unusable the preview is handed a null image instead of an old picture.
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
    // Two 16:9 videos share the height above the result box, less 8 pixels each. With heights of
    // 900 and 200 that is 350 - 8 = 342, and 342 * 16 / 9 = 608 wide; with 1000 and 200 the result
    // of 696 is cut to 640.
    return qMin(((rightHeight - resultHeight) / 2 - 8) * 16 / 9, 640);
}

void LotteryCenterVelmar::applyLayout(bool painting)
{
    // Widths inside the window are adjusted only from a paint; a move just makes the form follow.
    if (painting) {
        m_ui->widget_bottom->setGeometry(0, 0, width() - 20, m_ui->widget_statusBar->height());
        // 180 is the sum of the fixed columns, 35 + 35 + 110. A box 580 wide gives c = 200, so the
        // five columns fill it exactly. If one fixed width changes, this number must change too.
        const int c = (m_ui->groupBox_mid->width() - 180) / 2;
        const int widths[] = {35, c, 35, c, 110};
        for (int i = 0; i < 5; ++i)
            m_ui->tableWidget_order->setColumnWidth(i, widths[i]);
        const int w = videoColumnWidth(m_ui->widget_right->height(), m_ui->groupBox_result->height());
        // A size change during a paint can bring on another layout and another paint, so it is
        // made only when the width really differs. A window too low for the formula gives 0 or
        // less and keeps its old width.
        if (w > 0 && m_ui->widget_right->width() != w) {
            m_ui->widget_right->setFixedWidth(w);
            m_ui->groupBox_result->setFixedWidth(w);
        }
    }
    // The form is placed from this window's position and size, so it would be left behind if this
    // did not run on moves as well as on paints. The info area starts at the top of the remote
    // video, found by adding up the offsets of the video, its column and the head.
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
    // Without a valid address the attempt ends with a log line, and nothing in this method tries
    // again.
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
    // A new connection begins with the same two reports as the first one: identity, then the free
    // state.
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
    // The row count less the current row, so the ticket at m_ticketRow is included: 5 rows with
    // the current row at 2 give "3".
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
    // The join is over, and the inviter is told so at m_relayAddress, which the invitation has
    // set. From here m_inRoom keeps a further invitation from starting a second join.
    m_joining = false;
    m_inRoom = true;
    m_ui->pushButton->show();
    m_ui->checkBox_audio->setEnabled(true);
    m_ui->checkBox_mic->setEnabled(true);
    sendLiveRepeater(LotteryWsProtocol::innerJoinRoomSuccess(m_launch.username(), m_launch.id()), m_relayAddress);
}

// Empties the draw but leaves the labels and the anchor's name and picture alone, as the room goes
// on. Rows, queue and state have to be cleared together, because m_ticketRow and m_purchaserRow
// are positions in these tables.
void LotteryCenterVelmar::clearDraw()
{
    m_ui->tableWidget_list->setRowCount(0);
    m_ui->tableWidget_order->setRowCount(0);
    m_ticketRow = 0;
    m_purchaserRow = 0;
    m_state = 0;
    m_orderQueue.clear();
}

void LotteryCenterVelmar::recvWebSocketSlot(QString data)
{
    // The act and the length only: frames carry tokens.
    LY_SLOG << QStringLiteral("--------------------------------");
    LY_SLOG << QStringLiteral("ws recv: ") + LotteryWsProtocol::loggable(data);
    // The answer to a ping is bare text, not a frame with an act, so it is handled before actOf.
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
        // The sender of the invitation becomes the receiver of the relays sent from here on.
        m_relayAddress = LotteryWsProtocol::field(data, QStringLiteral("id"));
        bool ok = false;
        // The room number must be a positive decimal number. Text, 0 or a value too large for 64
        // bits drops the invitation before the busy report goes out.
        const qlonglong room = LotteryWsProtocol::field(data, QStringLiteral("roomid")).toLongLong(&ok, 10);
        if (!ok || room <= 0)
            return;
        reportBusying();
        if (!m_inRoom)
            joinAnchorRoom(data);
        else
            LY_SLOG << "invited while in a room, inRoom: " << int(m_inRoom);
    } else if (act == QLatin1String("liveRepeater")) {
        // A relay wraps another frame, and only an inner lotteryOrders is acted on. It replaces
        // the queue and the view, while a direct order lines up behind those waiting. Verdicts
        // still on their way for the replaced ticket are dropped when their numbers no longer
        // match.
        const QString inner = LotteryWsProtocol::innerFrameOf(data);
        LY_SLOG << QStringLiteral("relayed: ") + LotteryWsProtocol::loggable(inner);
        if (LotteryWsProtocol::actOf(inner) != QLatin1String("lotteryOrders"))
            return;
        clearDraw();
        m_orderQueue.append(inner);
        LY_SLOG << "m_dataSize = " << m_orderQueue.size();
        showCurrentOrder();
    } else if (act == QLatin1String("lotteryOrders")) {
        // A direct order names the clerk who is to open it; orders for another id are ignored.
        if (LotteryWsProtocol::field(data, QStringLiteral("opener_id")) != m_launch.id())
            return;
        if (m_orderQueue.isEmpty()) {
            // A clean view, as for a relayed order: a stale purchaser row
            // would name the previous buyer in the results.
            clearDraw();
            m_orderQueue.append(data);
            showCurrentOrder();
        } else {
            // The order in front is still being drawn, so this one only joins the queue and the
            // list. finishedLotteryOrder starts it when its turn comes.
            m_orderQueue.append(data);
            appendPurchaserRow(data);
        }
    }
}

void LotteryCenterVelmar::pingSlot()
{
    // Timers repeat by default, so without this stop the timeout would fire again while the box
    // below is open.
    m_pongTimer->stop();
    LY_SLOG << "no pong in time, inRoom: " << int(m_inRoom);
    // One box at a time: pings go on while it is open.
    if (!m_inRoom || m_pongBoxOpen)
        return;
    m_pongBoxOpen = true;
    QMessageBox::information(this, centerText("LTips"), centerText("wsDisconnect"));
    m_pongBoxOpen = false;
    LY_SLOG << centerText("wsDisconnect");
    // The room may have been left while the box was open, so the flag is read a second time.
    if (m_inRoom)
        on_pushButton_clicked();
}

// Goes back to the view without a room: empty tables, hidden draw labels, and the default text and
// picture for the anchor. m_ticketRow is not touched here; clearDraw sets it to 0 before the next
// order is shown.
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
    m_state = 0;
}

// ------------------------------------------------------------ order display

namespace {

// The amount comes in hundredths and is cut to whole units: "2000" gives "20" and "1050" gives
// "10". Text that is not a number gives "0".
QString priceText(const QString &frame)
{
    return QString::number(LotteryWsProtocol::field(frame, QStringLiteral("lottery_money")).toLongLong() / 100);
}

// Each entry is the text of one ticket object. The first one is the ticket to draw now, since
// finishedLotteryOrder removes finished tickets from the front.
QStringList orderTickets(const QString &frame)
{
    return LotteryWsProtocol::tickets(LotteryWsProtocol::dataOf(frame));
}

} // namespace

// Expects tables just emptied by clearDraw, because it appends rows and then selects row 0. An
// order without tickets returns before anything is shown or checked.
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
    // The purchaser's row has to come first: updatelotteryTable and sendDeveruv read the name from
    // it, and the former also the price.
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
    // Starts the draw of the first ticket. Until the verdict arrives m_state is 0 and scans have
    // no effect.
    checkLotteryNo(tickets.first());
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

// Only appends, so the caller has to empty the order table first. The number code and the result
// start as empty texts, which setTicketCell fills in later.
void LotteryCenterVelmar::updatelotteryTable(const QStringList &tickets)
{
    QTableWidget *list = m_ui->tableWidget_list;
    const QTableWidgetItem *priceItem = list->item(m_purchaserRow, 3);
    const QTableWidgetItem *nameItem = list->item(m_purchaserRow, 2);
    const QString price = priceItem ? priceItem->text() : QString();
    for (int i = 0; i < tickets.size(); ++i)
        appendTableRow(m_ui->tableWidget_order,
                       {QString::number(i + 1),
                        LYJsonText::readObject(tickets.at(i)).value(QStringLiteral("order_no")).toString(),
                        price, QString(), QString()});
    m_ui->label_totalNum->setText(QString::number(tickets.size()));
    m_ui->label_currentNum->setText(QStringLiteral("1"));
    m_ui->label_name->setText(nameItem ? nameItem->text() : QString());
    m_ui->label_name->show();
}

// Sends the host program a compact JSON message over the shared memory channel. The name comes
// from the purchaser's row, "opened" and "count" from the index and maxIndex fields of the first
// queued frame.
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

// Travels through the download as an untyped pointer and is freed in onAvatar. The QPointer turns
// null if the window is destroyed before the answer arrives.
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
    // Set before the wait below, because events keep turning there and another invitation could
    // come in.
    m_joining = true;
    waitProcessingEvents(m_options.joinWaitMs);
    m_iliveModule->joinRoom(roomId);
    // The console names itself in "anchor_name" and "anchor_image"; its
    // "nickname" is the invited clerk's own. An invitation without them
    // names the anchor in "nickname" and "image".
    const bool anchorFields = !LotteryWsProtocol::field(invitation, QStringLiteral("anchor_name")).isEmpty()
        || !LotteryWsProtocol::field(invitation, QStringLiteral("anchor_image")).isEmpty();
    const QString nickname = LotteryWsProtocol::field(invitation, anchorFields ? QStringLiteral("anchor_name") : QStringLiteral("nickname"));
    const QString image = LotteryWsProtocol::field(invitation, anchorFields ? QStringLiteral("anchor_image") : QStringLiteral("image"));
    m_ui->label_zhubo->setText(nickname);
    const QString folder = CenterFiles::imageFolder();
    Rara::LYAppDataFolder::makeFolder(folder);
    // The last four characters of the address keep the usual extension: the nickname "Ann" with a
    // picture ending in ".png" gives "Ann.png", which then passes through safeFileName.
    const QString path = folder + QLatin1Char('/') + CenterFiles::safeFileName(nickname + image.right(4));
    const QUrl url(image);
    const QString scheme = url.scheme().toLower();
    // The address comes from a peer: only web addresses are fetched.
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return;
    NetworkHelper::get(image, &LotteryCenterVelmar::onAvatar, new AvatarRequest{this}, path, m_options.avatarTimeoutMs);
}

// Takes ownership of userData in its first statement, so each early return frees it. If the
// download, the file or the decoding fails, the picture already on the label stays.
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
        // The inner block ends the painter before the pixmap is handed to the label, as a pixmap
        // should not be copied while it is being painted on.
        QPainter painter(&round);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath circle;
        circle.addEllipse(QRectF(0, 0, 34, 34));
        painter.setClipPath(circle);
        painter.drawPixmap(0, 0, picture);
    }
    request->window->m_ui->label_user_icon->setPixmap(round);
}

// Runs for a click, for the module's anchorQuitRoomSignal and after a missing pong. The farewell
// needs the inviter's address, so m_relayAddress becomes "0" only after it has been sent.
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
    // The clock stops first, so it does not tick during the waits below. The websocket is stopped
    // before the room is left, and the logout comes last.
    m_clockTimer->stop();
    waitProcessingEvents(m_options.closeWaitMs);
    m_events->stopWebSocket();
    if (m_inRoom) {
        m_iliveModule->liveQuitRoom();
        resetDrawView();
        // Bounded: the leave may never be answered.
        QEventLoop loop;
        // Whichever comes first ends the loop, the finished request or the timeout. Only then does
        // the logout follow, so it does not overtake a leave still under way.
        connect(m_iliveModule, &ILiveModule::requestFinish, &loop, &QEventLoop::quit);
        QTimer::singleShot(m_options.leaveWaitMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    m_iliveModule->sxbLogout();
    event->accept();
}

// ------------------------------------------------------------ draw flow

namespace {

// Prizes come in hundredths: 500 is shown as 5, and 0 gives the text for no win. Negative numbers
// stand for no result, and both callers keep them out.
QString prizeText(int prize)
{
    return prize == 0 ? centerText("LCunlottery") : centerText("LClottery").arg(prize / 100);
}

} // namespace

// Blocks the caller but keeps events turning until the box is closed. Code that goes on with a
// ticket afterwards has to ask isCurrentTicket again, because the queue may have been replaced.
void LotteryCenterVelmar::tipBox(const QString &text)
{
    QMessageBox::information(this, centerText("LTips"), text);
}

// Reads from the row of the ticket being drawn; a missing row or item gives an empty string.
QString LotteryCenterVelmar::ticketCell(int column) const
{
    const QTableWidgetItem *item = m_ui->tableWidget_order->item(m_ticketRow, column);
    return item ? item->text() : QString();
}

void LotteryCenterVelmar::setTicketCell(int column, const QString &text)
{
    if (QTableWidgetItem *item = m_ui->tableWidget_order->item(m_ticketRow, column)) {
        item->setText(text);
        item->setToolTip(text);
    }
}

// Parsed afresh from the queue on each call, so it follows a replaced or advanced order at once.
// With no order, or an order without tickets, the object is empty.
QJsonObject LotteryCenterVelmar::currentTicket() const
{
    if (m_orderQueue.isEmpty())
        return QJsonObject();
    const QStringList tickets = orderTickets(m_orderQueue.first());
    return tickets.isEmpty() ? QJsonObject() : LYJsonText::readObject(tickets.first());
}

// Protects the tables from late answers. Both the order number and the ticket number must match,
// and an empty queue matches nothing.
bool LotteryCenterVelmar::isCurrentTicket(const QString &orderNo, const QString &lotteryNo) const
{
    const QJsonObject ticket = currentTicket();
    const bool current = !ticket.isEmpty() && ticket.value(QStringLiteral("order_no")).toString() == orderNo
                         && ticket.value(QStringLiteral("lottery_no")).toString() == lotteryNo;
    if (!current)
        LY_SLOG << "outcome for a ticket no longer drawn: dropped";
    return current;
}

// Takes the ticket back to its first scan: both result cells and all lamps are cleared, and the
// number code has to be scanned again before the security code.
void LotteryCenterVelmar::restartTicket()
{
    m_state = 1;
    setTicketCell(4, QString());
    setTicketCell(3, QString());
    for (int lamp : {TicketLamp, ResultLamp, PhotoLamp})
        setLamp(lamp, false);
}

void LotteryCenterVelmar::checkLotteryNo(const QString &ticket)
{
    m_proxy->checkLotteryNo(ticket);
}

void LotteryCenterVelmar::checkLotteryNoResult(const LotteryProxyClient::VerifyVerdict &verdict)
{
    if (!isCurrentTicket(verdict.orderNo, verdict.lotteryNo))
        return;
    switch (verdict.outcome) {
    case LotteryProxyClient::VerifyVerdict::Failed:
        // The state stays: scans are ignored until a verdict arrives.
        tipBox(centerText("LProxyError"));
        return;
    case LotteryProxyClient::VerifyVerdict::NotDrawn:
        // The ticket is still open, so the next scan is taken as its number code.
        m_state = 1;
        LY_SLOG << "[=====================1]";
        return;
    case LotteryProxyClient::VerifyVerdict::DrawnBefore:
        break;
    }
    const QString text = verdict.boxText();
    tipBox(text);
    LY_SLOG << text;
    // The box may have let a relayed order replace the queue.
    if (!isCurrentTicket(verdict.orderNo, verdict.lotteryNo))
        return;
    setTicketCell(3, text);
    // A negative prize means that the verdict names none, and the result cell then stays empty.
    if (verdict.prize >= 0)
        setTicketCell(4, prizeText(verdict.prize));
    // A ticket drawn before needs no scan and is finished right away. As the queue is sent after
    // this step, its count no longer includes the ticket.
    finishedLotteryOrder();
    sendLiveRepeater(m_proxy->drawnBeforeRelay(verdict), m_relayAddress);
    LY_SLOG << "drawn before: relayed";
    sendLotteryQueue();
}

void LotteryCenterVelmar::processText()
{
    m_ui->tableWidget_list->selectRow(m_purchaserRow);
    // Lengths only: the codes decide prizes.
    LY_SLOG << "state " << m_state << ", scanned " << m_scanBuffer.size() << " characters";
    // Stray keys and broken scans end here: 14 characters are dropped, 15 go on.
    if (m_scanBuffer.size() < 15)
        return;
    const QJsonObject ticket = currentTicket();
    const QString orderNo = ticket.value(QStringLiteral("order_no")).toString();
    const QString lotteryNo = ticket.value(QStringLiteral("lottery_no")).toString();
    LY_SLOG << "ticket row " << m_ticketRow;
    if (m_ticketRow >= m_ui->tableWidget_order->rowCount())
        return;
    if (m_state == 1) {
        // Changed before the request goes out, so a second scan made before the verdict finds
        // neither state 1 nor state 2 and is ignored.
        m_state = 3;
        m_proxy->checkQrCode(m_scanBuffer, lotteryNo);
    } else if (m_state == 2) {
        drawSecurityCode(orderNo, lotteryNo);
    }
}

void LotteryCenterVelmar::checkQrCodeResult(const LotteryProxyClient::CheckVerdict &verdict)
{
    const QJsonObject ticket = currentTicket();
    // This verdict is matched by the ticket number and by state 3. A ticket that was replaced has
    // another number, and one that was restarted is no longer in state 3.
    if (ticket.value(QStringLiteral("lottery_no")).toString() != verdict.lotteryNo || m_state != 3) {
        LY_SLOG << "number code outcome for a ticket no longer drawn: dropped";
        return;
    }
    // Failed and Known both return to state 1 before the box opens, so the number code can be
    // scanned again; only an accepted code goes on.
    switch (verdict.outcome) {
    case LotteryProxyClient::CheckVerdict::Failed:
        m_state = 1;
        tipBox(centerText("LProxyError"));
        return;
    case LotteryProxyClient::CheckVerdict::Known:
        m_state = 1;
        LY_SLOG << verdict.message;
        tipBox(verdict.message);
        return;
    case LotteryProxyClient::CheckVerdict::Accepted:
        break;
    }
    setTicketCell(3, verdict.scanned);
    m_ui->tableWidget_order->selectRow(m_ticketRow);
    setLamp(TicketLamp, true);
    setLamp(ResultLamp, false);
    setLamp(PhotoLamp, false);
    // From here the next scan is the security code, which drawSecurityCode compares with the text
    // just written to column 3.
    m_state = 2;
    LY_SLOG << "[=====================2]";
}

// Draws the current ticket with the second scan: checks it against the number code, asks the proxy
// for the award, shows the prize, takes the photo and hands in the report. A failure on the way
// returns the ticket to state 1 if it is still the current one.
void LotteryCenterVelmar::drawSecurityCode(const QString &orderNo, const QString &lotteryNo)
{
    if (orderNo.isEmpty() || lotteryNo.isEmpty()) {
        LY_SLOG << centerText("LCLotteryResultError");
        m_state = 1;
        setTicketCell(3, QString());
        for (int lamp : {TicketLamp, ResultLamp, PhotoLamp})
            setLamp(lamp, false);
        tipBox(centerText("LCLotteryResultError"));
        return;
    }
    LotteryProxyClient::DrawnTicket ticket;
    ticket.orderNo = orderNo;
    ticket.lotteryNo = lotteryNo;
    // first() needs a queued order. There is one, because the non-empty order number was read from
    // it and no events have turned since.
    ticket.lotteryMoney = LotteryWsProtocol::field(m_orderQueue.first(), QStringLiteral("lottery_money"));
    ticket.qrCode = ticketCell(3);
    // Copied, because the input timer empties m_scanBuffer while the award request waits.
    ticket.seCode = m_scanBuffer;
    const QTableWidgetItem *purchaser = m_ui->tableWidget_list->item(m_purchaserRow, 1);
    ticket.purchaserId = purchaser ? purchaser->text() : QString();
    m_state = 3;
    setTicketCell(4, centerText("LCGetResulting"));

    // Stays -1 when the codes do not match, so a mismatch takes the same way out as a failed
    // award.
    int prize = -1;
    // The security scan must contain the number code, case included. With AB12 as the number code,
    // 77AB1234 would pass and 77ab1234 would not.
    if (!ticket.seCode.contains(ticket.qrCode, Qt::CaseSensitive)) {
        LY_SLOG << centerText("LCQrCodeError");
        tipBox(centerText("LCQrCodeError"));
    } else {
        LY_SLOG << "award asked for ticket row " << m_ticketRow;
        QPointer<LotteryCenterVelmar> alive(this);
        prize = m_proxy->getResultFromServer(m_proxy->awardRequest(ticket));
        if (!alive)
            return;
        LY_SLOG << "lottery result = " << prize;
        // Events kept turning: a relayed order may have replaced the ticket.
        if (!isCurrentTicket(orderNo, lotteryNo))
            return;
        if (prize < 0 && !m_proxy->lastAwardMessage().isEmpty()) {
            const QString message = m_proxy->lastAwardMessage();
            QMessageBox::information(this, message, message);
        }
    }
    // Every negative prize is a failure: below -1 the ticket was left waiting for good.
    if (prize < 0) {
        LY_SLOG << centerText("LCTelInfo");
        tipBox(centerText("LCTelInfo"));
        if (isCurrentTicket(orderNo, lotteryNo))
            restartTicket();
        return;
    }
    // m_state remains 3 from here on, so further scans are ignored until resultFinished moves to
    // the next ticket.
    setTicketCell(4, prizeText(prize));
    setLamp(ResultLamp, true);
    // The photo is named after the order number of the ticket row; lamp 3
    // turns green only when it was saved, and the upload goes out anyway.
    const QString path = takeTicketPhoto(ticketCell(1));
    // The report gets the amount as the order sent it, not the price in the table, which was
    // divided by 100.
    const int money = ticket.lotteryMoney.toInt();
    m_proxy->postLotteryResult(LotteryProxyClient::resultReport(ticket, prize, money, path));
}

// Only informs the clerk. Neither the state nor the queue changes here; moving on is left to
// resultFinished.
void LotteryCenterVelmar::resultUploadFailed(const QString &orderNo, const QString &text)
{
    LY_SLOG << "result upload failed, order " << orderNo;
    tipBox(text);
}

// The relay and the queue go out while this ticket is still the current one, so the count sent
// includes it: for the first of 3 tickets it is 3. Advancing first would also start the next
// ticket's check before the relay is sent.
void LotteryCenterVelmar::resultFinished(const QString &relay, const QString &orderNo, const QString &lotteryNo)
{
    if (!isCurrentTicket(orderNo, lotteryNo))
        return;
    sendLiveRepeater(relay, m_relayAddress);
    sendLotteryQueue();
    finishedLotteryOrder();
}

// Moves on by one ticket. In an order of 3, m_ticketRow goes from 0 to 1 to 2, and each time one
// ticket leaves the front of the stored frame. The third call reaches 3, so the whole order is
// removed, the row returns to 0 and the next purchaser's order is loaded.
void LotteryCenterVelmar::finishedLotteryOrder()
{
    if (m_orderQueue.isEmpty()) {
        LY_SLOG << "finishedLotteryOrder: no order";
        return;
    }
    ++m_ticketRow;
    m_state = 0;
    LY_SLOG << "ticket row " << m_ticketRow << " of " << m_ui->tableWidget_order->rowCount();
    if (m_ticketRow >= m_ui->tableWidget_order->rowCount()) {
        m_ticketRow = 0;
        // With nothing left in the queue the finished rows stay on the screen; the next order
        // clears them.
        m_orderQueue.removeFirst();
        LY_SLOG << "orders queued: " << m_orderQueue.size();
        if (m_orderQueue.isEmpty())
            return;
        ++m_purchaserRow;
        LY_SLOG << "purchaser row " << m_purchaserRow;
        if (m_purchaserRow >= m_ui->tableWidget_list->rowCount())
            return;
        m_ui->tableWidget_list->setCurrentCell(m_purchaserRow, 0);
        const QStringList tickets = orderTickets(m_orderQueue.first());
        if (!tickets.isEmpty()) {
            // updatelotteryTable only appends, so the rows of the finished order have to go first.
            m_ui->tableWidget_order->setRowCount(0);
            updatelotteryTable(tickets);
            checkLotteryNo(tickets.first());
        }
        return;
    }
    // QJson values are copies: the shortened list has to be put back into data, and data into the
    // frame, before the text is stored again.
    QJsonObject frame = LYJsonText::readObject(m_orderQueue.first());
    QJsonObject data = frame.value(QStringLiteral("data")).toObject();
    QJsonArray list = data.value(QStringLiteral("order_list")).toArray();
    if (!list.isEmpty())
        list.removeFirst();
    data.insert(QStringLiteral("order_list"), list);
    frame.insert(QStringLiteral("data"), data);
    // The stored frame now begins with the ticket shown at m_ticketRow. currentTicket depends on
    // this, and verdicts for the new ticket would be dropped without it.
    m_orderQueue.first() = QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact));
    LY_SLOG << "tickets left in the order: " << list.size();
    m_ui->tableWidget_order->setCurrentCell(m_ticketRow, 0);
    const QStringList tickets = orderTickets(m_orderQueue.first());
    if (!tickets.isEmpty())
        checkLotteryNo(tickets.first());
}

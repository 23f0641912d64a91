#include "LotteryCenterVelmar.h"

#include "CenterFiles.h"
#include "CenterText.h"
#include "Form.h"
#include "HostPreview.h"
#include "HostWindowProps.h"
#include "ILiveStatusBar.h"
#include "LotteryCenterUi.h"
#include "LotteryRuntime.h"
#include "LotteryServices.h"
#include "LYSessionLog.h"
#include "VideoRender.h"
#include "platform/LYWindowPicture.h"
#include "platform/LYWindowProperties.h"

#include <QCheckBox>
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

namespace {

const char *kLampGreen = "background-color: rgb(81, 204, 65);border-radius:6px;";
const char *kLampGrey = "background-color: rgb(210, 210, 212);border-radius:6px;";

} // namespace

LotteryCenterVelmar::LotteryCenterVelmar(const QString &launch, QWidget *parent, const LotteryCenterOptions &options)
    : MYWidget(parent), m_options(options), m_launch(launch)
{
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

    // An ordinary decorated window.
    setWindowFlags(Qt::Window);
    setWindowState(Qt::WindowMaximized);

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
    m_ui->tableWidget_list->setCurrentCell(0, 0);
    m_ui->widget004->hide();
    m_ui->checkBox_audio->setEnabled(false);
    m_ui->checkBox_mic->setEnabled(false);

    std::unique_ptr<ilive::ILiveSdk> sdk = m_options.sdk ? m_options.sdk() : nullptr;
    m_iliveModule = new ILiveModule(this, m_ui->widget_videoRemote, std::move(sdk), m_options.module);
    connect(m_iliveModule, &ILiveModule::requestFinish, m_ui->pushButton, &QWidget::hide);

    const QJsonObject login{{QStringLiteral("userId"), m_launch.username()},
                            {QStringLiteral("pwd"), m_launch.password()},
                            {QStringLiteral("appId"), QString::number(m_iliveModule->appId())}};
    m_iliveModule->setLoginInfo(QString::fromUtf8(QJsonDocument(login).toJson()));

    for (QLabel *lamp : {m_ui->workDone_1, m_ui->workDone_2, m_ui->workDone_3})
        lamp->setStyleSheet(QLatin1String(kLampGrey));
    m_ui->pushButton->hide();
    m_ui->label_user_name->setText(m_launch.username());
    m_ui->label_booth->setText(m_launch.booth());

    m_previewTimer = new QTimer(this);
    connect(m_previewTimer, &QTimer::timeout, this, &LotteryCenterVelmar::LocalVideoTimerOut);
    m_previewTimer->start(m_options.previewMs);

    QMetaObject::connectSlotsByName(this);
}

LotteryCenterVelmar::~LotteryCenterVelmar()
{
    LY_SLOG << "~LotteryCenterVelmar()";
    delete m_form;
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

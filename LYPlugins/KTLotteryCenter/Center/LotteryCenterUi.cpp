/*
 * Builds the draw window's whole widget tree in one pass: a fixed head, a stretching main part
 * with three columns, and a fixed status line, stacked in that order. setupUi() stores the widgets
 * in members, so it has to run before anything uses them, and the texts it sets are placeholders
 * or fixed captions. Each widget gets its parent on creation, so the window owns the tree and
 * deletes it. No signal is connected here, and the tables get no columns or rows.
 */
#include "LotteryCenterUi.h"

#include "ILiveStatusBar.h"
#include "VideoRender.h"

#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// W needs a constructor that works with the parent alone. The object name is more than a label:
// style sheet selectors such as "QWidget#widget_head" match on it, so renaming a widget means
// changing its selector too.
template <class W>
W *named(QWidget *parent, const char *name)
{
    auto *w = new W(parent);
    w->setObjectName(QLatin1String(name));
    return w;
}

QLabel *label(QWidget *parent, const char *name, const QString &text = QString())
{
    auto *l = named<QLabel>(parent, name);
    l->setText(text);
    return l;
}

// Twelve pixels square, so that a style with a 6px border radius draws a full circle; a change of
// size needs the radius changed with it.
QLabel *lamp(QWidget *parent, const char *name)
{
    auto *l = named<QLabel>(parent, name);
    l->setFixedSize(12, 12);
    return l;
}

// Limited to QGroupBox, because a style sheet is inherited by child widgets and a bare border rule
// would frame the labels and tables inside as well.
const char *kBorderedBox = "QGroupBox{border: 1px solid rgb(234, 234, 237); border-radius: 5px;}";

} // namespace

void LotteryCenterUi::setupUi(QDialog *window)
{
    window->setObjectName(QStringLiteral("LotteryCenterVelmar"));
    window->setMinimumSize(1280, 720);
    window->setWindowIcon(QIcon(QStringLiteral(":/res/logoTitle.png")));
    window->setWindowTitle(QStringLiteral("Ravelle客服"));
    // Set on the window so that both tables and their headers inherit one look.
    window->setStyleSheet(QStringLiteral(
        "QTableWidget{selection-color: rgb(11, 55, 104); gridline-color: rgb(234,234,236);"
        " selection-background-color: rgb(218, 240, 254); border: none; border-radius: 5px;}"
        "QHeaderView::section{background-color: white; border: 1px solid rgb(234,234,236);}"));
    auto *outer = new QVBoxLayout(window);
    // The three bands touch each other and the window's edges; the spacing inside each band comes
    // from its own layout.
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);

    // Head: platform, the anchor, the leave button.
    widget_head = named<QWidget>(window, "widget_head");
    widget_head->setFixedHeight(68);
    // A plain QWidget may not paint a style sheet background without this attribute. The selector
    // in the next statement keeps the colour off the head's children.
    widget_head->setAttribute(Qt::WA_StyledBackground);
    widget_head->setStyleSheet(QStringLiteral("QWidget#widget_head{background-color: rgb(246, 246, 248);}"));
    auto *head = new QHBoxLayout(widget_head);
    head->setSpacing(10);
    label_platform = label(widget_head, "label_platform");
    // The picture is a background and the label has no text, so its size has to be fixed here; the
    // layout would otherwise shrink it to almost nothing. The same holds for the avatar below.
    label_platform->setFixedSize(127, 66);
    label_platform->setStyleSheet(QStringLiteral("background-image: url(:/res/douyu.png);"));
    label_user_icon = label(widget_head, "label_user_icon");
    label_user_icon->setFixedSize(34, 34);
    label_user_icon->setStyleSheet(QStringLiteral("background-image: url(:/res/Default-avatar.png);"));
    label_zhubo = label(widget_head, "label_zhubo", QStringLiteral("主播昵称"));
    pushButton = named<QPushButton>(widget_head, "pushButton");
    pushButton->setFixedSize(80, 25);
    // The window is a dialog, where Return presses the default button; here
    // Return ends every scanner burst and must not leave the room.
    pushButton->setAutoDefault(false);
    pushButton->setText(QStringLiteral("断开连麦"));
    head->addWidget(label_platform);
    head->addWidget(label_user_icon);
    head->addWidget(label_zhubo);
    // Takes up the spare width, which keeps the leave button at the right edge.
    head->addStretch();
    head->addWidget(pushButton);
    outer->addWidget(widget_head);

    // Main: queue, tickets, video and steps.
    widget_main = named<QWidget>(window, "widget_main");
    widget_main->setAttribute(Qt::WA_StyledBackground);
    widget_main->setStyleSheet(QStringLiteral("QWidget#widget_main{background-color: white;}"));
    auto *main = new QHBoxLayout(widget_main);
    main->setSpacing(12);
    main->setContentsMargins(20, 10, 20, 12);

    groupBox_left = named<QGroupBox>(widget_main, "groupBox_left");
    // At the minimum width of 1280, the side margins (40), two gaps (24) and this column (295)
    // leave 921 for the middle and right columns together.
    groupBox_left->setFixedWidth(295);
    groupBox_left->setStyleSheet(QLatin1String(kBorderedBox));
    auto *left = new QVBoxLayout(groupBox_left);
    label_4 = label(groupBox_left, "label_4", QStringLiteral("开彩队列"));
    tableWidget_list = named<QTableWidget>(groupBox_left, "tableWidget_list");
    left->addWidget(label_4);
    left->addWidget(tableWidget_list);

    groupBox_mid = named<QGroupBox>(widget_main, "groupBox_mid");
    groupBox_mid->setStyleSheet(QLatin1String(kBorderedBox));
    auto *mid = new QVBoxLayout(groupBox_mid);
    // Made without a parent; mid->addLayout() below takes ownership of it.
    auto *title = new QHBoxLayout;
    label_nameleft = label(groupBox_mid, "label_nameleft", QStringLiteral("正在为“"));
    label_name = label(groupBox_mid, "label_name", QStringLiteral("用户昵称"));
    label_nameright = label(groupBox_mid, "label_nameright", QStringLiteral("”开彩"));
    label_currentNum = label(groupBox_mid, "label_currentNum", QStringLiteral("1"));
    label_tmp = label(groupBox_mid, "label_tmp", QStringLiteral("/"));
    label_totalNum = label(groupBox_mid, "label_totalNum", QStringLiteral("1"));
    // The order here is the order on screen: the name sits between its two quotation halves,
    // followed by current number, slash and total.
    for (QLabel *l : {label_nameleft, label_name, label_nameright, label_currentNum, label_tmp, label_totalNum})
        title->addWidget(l);
    title->addStretch();
    tableWidget_order = named<QTableWidget>(groupBox_mid, "tableWidget_order");
    mid->addLayout(title);
    mid->addWidget(tableWidget_order);

    widget_right = named<QWidget>(widget_main, "widget_right");
    auto *right = new QVBoxLayout(widget_right);
    right->setContentsMargins(0, 0, 0, 0);
    // Both renders are built with default options, so their full-screen and suspend calls do
    // nothing and a frame without an identifier stays without one. Double-clicks still emit their
    // signals.
    widget_videoRemote = named<VideoRender>(widget_right, "widget_videoRemote");
    widget_videoLocal = named<VideoRender>(widget_right, "widget_videoLocal");
    groupBox_result = named<QGroupBox>(widget_right, "groupBox_result");
    groupBox_result->setStyleSheet(QLatin1String(kBorderedBox));
    auto *steps = new QVBoxLayout(groupBox_result);
    label_2 = label(groupBox_result, "label_2", QStringLiteral("开彩步骤"));
    auto *legend = new QHBoxLayout;
    workDone = lamp(groupBox_result, "workDone");
    workDone->setStyleSheet(QStringLiteral("background-color: rgb(81, 204, 65);border-radius:6px;"));
    label_3 = label(groupBox_result, "label_3", QStringLiteral("已完成"));
    workNotDown = lamp(groupBox_result, "workNotDown");
    workNotDown->setStyleSheet(QStringLiteral("background-color: rgb(210, 210, 212);border-radius:6px;"));
    label_5 = label(groupBox_result, "label_5", QStringLiteral("待完成"));
    legend->addWidget(label_2);
    legend->addStretch();
    // The casts give the list one element type, which the range-for needs to deduce it; QLabel
    // pointers alone would not mix with other widget types.
    for (QWidget *w : {static_cast<QWidget *>(workDone), static_cast<QWidget *>(label_3),
                       static_cast<QWidget *>(workNotDown), static_cast<QWidget *>(label_5)})
        legend->addWidget(w);
    steps->addLayout(legend);
    // Text and lamp come in as references to the pointers, so each call fills two members. The
    // lamp gets its size but no colour here, unlike the two in the legend.
    const auto stepRow = [&](QLabel *&text, const char *textName, const QString &caption, QLabel *&light, const char *lampName) {
        auto *row = new QHBoxLayout;
        text = label(groupBox_result, textName, caption);
        light = lamp(groupBox_result, lampName);
        row->addWidget(text);
        row->addStretch();
        row->addWidget(light);
        steps->addLayout(row);
    };
    stepRow(label_6, "label_6", QStringLiteral("1.彩票编号录入"), workDone_1, "workDone_1");
    stepRow(label_7, "label_7", QStringLiteral("2.开彩结果录入"), workDone_2, "workDone_2");
    stepRow(label_10, "label_10", QStringLiteral("3.高清彩照拍摄"), workDone_3, "workDone_3");
    // Equal stretch shares the height left over by the steps box evenly between the two videos.
    right->addWidget(widget_videoRemote, 1);
    right->addWidget(widget_videoLocal, 1);
    right->addWidget(groupBox_result);

    main->addWidget(groupBox_left);
    // Only the middle column stretches, so a wider window gives its extra width to the ticket
    // table.
    main->addWidget(groupBox_mid, 1);
    main->addWidget(widget_right);
    // The one band that grows: at the minimum height of 720, the head (68) and status line (34)
    // leave it 618.
    outer->addWidget(widget_main, 1);

    // Status line.
    widget_statusBar = named<ILiveStatusBar>(window, "widget_statusBar");
    widget_statusBar->setFixedHeight(34);
    widget_statusBar->setSizeGripEnabled(false);
    widget_bottom = named<QWidget>(widget_statusBar, "widget_bottom");
    auto *bottom = new QHBoxLayout(widget_bottom);
    bottom->setContentsMargins(10, 0, 0, 0);
    label_8 = label(widget_bottom, "label_8", QStringLiteral("档口ID："));
    label_booth = label(widget_bottom, "label_booth", QStringLiteral("0000"));
    label_9 = label(widget_bottom, "label_9", QStringLiteral("当前登录用户："));
    label_user_name = label(widget_bottom, "label_user_name", QStringLiteral("用户名"));
    label_addTime1 = label(widget_bottom, "label_addTime1", QStringLiteral("在线时长："));
    label_addTime = label(widget_bottom, "label_addTime", QStringLiteral("0小时0分钟"));
    // Groups caption, number and unit into a single item of the bottom row; its layout has no
    // margins, so the labels line up with their neighbours.
    widget004 = named<QWidget>(widget_bottom, "widget004");
    auto *count = new QHBoxLayout(widget004);
    count->setContentsMargins(0, 0, 0, 0);
    label_11 = label(widget004, "label_11", QStringLiteral("今日累计开彩："));
    label_lotteryCount = label(widget004, "label_lotteryCount", QStringLiteral("0"));
    label_13 = label(widget004, "label_13", QStringLiteral("张"));
    count->addWidget(label_11);
    count->addWidget(label_lotteryCount);
    count->addWidget(label_13);
    label_dateTime = label(widget_bottom, "label_dateTime", QStringLiteral("系统时间："));
    checkBox_audio = named<QCheckBox>(widget_bottom, "checkBox_audio");
    checkBox_mic = named<QCheckBox>(widget_bottom, "checkBox_mic");
    // widget004 is already a QWidget pointer and needs no cast; its three labels are not listed
    // because their own row holds them.
    for (QWidget *w : {static_cast<QWidget *>(label_8), static_cast<QWidget *>(label_booth),
                       static_cast<QWidget *>(label_9), static_cast<QWidget *>(label_user_name),
                       static_cast<QWidget *>(label_addTime1), static_cast<QWidget *>(label_addTime),
                       widget004})
        bottom->addWidget(w);
    // Splits the line: session details stay on the left, while the clock and the two check boxes
    // go to the right edge.
    bottom->addStretch();
    bottom->addWidget(label_dateTime);
    bottom->addWidget(checkBox_audio);
    bottom->addWidget(checkBox_mic);
    outer->addWidget(widget_statusBar);
}

/*
 * Gives the window code its labels, tables, buttons and video areas as plain pointers, which are
 * unset until setupUi has run on the dialog. The struct has no destructor, so deleting it frees
 * none of the widgets. The types are only declared ahead here, so code that uses a member has to
 * include that widget's own header.
 */
#pragma once

class QCheckBox;
class QDialog;
class QGroupBox;
class QLabel;
class QPushButton;
class QTableWidget;
class QWidget;
class ILiveStatusBar;
class VideoRender;

// The draw window's widgets, built in code with the object names the rest of
// the window (and the automatic slot connection by name) relies on.
struct LotteryCenterUi
{
    QWidget *widget_head;
    QLabel *label_platform;
    QLabel *label_user_icon;
    QLabel *label_zhubo;
    QPushButton *pushButton;
    QWidget *widget_main;
    QGroupBox *groupBox_left;
    QLabel *label_4;
    QTableWidget *tableWidget_list;
    QGroupBox *groupBox_mid;
    QLabel *label_nameleft;
    QLabel *label_name;
    QLabel *label_nameright;
    QLabel *label_currentNum;
    QLabel *label_tmp;
    QLabel *label_totalNum;
    QTableWidget *tableWidget_order;
    QWidget *widget_right;
    VideoRender *widget_videoRemote;
    VideoRender *widget_videoLocal;
    QGroupBox *groupBox_result;
    QLabel *label_2;
    QLabel *workDone;
    QLabel *label_3;
    QLabel *workNotDown;
    QLabel *label_5;
    QLabel *label_6;
    QLabel *workDone_1;
    QLabel *label_7;
    QLabel *workDone_2;
    QLabel *label_10;
    QLabel *workDone_3;
    ILiveStatusBar *widget_statusBar;
    QWidget *widget_bottom;
    QLabel *label_8;
    QLabel *label_booth;
    QLabel *label_9;
    QLabel *label_user_name;
    QLabel *label_addTime1;
    QLabel *label_addTime;
    QWidget *widget004;
    QLabel *label_11;
    QLabel *label_lotteryCount;
    QLabel *label_13;
    QLabel *label_dateTime;
    QCheckBox *checkBox_audio;
    QCheckBox *checkBox_mic;

    // Has to run before a member is read and before connectSlotsByName, which matches slots such
    // as on_pushButton_clicked to the widgets' object names.
    void setupUi(QDialog *window);
};

/*
 * Fills the failure dialog from its form; setupUi() connects the buttons to the slots below by
 * name, so a button and its handler must be renamed together.
 */
#include "InstallFailure.h"

#include "ui_InstallFailure.h"

InstallFailure::InstallFailure(QWidget *parent)
    : ResultDialog(parent)
    , ui(new Ui::InstallFailure)
{
    ui->setupUi(this);
}

InstallFailure::~InstallFailure()
{
    delete ui;
}

void InstallFailure::showMessage(const QString &message)
{
    ui->label_msg->setText(message);
    show();
}

void InstallFailure::on_pushButton_retry_clicked()
{
    close();
}

void InstallFailure::on_pushButton_close_2_clicked()
{
    closeWithWindow();
}

void InstallFailure::on_pushButton_closeWin_clicked()
{
    closeWithWindow();
}

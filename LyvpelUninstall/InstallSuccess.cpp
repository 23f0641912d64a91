/*
 * Fills the success dialog from its form, whose setupUi() connects both close buttons by name to
 * slots calling closeWithWindow().
 */
#include "InstallSuccess.h"

#include "ui_InstallSuccess.h"

InstallSuccess::InstallSuccess(QWidget *parent)
    : ResultDialog(parent)
    , ui(new Ui::InstallSuccess)
{
    ui->setupUi(this);
}

InstallSuccess::~InstallSuccess()
{
    delete ui;
}

void InstallSuccess::on_pushButton_close_clicked()
{
    closeWithWindow();
}

void InstallSuccess::on_pushButton_closeWin_clicked()
{
    closeWithWindow();
}

/*
 * Shows a failure message over its parent window; both buttons take the same way out, closing the
 * dialog and emitting closeAll, which Init answers in closeAllSlots.
 */
#include "FailDialog.h"

#include "ui_FailDialog.h"

FailDialog::FailDialog(QWidget *parent, const QString &message, const QString &buttonText)
    : QDialog(parent)
    , ui(new Ui::FailDialog)
{
    ui->setupUi(this);
    ui->middleText->setText(message);
    ui->pushButton_close->setText(buttonText);
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setWindowModality(Qt::WindowModal);
}

FailDialog::~FailDialog()
{
    delete ui;
}

void FailDialog::on_pushButton_closeWin_clicked()
{
    done(0);
    emit closeAll();
}

void FailDialog::on_pushButton_close_clicked()
{
    done(0);
    emit closeAll();
}

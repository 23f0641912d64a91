#pragma once

#include "ResultDialog.h"

namespace Ui {
class InstallFailure;
}

// Tells the user why nothing was (or not everything could be) uninstalled.
// Retry just closes it; either close button ends the program.
class InstallFailure : public ResultDialog
{
    Q_OBJECT
public:
    explicit InstallFailure(QWidget *parent);
    ~InstallFailure() override;

    // Shows the dialog with the message, without waiting for it.
    void showMessage(const QString &message);

private slots:
    void on_pushButton_retry_clicked();
    void on_pushButton_close_2_clicked();
    void on_pushButton_closeWin_clicked();

private:
    Ui::InstallFailure *ui;
};

#pragma once

#include "ResultDialog.h"

namespace Ui {
class InstallSuccess;
}

// Kept for completeness of the window's dialogs: a finished uninstall is
// shown on the window itself, so nothing shows this one.
class InstallSuccess : public ResultDialog
{
    Q_OBJECT
public:
    explicit InstallSuccess(QWidget *parent);
    ~InstallSuccess() override;

private slots:
    void on_pushButton_close_clicked();
    void on_pushButton_closeWin_clicked();

private:
    Ui::InstallSuccess *ui;
};

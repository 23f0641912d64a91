#pragma once

#include <QDialog>

namespace Ui {
class FailDialog;
}

// Shown over the updater's window when the run failed; either button closes
// it and asks the controller to restart the main program and end.
class FailDialog : public QDialog
{
    Q_OBJECT
public:
    FailDialog(QWidget *parent, const QString &message, const QString &buttonText);
    ~FailDialog() override;

signals:
    void closeAll();

private slots:
    void on_pushButton_closeWin_clicked();
    void on_pushButton_close_clicked();

private:
    Ui::FailDialog *ui;
};

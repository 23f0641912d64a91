#pragma once

#include <QDialog>

// The uninstaller's result dialogs: frameless top-level windows, modal to the
// uninstaller's window, painted with the window's shadow; they do not move.
class ResultDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ResultDialog(QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;
    // Closes this dialog, then the window it belongs to (ending the program).
    void closeWithWindow();
};

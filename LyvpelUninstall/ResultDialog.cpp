/*
 * Makes a frameless dialog that blocks only its parent window, leaves its background to the shadow
 * painter and can close both together.
 */
#include "ResultDialog.h"

#include "ShadowPainter.h"

ResultDialog::ResultDialog(QWidget *parent)
    : QDialog(parent)
{
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setWindowModality(Qt::WindowModal);
    setAttribute(Qt::WA_TranslucentBackground);
}

void ResultDialog::paintEvent(QPaintEvent *)
{
    ShadowPainter::paint(this);
}

void ResultDialog::closeWithWindow()
{
    close();
    if (QWidget *window = parentWidget())
        window->close();
}

#pragma once

#include <QApplication>
#include <QPointer>

class MYWidget;

// The draw centre's application: every key press aimed at one of the
// program's top-level windows reaches the draw window's keyInput first (the
// ticket scanner types like a keyboard, into whatever window has the focus),
// then goes on as usual.
class GlobalApplication : public QApplication
{
    Q_OBJECT
public:
    GlobalApplication(int &argc, char **argv);

    void setDrawWindow(MYWidget *window) { drawWindow = window; }
    MYWidget *currentDrawWindow() const { return drawWindow; }

    bool notify(QObject *receiver, QEvent *event) override;

private:
    // Empties itself when the window goes.
    QPointer<MYWidget> drawWindow;
};

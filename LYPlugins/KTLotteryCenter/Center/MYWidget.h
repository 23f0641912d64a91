#pragma once

#include "LYBasicDialog.h"

class QKeyEvent;

// The draw window's base, as the application object sees it: every key press
// aimed at one of the program's top-level windows goes to keyInput first.
class MYWidget : public LYBasicDialog
{
    Q_OBJECT
public:
    using LYBasicDialog::LYBasicDialog;
    virtual void keyInput(QKeyEvent *event) = 0;
};

#pragma once

#include <QWidget>

class QMovie;
class LYBasicLogin;

namespace Ui {
class LYLoginSucceedWidget;
}

// The login dialog's page shown while the push address is fetched after a
// successful login.
class LYLoginSucceedWidget : public QWidget
{
    Q_OBJECT
public:
    explicit LYLoginSucceedWidget(LYBasicLogin *parent = nullptr);
    ~LYLoginSucceedWidget() override;

private:
    Ui::LYLoginSucceedWidget *ui;
    QMovie *succeedMovie;
};

#pragma once

#include <QWidget>

class QMovie;
class LYBasicLogin;

namespace Ui {
class LYLoadingWidget;
}

// The login dialog's loading page: an animation, centred.
class LYLoadingWidget : public QWidget
{
    Q_OBJECT
public:
    explicit LYLoadingWidget(LYBasicLogin *parent = nullptr);
    ~LYLoadingWidget() override;

private:
    Ui::LYLoadingWidget *ui;
    QMovie *loadingMovie;
};

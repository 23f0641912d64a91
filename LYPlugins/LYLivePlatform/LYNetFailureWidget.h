#pragma once

#include <QWidget>

namespace Ui {
class LYNetFailureWidget;
}

// The login dialog's network-failure page: what the streamer can do, how to
// reach the customer service, and a refresh button.
class LYNetFailureWidget : public QWidget
{
    Q_OBJECT
public:
    explicit LYNetFailureWidget(QWidget *parent = nullptr);
    ~LYNetFailureWidget() override;

signals:
    void webRefreshSignal();

private slots:
    void on_pushButton_refresh_clicked();

private:
    Ui::LYNetFailureWidget *ui;
};

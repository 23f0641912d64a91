#include "LYNetFailureWidget.h"

#include "LYPlatformResources.h"
#include "LYServiceConfig.h"
#include "ui_LYNetFailureWidget.h"

LYNetFailureWidget::LYNetFailureWidget(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::LYNetFailureWidget)
{
    lyPlatformInitResources();
    ui->setupUi(this);
    setAttribute(Qt::WA_StyledBackground, true);
    // A setting, shown as plain text; empty by default, and then the line
    // names no address.
    ui->label_email->setText(Rara::LYServiceConfig::address(QStringLiteral("support.email")));
}

LYNetFailureWidget::~LYNetFailureWidget()
{
    delete ui;
}

void LYNetFailureWidget::on_pushButton_refresh_clicked()
{
    emit webRefreshSignal();
}

/*
 * Starts a GIF in its label on construction and stops it on destruction.
 */
#include "LYLoginSucceedWidget.h"

#include "LYBasicLogin.h"
#include "LYPlatformResources.h"
#include "ui_LYLoginSucceedWidget.h"

#include <QMovie>

LYLoginSucceedWidget::LYLoginSucceedWidget(LYBasicLogin *parent)
    : QWidget(parent)
    , ui(new Ui::LYLoginSucceedWidget)
{
    lyPlatformInitResources();
    ui->setupUi(this);
    setAttribute(Qt::WA_StyledBackground, true);
    succeedMovie = new QMovie(QStringLiteral(":/Image/maomi.gif"), QByteArray(), this);
    // QLabel does not take ownership of the movie; it belongs to this widget, whose destructor
    // deletes it.
    ui->label_gif->setMovie(succeedMovie);
    succeedMovie->start();
}

LYLoginSucceedWidget::~LYLoginSucceedWidget()
{
    succeedMovie->stop();
    delete succeedMovie;
    delete ui;
}

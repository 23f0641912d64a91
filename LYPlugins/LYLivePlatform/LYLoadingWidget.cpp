/*
 * Plays an animated GIF in a label for as long as the widget exists.
 */
#include "LYLoadingWidget.h"

#include "LYBasicLogin.h"
#include "LYPlatformResources.h"
#include "ui_LYLoadingWidget.h"

#include <QMovie>

LYLoadingWidget::LYLoadingWidget(LYBasicLogin *parent)
    : QWidget(parent)
    , ui(new Ui::LYLoadingWidget)
{
    lyPlatformInitResources();
    ui->setupUi(this);
    // A QWidget subclass paints its style-sheet background only when asked to.
    setAttribute(Qt::WA_StyledBackground, true);
    loadingMovie = new QMovie(QStringLiteral(":/Image/loading.gif"), QByteArray(), this);
    ui->label_imageLoad->setMovie(loadingMovie);
    loadingMovie->start();
}

LYLoadingWidget::~LYLoadingWidget()
{
    loadingMovie->stop();
    // The movie is also a child of this widget; deleting it here takes it off the child list, so
    // QObject's destructor does not delete it twice.
    delete loadingMovie;
    delete ui;
}

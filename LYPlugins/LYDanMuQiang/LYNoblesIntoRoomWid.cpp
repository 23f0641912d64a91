/*
 * Shows one entry's name and title and fetches its picture over the network. Each initInfo()
 * raises the serial, and the fetch carries that serial with a guarded pointer to the banner.
 * onAvatar() compares both before it hands the picture to setAvatar(), which scales and rounds it.
 */
#include "LYNoblesIntoRoomWid.h"

#include "LYWallTimings.h"
#include "ui_LYNoblesIntoRoomWid.h"

#include <LYUiTool.h>
#include <NetworkHelper.h>

#include <QDebug>
#include <QImage>
#include <QPointer>

namespace {

const char *const DefaultAvatarStyle = "border-image: url(:/res/user_default.png);";

struct AvatarFetch
{
    QPointer<LYNoblesIntoRoomWid> banner;
    quint64 serial;
};

void onAvatar(int status, const QByteArray &body, void *userData, QString)
{
    auto *fetch = static_cast<AvatarFetch *>(userData);
    // The banner may be gone, or showing the next entry by now.
    if (status == NetworkHelper::Finished && fetch->banner && fetch->banner->entrySerial() == fetch->serial) {
        QImage image;
        // A body that is no image becomes an empty pixmap, whose width of 0 makes setAvatar()
        // choose the default.
        if (image.loadFromData(body))
            fetch->banner->setAvatar(QPixmap::fromImage(image));
        else
            fetch->banner->setAvatar(QPixmap());
    }
    // Made by initInfo() for this one reply, so it is freed here even when the reply is ignored.
    delete fetch;
}

} // namespace

LYNoblesIntoRoomWid::LYNoblesIntoRoomWid(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::LYNoblesIntoRoomWid)
{
    ui->setupUi(this);
    setFixedSize(274, 48);
    // Names come from the room's viewers: never rich text.
    ui->label_NoblesName->setTextFormat(Qt::PlainText);
    ui->label_Sign->setTextFormat(Qt::PlainText);
}

LYNoblesIntoRoomWid::~LYNoblesIntoRoomWid()
{
    delete ui;
}

void LYNoblesIntoRoomWid::initInfo(const QString &name, const QString &grade, const QString &nobleSymbol,
                                   const QString &avatar, const QString &platform)
{
    Q_UNUSED(grade)
    Q_UNUSED(platform)
    ++m_serial;
    qDebug() << "welcome banner for" << name;
    ui->label_NoblesName->setText(name);
    ui->label_Sign->setText(nobleSymbol);
    qDebug() << "welcome banner avatar" << avatar;
    if (avatar.isEmpty())
        return;
    NetworkHelper::get(avatar, &onAvatar, new AvatarFetch{this, m_serial}, QStringLiteral("avatar"),
                       LYWallTimings::current().fetchTimeoutMs);
}

void LYNoblesIntoRoomWid::setAvatar(const QPixmap &picture)
{
    if (picture.width() <= 0) {
        // A pixmap left in the label would be painted over the style sheet's border image.
        ui->label_icon->clear();
        ui->label_icon->setStyleSheet(QLatin1String(DefaultAvatarStyle));
        return;
    }
    ui->label_icon->setScaledContents(true);
    // Forced to a square, whatever the picture's proportions, so that 24 is exactly half its side.
    QPixmap scaled = picture.scaled(48, 48, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    ui->label_icon->setPixmap(Rara::LYUiTool::PixmapToRound(scaled, 24));
}

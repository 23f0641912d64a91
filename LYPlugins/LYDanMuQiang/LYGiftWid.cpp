/*
 * Shows one gift and finds its icon, from a cache folder on disk or by download. setGiftInfo fills
 * the labels and looks for the cache file; on a miss it starts a fetch whose callback, onIcon,
 * stores the picture and shows it from that file. A serial number, raised for each gift, ties a
 * fetch to the gift that asked for it.
 */
#include "LYGiftWid.h"

#include "LYWallTimings.h"
#include "ui_LYGiftWid.h"

#include <NetworkHelper.h>
#include <platform/LYAppDataFolder.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QMovie>
#include <QPointer>
#include <QSaveFile>

namespace {

// Travels through the fetch as its user data: made in setGiftInfo, deleted at the end of onIcon.
// The QPointer turns null when the bubble is destroyed first.
struct IconFetch
{
    QPointer<LYGiftWid> bubble;
    quint64 serial;
    QString cacheFile;
};

// Only a body that decodes as a picture reaches the cache, and only whole:
// a broken or half-written file would be served for every later gift.
bool storeIcon(const QString &path, const QByteArray &body)
{
    if (QImage::fromData(body).isNull())
        return false;
    Rara::LYAppDataFolder::makeFolder(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The result needs no check here: QSaveFile remembers a failed write, and commit then returns
    // false and leaves the target file as it was.
    file.write(body);
    return file.commit();
}

void onIcon(int status, const QByteArray &body, void *userData, QString)
{
    auto *fetch = static_cast<IconFetch *>(userData);
    // storeIcon stands before the bubble tests on purpose: a picture that comes too late for its
    // bubble is still cached for the next gift.
    if (status == NetworkHelper::Finished && storeIcon(fetch->cacheFile, body) && fetch->bubble
        && fetch->bubble->giftSerial() == fetch->serial)
        fetch->bubble->showGiftIcon(fetch->cacheFile);
    delete fetch;
}

// Replaces control characters, path separators and characters Windows forbids in file names, so
// "a:b?.png" becomes "a_b_.png".
QString safeFileName(QString name)
{
    for (QChar &c : name) {
        const ushort u = c.unicode();
        if (u < 0x20 || u == 0x7f || QStringLiteral("\\/:*?\"<>|").contains(c))
            c = QLatin1Char('_');
    }
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return QStringLiteral("_");
    return name;
}

} // namespace

LYGiftWid::LYGiftWid(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::LYGiftWid)
    , m_movie(new QMovie(this))
{
    ui->setupUi(this);
    setFixedSize(268, 50);
    // Sender and gift names come from the room: never rich text.
    ui->label_name->setTextFormat(Qt::PlainText);
    ui->label_gift->setTextFormat(Qt::PlainText);
}

LYGiftWid::~LYGiftWid()
{
    delete ui;
}

QString LYGiftWid::iconFolder()
{
    return Rara::LYAppDataFolder::file(QStringLiteral("Deveruv/PlatformGiftIcon"));
}

QString LYGiftWid::iconCacheFile(const QString &platformName, const QString &giftIcon)
{
    // Without a slash lastIndexOf gives -1, so mid(0) takes the whole text.
    const QString last = giftIcon.mid(giftIcon.lastIndexOf(QLatin1Char('/')) + 1);
    return iconFolder() + QLatin1Char('/') + safeFileName(platformName + QLatin1Char('_') + last);
}

void LYGiftWid::setGiftInfo(const QString &userName, const QString &giftName, const QString &giftIcon, int count,
                            const QString &platformName)
{
    // Raised before any return, so an older fetch is outdated even when the new gift has no icon
    // or a cached one.
    ++m_serial;
    ui->label_name->setText(userName);
    ui->label_gift->setText(giftName);
    ui->label_num->setText(QString::number(count));
    if (giftIcon.isEmpty()) {
        m_movie->stop();
        ui->label_icon->setPixmap(QPixmap(QStringLiteral(":/res/gift_default.png")));
        return;
    }
    const QString cache = iconCacheFile(platformName, giftIcon);
    if (QFileInfo::exists(cache)) {
        showGiftIcon(cache);
        return;
    }
    NetworkHelper::get(giftIcon, &onIcon, new IconFetch{this, m_serial, cache}, QStringLiteral("giftIcon"),
                       LYWallTimings::current().fetchTimeoutMs);
}

void LYGiftWid::showGiftIcon(const QString &path)
{
    ui->label_icon->setScaledContents(true);
    // The file name decides, not the content: ".gif" in the path plays as a movie, anything else
    // is a still picture.
    if (path.indexOf(QLatin1String(".gif")) > 0) {
        m_movie->stop();
        m_movie->setFileName(path);
        ui->label_icon->setMovie(m_movie);
        m_movie->start();
    } else {
        m_movie->stop();
        ui->label_icon->setPixmap(QPixmap(path));
    }
}

// The label's text is the only store of the count: "3" plus 2 shows "5". Call setGiftInfo first to
// set the starting number.
void LYGiftWid::addGiftNum(int n)
{
    ui->label_num->setText(QString::number(ui->label_num->text().toInt() + n));
}

void LYGiftWid::setBackground(const QString &styleSheet)
{
    ui->groupBox->setStyleSheet(styleSheet);
}

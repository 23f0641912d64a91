/*
 * Runs the form of a channel-setting dialog and holds text helpers that turn encoded web page text
 * into plain text. The constructor opens on the loading page, and resetPage switches to the form
 * with OK off. OK and close both complete the record in chosenSetting and send it through
 * sendType; after OK this class leaves the dialog open until runSetLiveInfo closes it or turns OK
 * on again. The closed flag set in done is what makes runTask drop late results.
 */
#include "LYBasicLiveChannel.h"

#include "LYHtmlText.h"
#include "LYJsonText.h"
#include "LYPlatformResources.h"
#include "LYResolveJson.h"
#include "LYTranslation.h"
#include "ui_LYBasicLiveChannel.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMovie>
#include <QScreen>
#include <QShowEvent>

namespace {

const QString kClose = QStringLiteral("LYClose");
const QString kMarker = QStringLiteral("&#");

} // namespace

LYBasicLiveChannel::LYBasicLiveChannel(QWidget *parent)
    : LYBasicDialog(parent)
    , channelForm(new Ui::LYBasicLiveChannel)
{
    lyPlatformInitResources();
    // setupUi also connects the on_..._clicked slots by name, so these slot names must go on
    // matching the widget names in the form.
    channelForm->setupUi(this);
    setModal(true);
    channelForm->label_tipMsg->hide();
    loadingMovie = new QMovie(QStringLiteral(":/Image/maomi.gif"), QByteArray(), this);
    channelForm->label_gif->setMovie(loadingMovie);
    loadingMovie->start();
    channelForm->stackedWidget->setCurrentIndex(1);
}

LYBasicLiveChannel::~LYBasicLiveChannel()
{
    loadingMovie->stop();
    delete loadingMovie;
    // Frees only the form's set of pointers; the widgets are the dialog's children and go with it.
    delete channelForm;
}

void LYBasicLiveChannel::setErrorText(QString text)
{
    channelForm->label_tipMsg->setText(text);
    channelForm->label_tipMsg->show();
}

void LYBasicLiveChannel::useOneCategoryLevel()
{
    channelForm->label->hide();
    hideLowerLevels();
    channelForm->widget_define->hide();
    channelForm->scrollArea->setMinimumHeight(250);
}

void LYBasicLiveChannel::hideLowerLevels()
{
    channelForm->label_2->hide();
    channelForm->scrollArea_2->hide();
    channelForm->label_3->hide();
    channelForm->scrollArea_3->hide();
}

void LYBasicLiveChannel::resetPage()
{
    channelForm->stackedWidget->setCurrentIndex(0);
    channelForm->label_roomName->hide();
    channelForm->lineEdit_roomName->hide();
    channelForm->lineEdit_defineGameName->hide();
    channelForm->pushButton_ok->setEnabled(false);
}

void LYBasicLiveChannel::setChannelFailed()
{
    setErrorText(LYTranslation::instance()->getTranlation(QStringLiteral("LYSetChannelFailed")));
    channelForm->pushButton_ok->setEnabled(true);
}

void LYBasicLiveChannel::runSetLiveInfo(bool isSuccess)
{
    if (isSuccess)
        close();
    else
        setChannelFailed();
}

void LYBasicLiveChannel::setOkEnabled(bool enabled)
{
    channelForm->pushButton_ok->setEnabled(enabled);
}

// The bytes are gathered first and decoded together, because one character can span several
// escapes: "%E4%BD%A0" gives the bytes E4 BD A0, which are the single character U+4F60. A plus
// sign is copied as it is.
QString LYBasicLiveChannel::urlDecode(QString text)
{
    const QByteArray in = text.toUtf8();
    QByteArray out;
    const int limit = 1023; // the decoder's buffer keeps its terminating zero
    for (int i = 0; i < in.size() && out.size() < limit; ++i) {
        if (in.at(i) != '%') {
            out.append(in.at(i));
            continue;
        }
        // The next two bytes as one hexadecimal number; anything else
        // (a non-digit among them, the text ending first) is a zero byte.
        const int high = i + 1 < in.size() ? LYJsonText::hexDigit(in.at(i + 1)) : -1;
        const int low = i + 2 < in.size() ? LYJsonText::hexDigit(in.at(i + 2)) : -1;
        out.append(high < 0 || low < 0 ? '\0' : char(high * 16 + low));
        // Together with the loop's own step this passes the percent sign and both digits.
        i += 2;
    }
    // The zero byte left by a bad escape ends the text here, so "ab%zzcd" comes back as "ab". A
    // well-formed "%00" has the same effect.
    const int end = out.indexOf('\0');
    if (end >= 0)
        out.truncate(end);
    return QString::fromUtf8(out);
}

int LYBasicLiveChannel::codePointToUtf8(unsigned codePoint, char *out, int size)
{
    return LYHtmlText::codePointToUtf8(codePoint, out, size);
}

int LYBasicLiveChannel::utf8ToUcs2(const char *in, char *out)
{
    if (!out)
        return 0;
    out[0] = out[1] = out[2] = out[3] = 0;
    if (!in)
        return 0;
    const auto b = [in](int i) { return static_cast<unsigned char>(in[i]); };
    // Checked in order, so a sequence cut short by its terminating zero is
    // never read past.
    if ((b(1) & 0xC0u) != 0x80u || (b(2) & 0xC0u) != 0x80u)
        return 0;
    // E4 BD A0 gives 0x4000 | 0x0F40 | 0x20 = 0x4F60, stored as 60 and then 4F. The lead byte is
    // not checked, so the caller must pass the start of a three-byte sequence.
    const unsigned unit = ((b(0) & 0x0Fu) << 12) | ((b(1) & 0x3Fu) << 6) | (b(2) & 0x3Fu);
    out[0] = char(unit & 0xFFu);
    out[1] = char(unit >> 8);
    return 3;
}

QString LYBasicLiveChannel::decimalToUtf8String(QString decimal)
{
    return LYHtmlText::decimalToText(decimal);
}

QString LYBasicLiveChannel::decodeHtmlEntities(QString text)
{
    text.remove(QLatin1Char('"'));
    if (!text.contains(kMarker) || !text.contains(QLatin1Char(';')))
        return text;
    QString result;
    // "&#20320;&#22909;" is cut into "&#20320", "&#22909" and an empty piece, which give U+4F60,
    // U+597D and nothing. The semicolons are not put back.
    const QStringList pieces = text.split(QLatin1Char(';'), Qt::KeepEmptyParts);
    for (QString piece : pieces) {
        if (piece.contains(kMarker))
            result += decimalToUtf8String(piece.remove(kMarker));
        else
            result += piece;
    }
    return result;
}

QString LYBasicLiveChannel::decodeHtmlEntitiesInText(QString text)
{
    return LYHtmlText::decodeReferencesInText(text);
}

QStringList LYBasicLiveChannel::regexAllMatches(QString text, QString pattern)
{
    return LYHtmlText::allMatches(text, pattern);
}

void LYBasicLiveChannel::on_pushButton_ok_clicked()
{
    LYTranslation *texts = LYTranslation::instance();
    channelForm->label_tipMsg->hide();
    if (channelForm->lineEdit_roomName->text().isEmpty()) {
        setErrorText(texts->getTranlation(QStringLiteral("LYPleaseRoomName")));
        return;
    }
    if (chosenSetting.isEmpty()) {
        setErrorText(texts->getTranlation(QStringLiteral("LYPleaseGameName")));
        return;
    }
    // Off while the setting is being applied, so that a second click cannot send the record twice;
    // setChannelFailed turns it on again.
    channelForm->pushButton_ok->setEnabled(false);
    // The error line also serves as the progress text here.
    setErrorText(texts->getTranlation(QStringLiteral("LYChannelSetting")));
    LYResolveJson::instance()->setString(chosenSetting, QStringLiteral("roomName"),
                                         channelForm->lineEdit_roomName->text());
    emit sendType(chosenSetting);
}

void LYBasicLiveChannel::on_pushButton_close_clicked()
{
    LYResolveJson *json = LYResolveJson::instance();
    // Both keys are overwritten, so a record that already holds a chosen category cannot be taken
    // for a confirmed one. Other keys stay in it.
    json->setString(chosenSetting, QStringLiteral("roomName"), kClose);
    json->setString(chosenSetting, QStringLiteral("rtmpType"), kClose);
    emit sendType(chosenSetting);
    close();
}

void LYBasicLiveChannel::showEvent(QShowEvent *event)
{
    if (event)
        LYBasicDialog::showEvent(event);
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect g = screen->geometry();
        move(g.x() + (g.width() - width()) / 2, g.y() + (g.height() - height()) / 2);
    }
}

void LYBasicLiveChannel::done(int result)
{
    // Set before the base class runs, so that a task result delivered from here on finds the flag
    // and is dropped.
    closed = true;
    LYBasicDialog::done(result);
}

void LYBasicLiveChannel::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // QDialog would answer Escape with reject(), which sends no record.
        on_pushButton_close_clicked();
        return;
    }
    LYBasicDialog::keyPressEvent(event);
}

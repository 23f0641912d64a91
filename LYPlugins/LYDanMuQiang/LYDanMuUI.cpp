/*
 * Draws one room's chat wall: a frameless window that shows chat, gifts and notices as coloured
 * paragraphs. showDanmuText sorts each record by kind and queues its paragraph; a short timer then
 * adds the waiting ones to the text view together and trims the oldest. Gifts are also written to
 * the ledger and, when switched on, animated and offered for speech once a combo has ended.
 * Position and height are kept per room address, loaded on show and saved on hide, so the address
 * must be set before the wall is shown.
 */
#include "LYDanMuUI.h"

#include "LYDataBase.h"
#include "LYGiftAnimation.h"
#include "LYWallLog.h"
#include "LYWallRecords.h"
#include "LYWallTimings.h"
#include "ui_LYDanMuUI.h"

#include <LYConfig.h>
#include <LYJsonText.h>
#include <LYResolveJson.h>
#include <LYTranslation.h>
#include <SessionLogFile.h>
#include <platform/LYAppDataFolder.h>

#include <QCloseEvent>
#include <QDateTime>
#include <QGuiApplication>
#include <QJsonObject>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

namespace {

QString tr_(const char *key)
{
    return LYTranslation::instance()->getTranlation(QLatin1String(key));
}

// One platform: how it is recognised in an address, and the names it then goes by.
struct PlatformRow
{
    // Compared with the whole word that platformKey takes from the address.
    const char *key;
    const char *labelKey;
    const char *title; // a translation key, or the text itself where the table has none
    // Kept in m_platform and written to the ledger with each gift. It can differ from the key:
    // "163" is recorded as "wycc".
    const char *word;
};

const PlatformRow Platforms[] = {
    {"douyu", "LYDouyuName", "LYDouyuDanmu", "douyu"},
    {"longzhu", "LYLongzhuName", "LYLongzhuDanmu", "longzhu"},
    {"panda", "LYPandaName", "LYPandaDanmu", "panda"},
    {"zhanqi", "LYZhanqiName", "LYZhanqiDanmu", "zhanqi"},
    {"quanmin", "LYQuanminName", "LYQuanminDanmu", "quanmin"},
    {"bilibili", "LYBiliName", "LYBiliDanmu", "bilibili"},
    {"huya", "LYHuyaName", "LYHuyaDanmu", "huya"},
    {"inke", "LYInkeName", "LYInkeDanmu", "inke"},
    {"chushou", "LYChushouName", "LYChushouDanmu", "chushou"},
    {"huomao", "LYHuomaoName", "LYHuomaoDanmu", "huomao"},
    {"163", "LYWYCCName", nullptr, "wycc"},
};

// The text table has no title for NetEase CC.
const char *const WyccTitle = "网易CC弹幕墙";

// Records that arrive within one frame are added to the view together.
const int FrameMs = 16;

QString configPath()
{
    return Rara::LYAppDataFolder::file(QStringLiteral("Deveruv/config.ini"));
}

QString rectPath()
{
    return Rara::LYAppDataFolder::file(QStringLiteral("Deveruv/danmuqiangRect.ini"));
}

// Returns false when the entry is missing or not a whole decimal number; *value is then 0, so
// callers must look at the result before using it.
bool readInt(const Rara::LYConfig &config, const QString &group, const char *key, int *value)
{
    bool ok = false;
    *value = config.getConfigStr(group, QLatin1String(key)).toInt(&ok, 10);
    return ok;
}

// Serves twice: as the cap on paragraphs in the view, and as the number of waiting ones that
// forces a flush.
const int MaxParagraphs = 500;

// The text view's own frame marks: inserted as text, each starts a paragraph.
const QChar FrameStart(0xfdd0);
const QChar FrameEnd(0xfdd1);

// Blanks as rich text shows them: each run becomes one space and none starts
// a paragraph; line and paragraph breaks, and the frame marks, count as
// blanks, so a record stays one paragraph. Non-breaking spaces stay.
void appendCollapsed(QString *out, const QString &piece, bool *lastWasBlank)
{
    out->reserve(out->size() + piece.size());
    for (const QChar c : piece) {
        // "a", two line breaks and "b" become "a b". The flag belongs to the caller and lives
        // across the pieces of a paragraph, so "name " followed by " sent" also gives a single
        // space.
        if ((c.isSpace() && c != QChar(QChar::Nbsp)) || c == FrameStart || c == FrameEnd) {
            if (!*lastWasBlank)
                out->append(QLatin1Char(' '));
            *lastWasBlank = true;
        } else {
            out->append(c);
            *lastWasBlank = false;
        }
    }
}

QTextBlockFormat paragraphFormat()
{
    QTextBlockFormat f;
    f.setTopMargin(10);
    f.setTextIndent(0);
    f.setIndent(0);
    return f;
}

QTextCharFormat pieceFormat(QRgb colour)
{
    QTextCharFormat f;
    f.setForeground(QColor(colour));
    // Set as a raw property because QTextCharFormat has a setter for point size but none for pixel
    // size.
    f.setProperty(QTextFormat::FontPixelSize, 12);
    return f;
}

// Written as 0xAARRGGBB; the leading ff makes each colour opaque.
const QRgb Cyan = 0xff62fff5;
const QRgb Pink = 0xffff81f9;
const QRgb Blue = 0xff9dbded;
const QRgb Red = 0xffff3e3d;
const QRgb Ghost = 0xfff8f8ff;
const QRgb Orange = 0xffff9932;
const QRgb White = 0xffffffff;

} // namespace

LYDanMuUI::LYDanMuUI(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::LYDanMuUI)
{
    // Also connects on_verticalScrollBar_valueChanged to the scroll bar by its name. The two
    // buttons made further down do not exist yet at this point, so they are connected by hand.
    ui->setupUi(this);
    setFixedSize(280, 700);
    ui->textEdit->setReadOnly(true);
    // The text view lets mouse events through, so the wall can be dragged by its text as well.
    ui->textEdit->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Without undo history every edit would be kept for the whole show.
    ui->textEdit->setUndoRedoEnabled(false);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowDiaphaneity(80);
    ui->verticalScrollBar->installEventFilter(this);
    connect(ui->pushButton, &BtnStatusBar::changeHeight, this, &LYDanMuUI::changeHeightSlots);

    m_animation = new LYGiftAnimation(this);
    m_animation->setFixedWidth(274);
    m_animation->setGeometry(0, 0, width() - 6, height() - 5);
    m_animation->setFixedHeight(height() - 5);

    // A repeating timer: onComboTimeout has to stop it, or it would keep firing between gifts.
    m_combo = new QTimer(this);
    m_combo->setObjectName(QStringLiteral("wallComboTimer"));
    m_combo->setInterval(LYWallTimings::current().comboMs);
    connect(m_combo, &QTimer::timeout, this, &LYDanMuUI::onComboTimeout);

    m_frame = new QTimer(this);
    m_frame->setSingleShot(true);
    m_frame->setInterval(FrameMs);
    connect(m_frame, &QTimer::timeout, this, &LYDanMuUI::flushParagraphs);

    m_close = new QPushButton(this);
    m_close->setObjectName(QStringLiteral("pushButton_wallClose"));
    m_close->setFixedSize(36, 18);
    m_close->setStyleSheet(QStringLiteral("QPushButton{border-image: url(:/res/close_nor.png);}"
                                          "QPushButton:hover{border-image: url(:/res/close_hov.png);}"));
    connect(m_close, &QPushButton::clicked, this, &LYDanMuUI::closeClickedSlots);
    m_reconnect = new QPushButton(this);
    m_reconnect->setObjectName(QStringLiteral("pushButton_wallReconnect"));
    m_reconnect->setFixedSize(36, 18);
    m_reconnect->setStyleSheet(QStringLiteral("QPushButton{border-image: url(:/res/Reconnection_nor.png);}"
                                              "QPushButton:hover{border-image: url(:/res/Reconnection_hov.png);}"));
    connect(m_reconnect, &QPushButton::clicked, this, &LYDanMuUI::reconnectClickedSlots);
    placeButtons();
}

LYDanMuUI::~LYDanMuUI()
{
    // Gifts this wall recorded in the frame under way reach the file now.
    LYDataBase::commitGifts();
    delete ui;
}

QString LYDanMuUI::platformKey(const QString &url)
{
    static const char *const patterns[] = {"\\.(.+?).com", "\\.(.+?).tv", "\\.(.+?).cn", "//(.+?).tv", "//(.+?).com"};
    for (const char *pattern : patterns) {
        const QString key = LYResolveJson::instance()->regexFrom(url, QLatin1String(pattern));
        if (!key.isEmpty())
            return key;
    }
    if (url.indexOf(QLatin1String("panda")) > 0)
        return QStringLiteral("panda");
    return QString();
}

// Sets address, label, title and ledger word together. An address no row matches gets the
// "undefined" texts, and its gifts are still recorded, under "undefineDanmu". The geometry is not
// touched here; that waits for the next showEvent.
void LYDanMuUI::setDanMuUrl(QString url)
{
    m_url = url;
    const QString key = platformKey(url);
    QString label = tr_("LYUndefineName");
    QString title = tr_("LYUndefineDanmu");
    m_platform = QStringLiteral("undefineDanmu");
    for (const PlatformRow &row : Platforms) {
        if (key == QLatin1String(row.key)) {
            label = tr_(row.labelKey);
            title = row.title ? tr_(row.title) : QString::fromUtf8(WyccTitle);
            m_platform = QLatin1String(row.word);
            break;
        }
    }
    qCDebug(lyWall) << "wall platform key" << key << "label" << label;
    ui->label_platform->setTextFormat(Qt::PlainText);
    ui->label_platform->setText(label);
    setWindowTitle(title);
}

// A missing field, or one that is not a string, comes back as an empty text rather than as an
// error.
LYDanMuUI::ChatLine LYDanMuUI::chatLine(const QString &text) const
{
    const QJsonObject data = LYJsonText::readObject(text).value(QLatin1String("data")).toObject();
    return ChatLine{data.value(QLatin1String("name")).toString(), data.value(QLatin1String("message")).toString()};
}

QString LYDanMuUI::recvDanMu(QString text)
{
    const ChatLine line = chatLine(text);
    return line.name + QStringLiteral(" : ") + line.message;
}

// The kind decides how text is read: 1, 7 and the default print it as it stands, the others take
// it as a JSON record. Of the chat lines, kinds 3, 4 and 5 are also offered for speech; 2 and 11
// are only drawn.
void LYDanMuUI::showDanmuText(QString text, int kind)
{
    if (text.isEmpty())
        return;
    // The chat line is split at the " : " put between name and message, so
    // a name holding ":" stays whole.
    const auto namePart = [](const ChatLine &l) { return l.name + QLatin1Char(' '); };
    // With name "Al" and message "hi" the parts are "Al " and ": hi", which join to "Al : hi".
    // Kind 4 gives the two parts different colours.
    const auto restPart = [](const ChatLine &l) { return QStringLiteral(": ") + l.message; };
    switch (kind) {
    case 1:
        appendParagraph({{Cyan, text}});
        break;
    case 2: {
        const ChatLine l = chatLine(text);
        appendParagraph({{Pink, namePart(l) + restPart(l)}});
        break;
    }
    case 3:
    case 5: {
        const ChatLine l = chatLine(text);
        appendParagraph({{kind == 3 ? Blue : Red, namePart(l) + restPart(l)}});
        offerForSpeech(l);
        break;
    }
    case 4: {
        const ChatLine l = chatLine(text);
        appendParagraph({{Cyan, namePart(l)}, {Ghost, restPart(l)}});
        offerForSpeech(l);
        break;
    }
    case 7:
        appendParagraph({{Orange, text}});
        break;
    case 8:
    case 9:
        renderGift(text);
        break;
    case 10: {
        bool ok = false;
        const NoblesInfo entry = LYWallRecords::nobles(text);
        // Only a whole number above 0 brings a welcome. "3" passes; "0", an empty text and "abc"
        // do not, as toInt gives 0 for the last two.
        if (entry.noble.toInt(&ok, 10) > 0 && ok)
            m_animation->addWelcomeNobles(entry);
        break;
    }
    case 11: {
        const ChatLine l = chatLine(text);
        // The name is left out. The blank in front does not show either, since flushParagraphs
        // drops blanks at the start of a paragraph.
        appendParagraph({{Cyan, QLatin1Char(' ') + l.message}});
        break;
    }
    default: // 6 and any kind this wall does not know
        appendParagraph({{White, text}});
        break;
    }
}

void LYDanMuUI::offerForSpeech(const ChatLine &line)
{
    if (!m_barrageSpeech)
        return;
    // Both halves keep the blanks around the " : ".
    emit barrageBroadcastSignal(BarrageInfo{line.name + QLatin1Char(' '), QLatin1Char(' ') + line.message});
}

// Draws, animates, records and announces one gift. Recording does not depend on the effect or
// speech switches, so the ledger is complete even with both off.
void LYDanMuUI::renderGift(const QString &text)
{
    const GiftInfo gift = LYWallRecords::gift(text);
    // Skipped only when count, user and gift name are all missing. With a user name but no count,
    // the line is still drawn, ending in " * 0".
    if (gift.count <= 0 && gift.userName.isEmpty() && gift.giftName.isEmpty())
        return;
    appendParagraph({{Cyan, gift.userName},
                     {Ghost, tr_("LYGiftSend")},
                     {Red, gift.giftName + QStringLiteral(" * ") + QString::number(gift.count)}});
    if (m_ufo)
        m_animation->addNewGift(gift);
    saveGiftInfo(gift);
    if (m_giftSpeech)
        broadcastGiftInfo(gift);
}

// Queues a paragraph for the next flush. A running timer is not restarted, so the first record of
// a burst sets the moment: records at 0 and 10 ms are both drawn at 16 ms, and steady traffic
// cannot put the drawing off.
void LYDanMuUI::appendParagraph(Paragraph paragraph)
{
    m_waiting.append(std::move(paragraph));
    // A flood that keeps the event loop from running is added in the wall's
    // worth of paragraphs at a time, so what waits stays bounded.
    if (m_waiting.size() >= MaxParagraphs)
        flushParagraphs();
    else if (!m_frame->isActive())
        m_frame->start();
}

void LYDanMuUI::flushParagraphs()
{
    // A full queue and lineCount call this without waiting for the timer, which would otherwise
    // fire once more for nothing.
    m_frame->stop();
    if (m_waiting.isEmpty())
        return;
    // Only the last 500 can be on the wall.
    const int first = qMax(0, m_waiting.size() - MaxParagraphs);
    QTextDocument *document = ui->textEdit->document();
    QTextCursor cursor(document);
    cursor.movePosition(QTextCursor::End);
    // One edit block makes the document lay itself out once for the whole batch instead of after
    // each insertion.
    cursor.beginEditBlock();
    const QTextBlockFormat blockFormat = paragraphFormat();
    QString text;
    for (int i = first; i < m_waiting.size(); ++i) {
        // The document always ends in an empty block. It is formatted and filled here, and
        // insertBlock then opens the next empty one, which paragraphCount leaves out.
        cursor.setBlockFormat(blockFormat);
        bool lastWasBlank = true; // no blank starts a paragraph
        for (const Piece &piece : qAsConst(m_waiting.at(i))) {
            text.clear();
            appendCollapsed(&text, piece.text, &lastWasBlank);
            if (!text.isEmpty())
                cursor.insertText(text, pieceFormat(piece.colour));
        }
        cursor.insertBlock();
    }
    cursor.endEditBlock();
    m_waiting.clear();

    // Counted on the document itself, so that nothing a message holds can
    // take the view past the cap.
    const int over = paragraphCount() - MaxParagraphs;
    if (over > 0) {
        QTextCursor oldest(document);
        // The cursor starts at position 0 and selects up to the start of block number over. With
        // 503 paragraphs over is 3, so blocks 0, 1 and 2 go, together with their breaks.
        oldest.setPosition(document->findBlockByNumber(over).position(), QTextCursor::KeepAnchor);
        oldest.removeSelectedText();
    }
    // While the user holds the scroll bar, new lines are added but the view stays where it is.
    if (!m_scrollHeld) {
        cursor.movePosition(QTextCursor::End);
        ui->textEdit->setTextCursor(cursor);
        ui->verticalScrollBar->setValue(ui->verticalScrollBar->maximum());
        // Called directly because setValue emits nothing when the bar already stands at its
        // maximum, although the text view's own range has just grown.
        on_verticalScrollBar_valueChanged(ui->verticalScrollBar->value());
    }
}

int LYDanMuUI::paragraphCount() const
{
    // Each paragraph ends with a break: the empty block after the last is none.
    return ui->textEdit->document()->blockCount() - 1;
}

// Draws what is still waiting first, so that the count includes records received within the
// current frame.
int LYDanMuUI::lineCount()
{
    flushParagraphs();
    return paragraphCount();
}

void LYDanMuUI::on_verticalScrollBar_valueChanged(int value)
{
    QScrollBar *own = ui->textEdit->verticalScrollBar();
    // Maps the wall's bar, 0 to 99, onto the range of the hidden one in the text view. With a
    // maximum of 400, 99 gives 400 and 50 gives 202.
    own->setValue(value * own->maximum() / 99);
}

// Holds a gift back until its combo is over, so that repeats are thanked once. Three roses from Al
// are announced when Bo's gift arrives, or when the timer runs out; Bo's gift then waits in its
// turn.
void LYDanMuUI::broadcastGiftInfo(GiftInfo gift)
{
    if (gift.giftName == m_pending.giftName && gift.userName == m_pending.userName) {
        // A combo: the first gift's count stands, the wait starts again.
    } else {
        // Nothing is pending at first or after a timeout, and such an empty entry must not be
        // announced.
        if (!m_pending.giftName.isEmpty() && !m_pending.userName.isEmpty())
            emit giftInfoCountSignal(m_pending);
        m_pending = gift;
    }
    m_combo->stop();
    m_combo->start();
}

void LYDanMuUI::onComboTimeout()
{
    m_combo->stop();
    if (!m_pending.giftName.isEmpty() && !m_platform.isEmpty())
        emit giftInfoCountSignal(m_pending);
    // Forgetting the gift lets the same one count as new later on; otherwise it would pass for
    // part of the finished combo.
    m_pending.userName.clear();
    m_pending.giftName.clear();
    m_pending.count = 0;
}

void LYDanMuUI::saveGiftInfo(GiftInfo gift)
{
    // The platform word is empty until an address has been set, and a gift could not be assigned
    // to a platform without it.
    if (m_platform.isEmpty())
        return;
    LYWallRecords::recordGift(LYDataBase::wallLedger(), gift, m_platform);
}

void LYDanMuUI::saveGift(QString path, QString text)
{
    SessionLogFile log(path);
    log << QStringLiteral("[") + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_hh-mm-ss"))
               + QStringLiteral("]:") + text;
}

void LYDanMuUI::clearBulletScreen()
{
    // Waiting paragraphs are dropped too, or the next flush would put old lines on the emptied
    // wall.
    m_waiting.clear();
    m_frame->stop();
    ui->textEdit->clear();
}

// Resets what the viewer sees and switches the gift effects off. Address and ledger word stay, so
// the right label and title return with the next setDanMuUrl or show.
void LYDanMuUI::clearDanMuUI()
{
    clearBulletScreen();
    m_ufo = false;
    ui->headCount_label->setText(QStringLiteral("0"));
    ui->subscriptionNum_label->setText(QStringLiteral("0"));
    ui->label_platform->setTextFormat(Qt::PlainText);
    ui->label_platform->setText(tr_("LYUndefineName"));
    setWindowTitle(tr_("LYUndefineDanmu"));
}

void LYDanMuUI::setIsStartBroadcastBarrage(bool on)
{
    m_barrageSpeech = on;
}

void LYDanMuUI::setIsStartBroadcastGift(bool on)
{
    // Affects gifts still to come; one already waiting for the end of its combo is announced all
    // the same.
    m_giftSpeech = on;
}

void LYDanMuUI::setIsStartNoblesWelcome(bool on)
{
    m_noblesWelcome = on;
}

void LYDanMuUI::setIsStartUFO(bool on)
{
    m_ufo = on;
}

// Lets mouse input pass through the whole window. Position and visibility are noted first and
// restored afterwards, and m_reflagging keeps showEvent and hideEvent from treating the change as
// a real hide and show, which would reload the stored place and drop the gift effects.
void LYDanMuUI::setPenetrate(bool on)
{
    if (windowFlags().testFlag(Qt::WindowTransparentForInput) != on) {
        const bool wasVisible = isVisible();
        const QPoint where = pos();
        // Changing a flag re-creates the native window and hides it.
        m_reflagging = true;
        setWindowFlag(Qt::WindowTransparentForInput, on);
        move(where);
        if (wasVisible)
            show();
        m_reflagging = false;
    }
    if (!on)
        ui->textEdit->setAttribute(Qt::WA_TransparentForMouseEvents);
    repaint();
}

// The percentage becomes the alpha of the background colours: 80 gives "rgba(9, 34, 38, 80%)".
// Only these backgrounds change, so the text stays fully opaque.
void LYDanMuUI::setWindowDiaphaneity(float percent)
{
    const QString x = QString::number(static_cast<double>(percent), 'g', 6);
    ui->groupBox->setStyleSheet(QStringLiteral("border: 0px;\nbackground-color:rgba(26, 27, 55,%1%);\n"
                                               "color: rgb(255,255,255);\nfont: 12px \"微软雅黑\";")
                                    .arg(x));
    ui->groupBox_bg->setStyleSheet(
        QStringLiteral("QGroupBox\n{\nbackground-color: rgba(9, 34, 38, %1%);\nborder:0px;\n}").arg(x));
    ui->pushButton->setStyleSheet(
        QStringLiteral("QPushButton{ background-color: rgba(9, 34, 38, %1%);border-image: url(:/res/shrink.png);}")
            .arg(x));
}

void LYDanMuUI::updateDanMuUIDropped(QString dropped, QString percent)
{
    ui->label_FPSInfo->setText(tr_("LYDroppedFrames").arg(dropped, percent));
}

void LYDanMuUI::updateDanMuUISystemInfo(QString cpu, QString fps)
{
    Q_UNUSED(fps)
    ui->label_CPUInfo->setText(QStringLiteral("CPU: ") + cpu + QLatin1Char('%'));
}

QPoint LYDanMuUI::getWindowPoint()
{
    return pos();
}

// Both figures must be present and whole numbers, or neither label changes. A negative one then
// leaves just its own label alone: online 1200 with attention -1 updates only the head count.
void LYDanMuUI::showRoomInfo(QString json)
{
    if (json.isEmpty())
        return;
    const QString online = LYResolveJson::instance()->getString(json, QStringLiteral("online"));
    const QString attention = LYResolveJson::instance()->getString(json, QStringLiteral("attention"));
    if (online.isEmpty() || attention.isEmpty())
        return;
    bool okOnline = false;
    bool okAttention = false;
    const qlonglong o = online.toLongLong(&okOnline, 10);
    const qlonglong a = attention.toLongLong(&okAttention, 10);
    if (!okOnline || !okAttention)
        return;
    if (o >= 0)
        ui->headCount_label->setText(online);
    if (a >= 0)
        ui->subscriptionNum_label->setText(attention);
}

void LYDanMuUI::changeHeightSlots(int height)
{
    // Heights from 501 to 899 are accepted. loadPos tests stored heights against the same bounds,
    // so the two should change together.
    if (height <= 500 || height >= 900)
        return;
    setFixedHeight(height);
    m_animation->setFixedHeight(height - 5);
    // The buttons hang from the bottom edge and must follow each change of height.
    placeButtons();
}

// On a wall of 280 by 700 the close button lands at (234, 672) and the reconnect button at (184,
// 672). Raising them keeps them above the animation, which covers nearly the whole wall.
void LYDanMuUI::placeButtons()
{
    m_close->move(width() - 36 - 10, height() - 18 - 10);
    m_reconnect->move(width() - 36 - 60, height() - 18 - 10);
    m_close->raise();
    m_reconnect->raise();
}

void LYDanMuUI::closeClickedSlots()
{
    qCDebug(lyWall) << "wall closed by its button";
    LYDataBase::commitGifts();
    // Hidden before the signal goes out, because LYDanMuSetting::closeDanMuUISlot looks at
    // visibility to untick the box and to stop the speech.
    hide();
    emit closeSignals();
}

void LYDanMuUI::reconnectClickedSlots()
{
    qCDebug(lyWall) << "wall asks to reconnect";
    emit reconnectSignals();
}

// Only notes whether the scroll bar is held, for flushParagraphs; the events go on to the bar as
// usual.
bool LYDanMuUI::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->verticalScrollBar) {
        if (event->type() == QEvent::MouseButtonPress)
            m_scrollHeld = true;
        else if (event->type() == QEvent::MouseButtonRelease)
            m_scrollHeld = false;
    }
    return QWidget::eventFilter(watched, event);
}

void LYDanMuUI::mousePressEvent(QMouseEvent *event)
{
    if (event->buttons() == Qt::LeftButton) {
        m_dragOffset = event->globalPos() - pos();
        m_dragging = true;
    }
    QWidget::mousePressEvent(event);
}

void LYDanMuUI::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragging && (event->buttons() & Qt::LeftButton))
        move(event->globalPos() - m_dragOffset);
    QWidget::mouseMoveEvent(event);
}

void LYDanMuUI::mouseReleaseEvent(QMouseEvent *event)
{
    m_dragging = false;
    ui->textEdit->setAttribute(Qt::WA_TransparentForMouseEvents);
    QWidget::mouseReleaseEvent(event);
}

void LYDanMuUI::closeEvent(QCloseEvent *event)
{
    LYDataBase::commitGifts();
    // The window is not allowed to close, only to hide, so it can be shown again later; the owner
    // is told just as for the close button.
    event->ignore();
    hide();
    emit closeSignals();
}

// Returns the place stored for this address, or the top right corner of the primary screen: on a
// 1920 pixel wide screen a 280 pixel wall starts at x = 1639. All four numbers must be readable,
// otherwise the default is used whole.
QRect LYDanMuUI::loadPos(QString url)
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    const int screenWidth = screen ? screen->geometry().width() : 1920;
    QRect rect(screenWidth - width() - 1, 1, width(), height());
    const Rara::LYConfig config(rectPath());
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    // Values that are not integers count as missing.
    if (readInt(config, url, "pos_x", &x) && readInt(config, url, "pos_y", &y) && readInt(config, url, "width", &w)
        && readInt(config, url, "height", &h)) {
        // A stored height out of bounds is replaced by the present one, while the stored position
        // still counts.
        if (h <= 500 || h >= 900)
            h = rect.height();
        rect = QRect(x, y, w, h);
    }
    return rect;
}

void LYDanMuUI::savePos(QString url)
{
    const Rara::LYConfig config(rectPath());
    config.setConfigStr(url, QStringLiteral("pos_x"), QString::number(x()));
    config.setConfigStr(url, QStringLiteral("pos_y"), QString::number(y()));
    config.setConfigStr(url, QStringLiteral("width"), QString::number(width()));
    config.setConfigStr(url, QStringLiteral("height"), QString::number(height()));
}

void LYDanMuUI::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_reflagging)
        return;
    const QRect rect = loadPos(m_url);
    // Remembers whose geometry is on screen. m_url may change while the wall is visible, and
    // hideEvent must still save under the address the place was loaded for.
    m_shownUrl = m_url;
    move(rect.topLeft());
    // Only the height is taken over from the stored size; the width stays as fixed in the
    // constructor.
    setFixedHeight(rect.height());
    m_animation->setFixedHeight(rect.height() - 5);
    placeButtons();
    // Writes label and title again, as clearDanMuUI may have replaced them since the address was
    // set.
    setDanMuUrl(m_url);
    // hideEvent switches the effects off, so the stored choice is read again on each show. Any
    // value but "true" leaves the flag as it is.
    if (Rara::LYConfig(configPath()).getConfigStr(QStringLiteral("DanMu"), QStringLiteral("sendGiftEffects"))
        == QLatin1String("true"))
        m_ufo = true;
    m_animation->show();
    qCDebug(lyWall) << "wall shown for" << m_url;
}

void LYDanMuUI::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (m_reflagging)
        return;
    // Uses the address noted at the last show, not m_url. When the room changes, a hide followed
    // by a show therefore files the old place first and then loads the new one.
    savePos(m_shownUrl);
    m_ufo = false;
    m_animation->hide();
}

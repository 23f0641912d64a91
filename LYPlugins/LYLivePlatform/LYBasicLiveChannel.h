#pragma once

#include "LYBasicDialog.h"
// Included here so that platform dialogs reach the form's widgets without
// naming the generated header themselves.
#include "ui_LYBasicLiveChannel.h"

#include <QFutureWatcher>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtConcurrent/QtConcurrentRun>

#include <type_traits>
#include <utility>

class QKeyEvent;
class QMovie;
class QPushButton;
class QShowEvent;

// Base of every platform's channel-setting dialog: the streamer sets the
// room's title and picks its category before going live. The base owns the
// form (loading page, title field, up to three levels of category buttons,
// a field for a category typed by hand, an error line and OK), runs OK and
// close, and reports the choice as a JSON object text through sendType:
// "roomName", "rtmpType" and the platform's own keys; "rtmpType" "LYClose"
// marks a dialog closed without a choice.
//
// The platform subclass loads its data (runTask), fills the buttons (see
// LYCategoryButtons), shows the form page and applies the setting. It also
// gets the text helpers below for reading category lists out of web pages.
class LYBasicLiveChannel : public LYBasicDialog
{
    Q_OBJECT
public:
    explicit LYBasicLiveChannel(QWidget *parent = nullptr);
    ~LYBasicLiveChannel() override;

    // Puts text into the error line and shows it.
    virtual void setErrorText(QString text);
    // Form page with the title row and the hand-typed category hidden, OK off.
    virtual void resetPage();
    // The "setting failed" text, OK on again.
    virtual void setChannelFailed();
    virtual void setOkEnabled(bool enabled);

    // Percent escapes to bytes, read as UTF-8. At most 1023 bytes are
    // produced; a "%" not followed by two hexadecimal digits ends the text
    // there.
    virtual QString urlDecode(QString text);
    // UTF-8 in the six-byte form (code points below 2^31). Returns the number
    // of bytes written to out, 0 (writing nothing) when the code point is
    // 2^31 or more or needs more than size bytes.
    virtual int codePointToUtf8(unsigned codePoint, char *out, int size);
    // One three-byte UTF-8 sequence to a UCS-2 unit, low byte first in
    // out[0..1]; out[0..3] are zeroed first. Returns 3, or 0 when in[1] or
    // in[2] is no continuation byte.
    virtual int utf8ToUcs2(const char *in, char *out);
    // A decimal code point as text; empty for 0, negatives and non-numbers.
    virtual QString decimalToUtf8String(QString decimal);
    // Decimal character references ("&#20320;"). Double quotes are dropped;
    // the text is cut at every ";" and each piece holding "&#" is read as a
    // whole number after the marker is removed. A text without a ";" holds
    // no complete reference and is only stripped of its double quotes.
    virtual QString decodeHtmlEntities(QString text);
    // The same for references that follow other text in their piece: a piece
    // with "&#" of exactly 7 characters is a reference, a longer one keeps
    // its head and decodes its last 5 characters (five-digit references
    // only), a shorter one stays as it is.
    virtual QString decodeHtmlEntitiesInText(QString text);

    // Capture group 1 of every match of pattern in text, in order (empty for
    // a match whose group took no part). An invalid pattern gives no matches.
    QStringList regexAllMatches(QString text, QString pattern);

    // A copy of the room's present setting as the subclass loaded it.
    QString loadedSetting() const { return loadedSettingText; }

signals:
    void sendType(QString ret);

public slots:
    // Virtual so that a platform with other rules for the title can replace
    // the check (the button stays connected to this slot).
    virtual void on_pushButton_ok_clicked();
    void on_pushButton_close_clicked();
    // The outcome of applying a setting: closes the dialog when it was
    // applied, shows the "setting failed" text otherwise.
    void runSetLiveInfo(bool isSuccess);

protected:
    // Centres the dialog on the primary screen (a null event is allowed).
    void showEvent(QShowEvent *event) override;
    // Every way of closing ends here; results still on their way are dropped.
    void done(int result) override;
    // Escape acts as the close button, so a cancelled dialog always sends
    // its "LYClose" record.
    void keyPressEvent(QKeyEvent *event) override;

    // One level of category buttons in the first area (at least 250 high),
    // no other level and no category typed by hand.
    void useOneCategoryLevel();
    // The second and third levels of category buttons hidden, with their labels.
    void hideLowerLevels();

    // Runs work() on Qt's global thread pool and hands its result to
    // onResult on this dialog's thread. The result is dropped when the dialog
    // was closed or destroyed meanwhile, so work must use copies only and
    // never the dialog. onResult takes the result (nothing for void work).
    template <typename Work, typename OnResult>
    void runTask(Work work, OnResult onResult);

    Ui::LYBasicLiveChannel *channelForm;
    QString chosenSetting;      // the record being built; OK adds "roomName"
    QString loadedSettingText;  // the room's present setting, as loaded
    QList<QPushButton *> firstLevelButtons;
    QList<QPushButton *> secondLevelButtons;
    QList<QPushButton *> thirdLevelButtons;
    QMovie *loadingMovie;

private:
    bool closed = false;
};

template <typename Work, typename OnResult>
void LYBasicLiveChannel::runTask(Work work, OnResult onResult)
{
    using Result = std::invoke_result_t<Work>;
    auto *watcher = new QFutureWatcher<Result>(this);
    connect(watcher, &QFutureWatcherBase::finished, this,
            [this, watcher, onResult = std::move(onResult)]() mutable {
                watcher->deleteLater();
                if (closed)
                    return;
                if constexpr (std::is_void_v<Result>)
                    onResult();
                else
                    onResult(watcher->result());
            });
    watcher->setFuture(QtConcurrent::run(std::move(work)));
}

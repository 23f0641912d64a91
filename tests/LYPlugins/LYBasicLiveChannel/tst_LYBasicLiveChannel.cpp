/*
 * Exercises the base dialog for live channel settings and the helper that lays out its category
 * buttons. A thin subclass opens the dialog's form, its JSON record of the chosen category and its
 * button lists, so tests can prepare state directly and then drive the real widgets. Most cases
 * are tables: a slot ending in _data fills the rows, and QtTest runs the slot of the same name
 * once per row. Results are read from the widgets, from the record carried by the sendType signal,
 * or from the return values of the text helpers. Tests that involve a worker thread or deferred
 * deletion have to pump the event loop themselves before they check anything.
 */
#include "LYBasicLiveChannel.h"
#include "LYCategoryButtons.h"
#include "LYResolveJson.h"
#include "LYTestMain.h"
#include "LYTranslation.h"

#include <QAtomicInt>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMovie>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QWidget>
#include <memory>

namespace {

// The smallest platform dialog: the base plus access to what a platform uses.
class TestChannel : public LYBasicLiveChannel
{
public:
    using LYBasicLiveChannel::LYBasicLiveChannel;
    using LYBasicLiveChannel::runTask;
    Ui::LYBasicLiveChannel *form() const { return channelForm; }
    // Returns a reference, so a test can write the JSON record in place and make the dialog
    // believe a category was picked, without building any category buttons.
    QString &chosen() { return chosenSetting; }
    QString &loaded() { return loadedSettingText; }
    // Also a reference: LYCategoryButtons works directly on the list it is given, so buttons added
    // or cleared through it show up in the dialog's own member.
    QList<QPushButton *> &first() { return firstLevelButtons; }
    QList<QPushButton *> &second() { return secondLevelButtons; }
    // Passes a null event, so the showEvent reached from here has to do its work without reading
    // the event.
    void callShowEvent() { showEvent(nullptr); }
};

// Looks a message up by key, so a test can feed the dialog the same translated text that it then
// expects on the label.
QString text(const QString &key)
{
    return LYTranslation::instance()->getTranlation(key);
}

QString field(const QString &json, const QString &key)
{
    return LYResolveJson::instance()->getString(json, key);
}

// Takes whole code points, not UTF-16 units: 0x1F600 becomes a surrogate pair, so the string is
// then two QChars long. This keeps the expected values independent of how the source file is
// encoded.
QString fromCodes(std::initializer_list<uint> codes)
{
    QString s;
    for (uint c : codes)
        s += QString::fromUcs4(&c, 1);
    return s;
}

// Renders the widget with its style sheet applied and reads one pixel. The point is in image
// pixels, which match widget coordinates as long as the device pixel ratio is 1.
QColor pixel(QWidget *w, const QPoint &p)
{
    return w->grab().toImage().pixelColor(p);
}

} // namespace

// A slot that needs a dialog builds its own on the stack or heap, so no row sees the chosen
// record, buttons or messages left by an earlier one.
class TestLYBasicLiveChannel : public QObject
{
    Q_OBJECT

private slots:
    void opensOnLoadingPage()
    {
        TestChannel d;
        auto *f = d.form();
        QCOMPARE(d.objectName(), QStringLiteral("LYBasicLiveChannel"));
        QCOMPARE(d.windowTitle(), QStringLiteral("频道设置"));
        QCOMPARE(f->label_appName->text(), QStringLiteral("频道设置"));
        QVERIFY(d.isModal());
        QCOMPARE(d.minimumSize(), QSize(520, 500));
        QCOMPARE(d.maximumSize(), QSize(520, 500));
        // Index 1 is the loading page with the animation; resetPage() in the next test leads to
        // index 0, the page with the inputs.
        QCOMPARE(f->stackedWidget->currentIndex(), 1);
        QVERIFY(f->label_tipMsg->isHidden());
        QVERIFY(d.chosen().isEmpty());
        QVERIFY(d.loadedSetting().isEmpty());
        // The images come from the framework's own resources.
        QVERIFY(!d.windowIcon().isNull());
        // A label can hold a movie whose image was not found, so the pointer alone proves little.
        // isValid() also needs the data to be readable, and the state shows that the animation was
        // started.
        QMovie *movie = f->label_gif->movie();
        QVERIFY(movie);
        QVERIFY(movie->isValid());
        QCOMPARE(movie->state(), QMovie::Running);
        QCOMPARE(f->lineEdit_defineGameName->placeholderText(), QStringLiteral("游戏名称没找到？可在这里手动输入呢~"));
    }

    void pageOperations()
    {
        TestChannel d;
        auto *f = d.form();
        d.resetPage();
        QCOMPARE(f->stackedWidget->currentIndex(), 0);
        // The checks use isHidden() because this dialog is never shown: isVisible() would be false
        // for its children whatever resetPage() did.
        QVERIFY(f->label_roomName->isHidden());
        QVERIFY(f->lineEdit_roomName->isHidden());
        QVERIFY(f->lineEdit_defineGameName->isHidden());
        QVERIFY(!f->pushButton_ok->isEnabled());

        d.setErrorText(text(QStringLiteral("LYLoadDataFailed")));
        QVERIFY(!f->label_tipMsg->isHidden());
        QCOMPARE(f->label_tipMsg->text(), QStringLiteral("网络数据获取失败，请重试！~"));

        // OK is still off from resetPage() here, so the check two lines down proves that a failure
        // turns it on again and lets the user retry.
        d.setChannelFailed();
        QCOMPARE(f->label_tipMsg->text(), QStringLiteral("设置失败，请重试！~"));
        QVERIFY(f->pushButton_ok->isEnabled());

        d.setOkEnabled(false);
        QVERIFY(!f->pushButton_ok->isEnabled());
        d.setOkEnabled(true);
        QVERIFY(f->pushButton_ok->isEnabled());
    }

    // The second row fixes the order of the checks: with both title and category missing, the
    // title message wins. A row with sent set to true expects the progress message instead of a
    // refusal.
    void okChecksTitleThenCategory_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("categoryChosen");
        QTest::addColumn<QString>("tip");
        QTest::addColumn<bool>("sent");

        QTest::newRow("no title") << QString() << true << QStringLiteral("根据直播平台要求，您输入直播间的标题过短！~") << false;
        QTest::newRow("nothing at all: title first") << QString() << false << QStringLiteral("根据直播平台要求，您输入直播间的标题过短！~") << false;
        QTest::newRow("no category") << QStringLiteral("今晚开黑") << false << QStringLiteral("根据直播平台要求，要选择游戏名称哦！~") << false;
        QTest::newRow("both") << QStringLiteral("今晚开黑") << true << QStringLiteral("正在设置数据，请稍等~~~") << true;
    }

    void okChecksTitleThenCategory()
    {
        QFETCH(QString, title);
        QFETCH(bool, categoryChosen);
        QFETCH(QString, tip);
        QFETCH(bool, sent);

        TestChannel d;
        auto *f = d.form();
        // A leftover message shows that the click replaces the text rather than adding to it or
        // leaving it alone.
        d.setErrorText(QStringLiteral("old"));
        f->lineEdit_roomName->setText(title);
        if (categoryChosen) {
            // These two keys stand for a picked category. Without them the record stays empty,
            // which the dialog has to treat as no category chosen.
            LYResolveJson::instance()->setString(d.chosen(), QStringLiteral("rtmpType"), QStringLiteral("270"));
            LYResolveJson::instance()->setString(d.chosen(), QStringLiteral("cateId"), QStringLiteral("1"));
        }
        // The count is checked straight after the click with no event loop in between, so sendType
        // has to be emitted from within the click handling itself.
        QSignalSpy spy(&d, &LYBasicLiveChannel::sendType);
        // resetPage() is deliberately absent from this test: it turns OK off, and a disabled
        // button would ignore the click.
        QTest::mouseClick(f->pushButton_ok, Qt::LeftButton);

        QCOMPARE(f->label_tipMsg->text(), tip);
        QVERIFY(!f->label_tipMsg->isHidden());
        QCOMPARE(spy.count(), sent ? 1 : 0);
        // OK stays usable after a refusal, and is off while a setting is applied.
        QCOMPARE(f->pushButton_ok->isEnabled(), !sent);
        if (sent) {
            // The sent record is the chosen record plus the title under roomName: the category
            // keys written above must come through unchanged.
            const QString record = spy.at(0).at(0).toString();
            QCOMPARE(field(record, QStringLiteral("roomName")), title);
            QCOMPARE(field(record, QStringLiteral("rtmpType")), QStringLiteral("270"));
            QCOMPARE(field(record, QStringLiteral("cateId")), QStringLiteral("1"));
        }
    }

    void closeSendsCancelRecord_data()
    {
        QTest::addColumn<QStringList>("chosenKeys"); // key, value, key, value, ...
        QTest::addColumn<bool>("escape");            // the Escape key instead of the button

        // rtmpType has to stay the first pair, because the check in the test skips the first two
        // entries: that value is overwritten on closing, while the others must survive.
        const QStringList chosen{QStringLiteral("rtmpType"), QStringLiteral("270"), QStringLiteral("cateId"),
                                 QStringLiteral("1"), QStringLiteral("categoryId"), QStringLiteral("16")};
        QTest::newRow("nothing chosen") << QStringList() << false;
        QTest::newRow("category chosen") << chosen << false;
        QTest::newRow("Escape, category chosen") << chosen << true;
    }

    void closeSendsCancelRecord()
    {
        QFETCH(QStringList, chosenKeys);
        QFETCH(bool, escape);
        TestChannel d;
        // Walks the list in pairs; an empty list gives no iteration and leaves the chosen record
        // empty.
        for (int i = 0; i + 1 < chosenKeys.size(); i += 2)
            LYResolveJson::instance()->setString(d.chosen(), chosenKeys.at(i), chosenKeys.at(i + 1));
        d.form()->lineEdit_roomName->setText(QStringLiteral("a title"));
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));

        QSignalSpy spy(&d, &LYBasicLiveChannel::sendType);
        if (escape)
            QTest::keyClick(&d, Qt::Key_Escape);
        else
            QTest::mouseClick(d.form()->pushButton_close, Qt::LeftButton);

        // Exactly one record is expected on both routes. Whoever listens would otherwise handle
        // the same cancel twice.
        QCOMPARE(spy.count(), 1);
        const QString record = spy.at(0).at(0).toString();
        // The marker replaces real values here: the title "a title" was typed and rtmpType may
        // have been 270, yet both come out as LYClose. cateId and categoryId keep 1 and 16.
        QCOMPARE(field(record, QStringLiteral("roomName")), QStringLiteral("LYClose"));
        QCOMPARE(field(record, QStringLiteral("rtmpType")), QStringLiteral("LYClose"));
        for (int i = 2; i + 1 < chosenKeys.size(); i += 2)
            QCOMPARE(field(record, chosenKeys.at(i)), chosenKeys.at(i + 1));
        QVERIFY(!d.isVisible());
        QCOMPARE(d.result(), int(QDialog::Rejected));
    }

    void showCentresOnPrimaryScreen_data()
    {
        QTest::addColumn<QSize>("extra"); // added to the screen's size; null: the form's own size
        // A default QSize is -1 by -1, so isValid() is false and the test leaves the form's size
        // alone.
        QTest::newRow("form size") << QSize();
        // Odd differences also pin down the rounding. With the screen at 0,0 the position is -301
        // / 2 = -150 and -201 / 2 = -100, since integer division rounds toward zero.
        QTest::newRow("larger than the screen") << QSize(301, 201);
    }

    void showCentresOnPrimaryScreen()
    {
        QFETCH(QSize, extra);
        const QRect g = QGuiApplication::primaryScreen()->geometry();
        TestChannel d;
        // The size has to be set before show(), because the position is worked out from the size
        // the dialog has at that moment.
        if (extra.isValid())
            d.setFixedSize(g.size() + extra);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        const QPoint expected(g.x() + (g.width() - d.width()) / 2, g.y() + (g.height() - d.height()) / 2);
        // The position is polled, since a window system may apply a move some time after it was
        // asked for.
        QTRY_COMPARE(d.pos(), expected);
        if (extra.isValid()) {
            QVERIFY(d.x() < 0);
            QVERIFY(d.y() < 0);
        }

        // A platform that changes the size calls showEvent again itself.
        d.setFixedSize(200, 100);
        // Resizing alone does not centre the dialog again. After this call a 200 by 100 dialog on
        // a 1920 by 1080 screen at 0,0 sits at 860,490.
        d.callShowEvent();
        QTRY_COMPARE(d.pos(), QPoint(g.x() + (g.width() - 200) / 2, g.y() + (g.height() - 100) / 2));
    }

    // Escapes turn into bytes first, and the bytes are then read as UTF-8. A broken escape or a
    // zero byte ends the text: what came before is kept and the rest is dropped, without any
    // error.
    void urlDecode_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        // The bytes carry the bits 4, 0x3D and 0x20, and 0x4000 + 0xF40 + 0x20 gives 0x4F60.
        QTest::newRow("three escapes to one character") << QStringLiteral("%E4%BD%A0") << fromCodes({0x4F60});
        QTest::newRow("lower-case hex") << QStringLiteral("%e4%bd%a0ok") << fromCodes({0x4F60, 'o', 'k'});
        // A plus sign stays a plus sign; it is not turned into a space as form decoding would do.
        QTest::newRow("plain text") << QStringLiteral("a+b c") << QStringLiteral("a+b c");
        QTest::newRow("invalid escape ends the text") << QStringLiteral("a%zzb") << QStringLiteral("a");
        QTest::newRow("escaped zero ends the text") << QStringLiteral("a%00b") << QStringLiteral("a");
        QTest::newRow("percent at the end") << QStringLiteral("ab%") << QStringLiteral("ab");
        QTest::newRow("escape at the end") << QStringLiteral("ab%41") << QStringLiteral("abA");
        // A single digit before the end is no complete escape, so it is dropped rather than read
        // as the value 4.
        QTest::newRow("one digit at the end") << QStringLiteral("ab%4") << QStringLiteral("ab");
        QTest::newRow("second byte no digit") << QStringLiteral("a%4zb") << QStringLiteral("a");
        QTest::newRow("first byte no digit") << QStringLiteral("a%z4b") << QStringLiteral("a");
        QTest::newRow("non-ASCII kept") << fromCodes({0x597D, '%', '2', '1'}) << fromCodes({0x597D, '!'});
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("1023 bytes at most") << QString(1100, QLatin1Char('x')) << QString(1023, QLatin1Char('x'));
        // The limit counts decoded bytes, not input: 3300 characters come in, 1100 bytes would
        // come out, and 1023 are kept.
        QTest::newRow("escapes count as one byte") << QStringLiteral("%41").repeated(1100) << QString(1023, QLatin1Char('A'));
    }

    void urlDecode()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        TestChannel d;
        QCOMPARE(d.urlDecode(in), out);
    }

    // The size column is the room offered to the function. The rows sit on both sides of the
    // length limits, where a wrong comparison would pick the wrong number of bytes. The encoding
    // goes up to six bytes, beyond the four of today's UTF-8.
    void codePointToUtf8_data()
    {
        QTest::addColumn<uint>("codePoint");
        QTest::addColumn<int>("size");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("ASCII") << 0x41u << 6 << QByteArray("A");
        // Built with an explicit length, since a literal holding just a zero would make an empty
        // array. Code point 0 still counts as one written byte.
        QTest::newRow("zero") << 0u << 6 << QByteArray(1, '\0');
        QTest::newRow("last of one byte") << 0x7Fu << 6 << QByteArray("\x7F");
        QTest::newRow("first of two bytes") << 0x80u << 6 << QByteArray("\xC2\x80");
        QTest::newRow("last of two") << 0x7FFu << 6 << QByteArray("\xDF\xBF");
        QTest::newRow("CJK") << 0x4F60u << 6 << QByteArray("\xE4\xBD\xA0");
        QTest::newRow("last of three") << 0xFFFFu << 6 << QByteArray("\xEF\xBF\xBF");
        QTest::newRow("outside the basic plane") << 0x1F600u << 6 << QByteArray("\xF0\x9F\x98\x80");
        // Four bytes hold 3 + 18 = 21 bits, so 2^21 is the first value that needs a fifth. Its set
        // bit lands in the second byte: 0x88 carries 8, and 8 shifted left by 18 is 0x200000.
        QTest::newRow("first of five") << 0x200000u << 6 << QByteArray("\xF8\x88\x80\x80\x80");
        QTest::newRow("first of six") << 0x4000000u << 6 << QByteArray("\xFC\x84\x80\x80\x80\x80");
        QTest::newRow("last of six") << 0x7FFFFFFFu << 6 << QByteArray("\xFD\xBF\xBF\xBF\xBF\xBF");
        // Six bytes hold 1 + 30 = 31 bits, so this value has no encoding and the result is 0.
        QTest::newRow("2^31 writes nothing") << 0x80000000u << 6 << QByteArray();
        // The character needs three bytes. With room for two, the function must write none of them
        // rather than a cut sequence.
        QTest::newRow("too small a buffer") << 0x4F60u << 2 << QByteArray();
        QTest::newRow("buffer just large enough") << 0x4F60u << 3 << QByteArray("\xE4\xBD\xA0");
        QTest::newRow("no room at all") << 0x41u << 0 << QByteArray();
    }

    void codePointToUtf8()
    {
        QFETCH(uint, codePoint);
        QFETCH(int, size);
        QFETCH(QByteArray, bytes);
        TestChannel d;
        // Two bytes larger than the longest sequence, and filled with a marker that occurs in no
        // expected result, so a write past the reported length is noticed.
        char buffer[8];
        memset(buffer, '#', sizeof buffer);
        const int n = d.codePointToUtf8(codePoint, buffer, size);
        QCOMPARE(n, bytes.size());
        QCOMPARE(QByteArray(buffer, n), bytes);
        // Nothing past what was reported.
        for (int i = n; i < int(sizeof buffer); ++i)
            QCOMPARE(buffer[i], '#');
    }

    // The return value is the number of input bytes used, or 0 for a malformed sequence. On
    // failure the four output bytes are still expected to be zero, so a caller never reads what
    // was there before.
    void utf8ToUcs2_data()
    {
        QTest::addColumn<QByteArray>("in");
        QTest::addColumn<int>("ret");
        QTest::addColumn<QByteArray>("out"); // the four bytes at out
        // The unit is stored low byte first: 0x4F60 becomes 60 4F, followed by two zero bytes. The
        // explicit length keeps those zeros in the array.
        QTest::newRow("CJK") << QByteArray("\xE4\xBD\xA0") << 3 << QByteArray("\x60\x4F\x00\x00", 4);
        QTest::newRow("second byte no continuation") << QByteArray("\xE4\x41\xA0") << 0 << QByteArray(4, '\0');
        QTest::newRow("third byte no continuation") << QByteArray("\xE4\xBD\x41") << 0 << QByteArray(4, '\0');
        // The next byte read is the terminating zero that constData() guarantees. It is no
        // continuation byte, so decoding stops there.
        QTest::newRow("cut short by its end") << QByteArray("\xE4") << 0 << QByteArray(4, '\0');
    }

    void utf8ToUcs2()
    {
        QFETCH(QByteArray, in);
        QFETCH(int, ret);
        QFETCH(QByteArray, out);
        TestChannel d;
        char buffer[4];
        memset(buffer, '#', sizeof buffer);
        QCOMPARE(d.utf8ToUcs2(in.constData(), buffer), ret);
        QCOMPARE(QByteArray(buffer, 4), out);
    }

    // The input is a decimal code point: 20320 is 0x4F60 and 128512 is 0x1F600. Zero, negative
    // numbers and text that is not entirely a number give an empty string.
    void decimalToUtf8String_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("CJK") << QStringLiteral("20320") << fromCodes({0x4F60});
        QTest::newRow("ASCII") << QStringLiteral("65") << QStringLiteral("A");
        QTest::newRow("outside the basic plane") << QStringLiteral("128512") << fromCodes({0x1F600});
        QTest::newRow("zero") << QStringLiteral("0") << QString();
        QTest::newRow("negative") << QStringLiteral("-65") << QString();
        QTest::newRow("no number") << QStringLiteral("A20320") << QString();
        QTest::newRow("empty") << QString() << QString();
    }

    void decimalToUtf8String()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        TestChannel d;
        const QString got = d.decimalToUtf8String(in);
        QCOMPARE(got, out);
        // Outside the basic plane a character takes two QChars but must still encode as one
        // four-byte sequence.
        if (in == QLatin1String("128512"))
            QCOMPARE(got.toUtf8().size(), 4);
    }

    // Both decoders get the same input and differ in how they treat a piece that is more than a
    // plain reference. Quotes are removed in either case. Semicolons survive when the text holds
    // no reference, but act as separators and vanish once there is one to decode.
    void decodeHtmlEntities_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("entities");
        QTest::addColumn<QString>("inText");
        const QString ni = fromCodes({0x4F60});
        const QString nihao = fromCodes({0x4F60, 0x597D});
        QTest::newRow("no reference: quotes go, semicolons stay")
            << QStringLiteral("\"a\";b;") << QStringLiteral("a;b;") << QStringLiteral("a;b;");
        QTest::newRow("two references") << QStringLiteral("&#20320;&#22909;") << nihao << nihao;
        QTest::newRow("quoted references") << QStringLiteral("\"&#20320;&#22909;\"") << nihao << nihao;
        // Text in front of the marker makes the whole piece yield nothing in the first decoder,
        // while the in-text decoder keeps the A and decodes what follows.
        QTest::newRow("text before a reference") << QStringLiteral("A&#20320;") << QString() << QStringLiteral("A") + ni;
        // The in-text decoder leaves so short a piece as it stands, losing just the semicolon; the
        // other one turns it into character 12.
        QTest::newRow("short piece kept in text") << QStringLiteral("&#12;") << fromCodes({12}) << QStringLiteral("&#12");
        QTest::newRow("plain pieces between") << QStringLiteral("x;&#20320;y") << QStringLiteral("x") + ni + QStringLiteral("y")
                                                << QStringLiteral("x") + ni + QStringLiteral("y");
        // No ";" anywhere: no reference is complete, only the quotes go.
        QTest::newRow("reference without semicolon") << QStringLiteral("&#20320") << QStringLiteral("&#20320")
                                                     << QStringLiteral("&#20320");
        QTest::newRow("text and reference without semicolon")
            << QStringLiteral("ab&#22909") << QStringLiteral("ab&#22909") << QStringLiteral("ab&#22909");
        QTest::newRow("quoted reference without semicolon")
            << QStringLiteral("\"&#20320\" x") << QStringLiteral("&#20320 x") << QStringLiteral("&#20320 x");
        QTest::newRow("marker alone") << QStringLiteral("&#") << QStringLiteral("&#") << QStringLiteral("&#");
        // One semicolon anywhere is enough: the last reference is decoded although it has none of
        // its own, unlike in the rows above.
        QTest::newRow("semicolon before the marker")
            << QStringLiteral("a;&#20320") << QStringLiteral("a") + ni << QStringLiteral("a") + ni;
        QTest::newRow("empty") << QString() << QString() << QString();
    }

    void decodeHtmlEntities()
    {
        QFETCH(QString, in);
        QFETCH(QString, entities);
        QFETCH(QString, inText);
        TestChannel d;
        QCOMPARE(d.decodeHtmlEntities(in), entities);
        QCOMPARE(d.decodeHtmlEntitiesInText(in), inText);
    }

    // The result lists capture group 1 of each match, in text order. A pattern therefore has to
    // put the wanted part in its first group.
    void regexAllMatches_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QStringList>("matches");
        const QString page = QStringLiteral("<a data-short=\"game\" data-id=\"16\" data-total=\"9\">网游</a>"
                                            "<a data-short=\"yl\" data-id=\"2\" data-total=\"3\">娱乐</a>");
        QTest::newRow("every group 1 in order") << page << QStringLiteral("data-id=\"(.+?)\"") << QStringList{"16", "2"};
        QTest::newRow("non-ASCII captures") << page << QStringLiteral("data-total=[^>]+>(.*?)<")
                                            << QStringList{QStringLiteral("网游"), QStringLiteral("娱乐")};
        QTest::newRow("no match") << page << QStringLiteral("data-x=\"(.+?)\"") << QStringList();
        // "a" matches without its optional group and "b" matches through the branch that has no
        // group. Both still add an empty string, so the list is as long as the number of matches.
        QTest::newRow("group not taking part") << QStringLiteral("ab") << QStringLiteral("a(x)?|b") << QStringList{"", ""};
        // The empty pattern matches at positions 0, 1 and 2, the last being the end of the text.
        // The search has to step forward after an empty match, or it would find the same one
        // forever.
        QTest::newRow("empty matches advance") << QStringLiteral("ab") << QStringLiteral("(x*)") << QStringList{"", "", ""};
        // A pattern that does not compile gives an empty list, which callers cannot tell apart
        // from a pattern without matches.
        QTest::newRow("invalid pattern") << page << QStringLiteral("(") << QStringList();
        QTest::newRow("dot stops at a line end") << QStringLiteral("<b>one\ntwo</b><b>three</b>") << QStringLiteral("<b>(.+?)</b>")
                                                 << QStringList{QStringLiteral("three")};
        QTest::newRow("dot stops at a carriage return") << QStringLiteral("<b>one\rtwo</b><b>three</b>")
                                                        << QStringLiteral("<b>(.+?)</b>") << QStringList{QStringLiteral("three")};
        // The greedy group stops before the carriage return, so names taken from pages with
        // Windows line ends carry no stray character.
        QTest::newRow("greedy group ends before a line end") << QStringLiteral("/>name\r\n</label>")
                                                             << QStringLiteral("/>(.+)") << QStringList{QStringLiteral("name")};
    }

    void regexAllMatches()
    {
        QFETCH(QString, text);
        QFETCH(QString, pattern);
        QFETCH(QStringList, matches);
        TestChannel d;
        QCOMPARE(d.regexAllMatches(text, pattern), matches);
    }

    void taskResultReachesOpenDialog()
    {
        TestChannel d;
        const QThread *mainThread = QThread::currentThread();
        QString got;
        const QThread *ranOn = nullptr;
        // The first function produces the value away from the main thread, and the second receives
        // it. Recording the thread in the callback proves that it may touch widgets, which Qt
        // allows on the main thread alone.
        d.runTask([]() { return QStringLiteral("page"); },
                  [&](const QString &r) {
                      got = r;
                      ranOn = QThread::currentThread();
                  });
        // QTRY_COMPARE runs the event loop while it waits; the result is handed over to the main
        // thread through that loop, so a plain comparison here would come too early.
        QTRY_COMPARE(got, QStringLiteral("page"));
        QCOMPARE(ranOn, mainThread);

        bool voidDone = false;
        // A task without a return value pairs with a callback that takes no argument.
        d.runTask([]() {}, [&]() { voidDone = true; });
        QTRY_VERIFY(voidDone);
    }

    void lateTaskResultIsDropped_data()
    {
        QTest::addColumn<bool>("destroy"); // destroyed, or only closed
        QTest::newRow("closed") << false;
        QTest::newRow("destroyed") << true;
    }

    // Forces the order that matters: the task starts, the dialog is closed or destroyed, and then
    // the task is allowed to finish. Its callback must not run in either case, since a platform's
    // callback would work on a dialog nobody is looking at or that no longer exists.
    void lateTaskResultIsDropped()
    {
        QFETCH(bool, destroy);
        auto d = std::make_unique<TestChannel>();
        d->show();
        QVERIFY(QTest::qWaitForWindowExposed(d.get()));

        // Both flags are shared pointers copied into the task, so the worker can still use them
        // whatever happens to the dialog or to this function's locals.
        auto release = std::make_shared<QAtomicInt>(0);
        auto finished = std::make_shared<QAtomicInt>(0);
        bool delivered = false;
        d->runTask(
            [release, finished]() {
                // Holds the worker here until the test lets go, which makes the result late on
                // every run instead of by chance.
                while (!release->loadAcquire())
                    QThread::msleep(1);
                finished->storeRelease(1);
                return 1;
            },
            [&delivered](int) { delivered = true; });

        QTest::mouseClick(d->form()->pushButton_close, Qt::LeftButton);
        QVERIFY(!d->isVisible());
        if (destroy)
            d.reset();
        release->storeRelease(1);
        // The flag is set just before the task returns, so at this point its result may not be
        // queued yet. That is why the thread pool is drained first and posted events are delivered
        // after that; checking right away could pass without proving anything.
        QTRY_VERIFY(finished->loadAcquire());
        // Let anything still queued for the dialog arrive.
        QThreadPool::globalInstance()->waitForDone(10000);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QVERIFY(!delivered);
    }

    // The index counts from 0: the row is index / columns and the column is index % columns. Index
    // 4 in 4 columns gives row 1, column 0; index 13 in 6 columns gives row 2, column 1.
    void categoryButtonsPlaceInRows_data()
    {
        QTest::addColumn<int>("look");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::newRow("5th column button") << int(LYCategoryButtons::ColumnLook) << 4 << 4 << 1 << 0;
        QTest::newRow("4th column button") << int(LYCategoryButtons::ColumnLook) << 4 << 3 << 0 << 3;
        QTest::newRow("7th tag") << int(LYCategoryButtons::TagLook) << 6 << 6 << 1 << 0;
        QTest::newRow("13th tag") << int(LYCategoryButtons::TagLook) << 6 << 13 << 2 << 1;
        QTest::newRow("first") << int(LYCategoryButtons::TagLook) << 6 << 0 << 0 << 0;
    }

    void categoryButtonsPlaceInRows()
    {
        QFETCH(int, look);
        QFETCH(int, columns);
        QFETCH(int, index);
        QFETCH(int, row);
        QFETCH(int, column);
        TestChannel d;
        QGridLayout *grid = LYCategoryButtons::makeGrid(d.form()->scrollAreaWidgetContents_4, 16, 5, Qt::AlignTop);
        QCOMPARE(d.form()->scrollAreaWidgetContents_4->layout(), grid);
        QCOMPARE(grid->horizontalSpacing(), 16);
        QCOMPARE(grid->verticalSpacing(), 5);
        // The helper keeps working on the dialog's list, so the new button is expected there right
        // after addButton().
        LYCategoryButtons level(d.first(), LYCategoryButtons::Look(look));
        QPushButton *b = level.addButton(grid, index, columns, QStringLiteral("name"));
        QCOMPARE(d.first(), QList<QPushButton *>{b});
        // Starting at -1 keeps a failed lookup from passing as row 0, column 0.
        int r = -1, c = -1, rs = 0, cs = 0;
        grid->getItemPosition(grid->indexOf(b), &r, &c, &rs, &cs);
        QCOMPARE(r, row);
        QCOMPARE(c, column);
        // The button gets its parent through the grid, which makeGrid() installed on this widget.
        QCOMPARE(b->parentWidget(), d.form()->scrollAreaWidgetContents_4);
        const QSize size = look == LYCategoryButtons::TagLook ? QSize(60, 30) : QSize(112, 30);
        QCOMPARE(b->minimumSize(), size);
        QCOMPARE(b->maximumSize(), size);
    }

    // A tag shows up to four characters. A longer name is cut to its first three plus three dots,
    // and the tooltip holds the full name; the wider column buttons show it whole and set no
    // tooltip.
    void categoryButtonText_data()
    {
        QTest::addColumn<int>("look");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("toolTip");
        QTest::newRow("tag of 4 shows whole") << int(LYCategoryButtons::TagLook) << QStringLiteral("英雄联盟")
                                              << QStringLiteral("英雄联盟") << QStringLiteral("英雄联盟");
        QTest::newRow("tag of 5 is cut") << int(LYCategoryButtons::TagLook) << QStringLiteral("绝地求生吧")
                                         << QStringLiteral("绝地求...") << QStringLiteral("绝地求生吧");
        QTest::newRow("column shows whole") << int(LYCategoryButtons::ColumnLook) << QStringLiteral("手机游戏大全")
                                            << QStringLiteral("手机游戏大全") << QString();
    }

    void categoryButtonText()
    {
        QFETCH(int, look);
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(QString, toolTip);
        QList<QPushButton *> list;
        LYCategoryButtons level(list, LYCategoryButtons::Look(look));
        // This grid sits on no widget, so it gives the buttons no parent that would delete them.
        // The test therefore ends with clear() and then sends the deferred deletions itself, as no
        // event loop is running.
        QGridLayout grid;
        QPushButton *b = level.addButton(&grid, 0, 6, name);
        QCOMPARE(b->text(), text);
        QCOMPARE(b->toolTip(), toolTip);
        level.clear(&grid);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void clickChoosesOneButtonOfTheLevel()
    {
        TestChannel d;
        auto *f = d.form();
        // Two levels share the dialog but use separate lists. A choice restyles the buttons of its
        // own list, which is what lets a column stay chosen while the tags change.
        LYCategoryButtons columns(d.first(), LYCategoryButtons::ColumnLook);
        LYCategoryButtons tags(d.second(), LYCategoryButtons::TagLook);
        QGridLayout *tagGrid = LYCategoryButtons::makeGrid(f->scrollAreaWidgetContents_4, 16, 5, Qt::AlignTop);
        for (int i = 0; i < 3; ++i)
            columns.addButton(f->gridLayout_Button, i, 4, QStringLiteral("c%1").arg(i));
        for (int i = 0; i < 3; ++i)
            tags.addButton(tagGrid, i, 6, QStringLiteral("t%1").arg(i));
        columns.choose(d.first().at(0));
        // The dialog opens on the loading page. The page with the buttons has to be current so
        // that they are laid out and drawn for the clicks and pixel checks.
        f->stackedWidget->setCurrentIndex(0);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));

        QTest::mouseClick(d.second().at(1), Qt::LeftButton);
        // Comparing with the helper's own sheets shows which state a button is in without
        // repeating the style text here; the pixel checks further down cover what the sheets look
        // like.
        const QString tagPlain = LYCategoryButtons::styleSheet(LYCategoryButtons::TagLook, false);
        const QString tagChosen = LYCategoryButtons::styleSheet(LYCategoryButtons::TagLook, true);
        QCOMPARE(d.second().at(0)->styleSheet(), tagPlain);
        QCOMPARE(d.second().at(1)->styleSheet(), tagChosen);
        QCOMPARE(d.second().at(2)->styleSheet(), tagPlain);
        // The other level keeps its choice.
        QCOMPARE(d.first().at(0)->styleSheet(), LYCategoryButtons::styleSheet(LYCategoryButtons::ColumnLook, true));

        QTest::mouseClick(d.second().at(2), Qt::LeftButton);
        QCOMPARE(d.second().at(1)->styleSheet(), tagPlain);
        QCOMPARE(d.second().at(2)->styleSheet(), tagChosen);

        // The sheets take effect: chosen red, plain grey, and the grey border
        // line wins over the black one of the chosen look.
        QCOMPARE(pixel(d.second().at(2), QPoint(4, 4)), QColor(249, 93, 93));
        // x = 0 at half the 30-pixel height hits the left border line, whereas 4,4 lies inside the
        // border and near the corner, away from the centred text.
        QCOMPARE(pixel(d.second().at(2), QPoint(0, 15)), QColor(221, 221, 221));
        QCOMPARE(pixel(d.second().at(0), QPoint(4, 4)), QColor(242, 242, 242));
        QCOMPARE(pixel(d.first().at(0), QPoint(0, 15)), QColor(249, 93, 93)); // no border
        QCOMPARE(pixel(d.first().at(1), QPoint(2, 2)), QColor(242, 242, 242));
    }

    void clearEmptiesTheLevel()
    {
        TestChannel d;
        QGridLayout *grid = LYCategoryButtons::makeGrid(d.form()->scrollAreaWidgetContents_5, 16, 5, Qt::AlignTop);
        LYCategoryButtons level(d.second(), LYCategoryButtons::TagLook);
        // A QPointer turns null when its object is destroyed, so it can tell a deleted button from
        // one merely taken out of the list.
        QList<QPointer<QPushButton>> made;
        for (int i = 0; i < 8; ++i)
            made << level.addButton(grid, i, 6, QString::number(i));
        // A button may clear its own level from its click.
        QObject::connect(made.at(3), &QPushButton::clicked, [&]() { level.clear(grid); });
        // click() runs the handler at once, so clear() is called while this button is still
        // emitting its signal. The list and the grid must be empty straight away, but the buttons
        // themselves may go only later, or the code still running in the button would use a
        // destroyed object.
        made.at(3)->click();
        QVERIFY(d.second().isEmpty());
        QCOMPARE(grid->count(), 0);
        // Deferred deletions wait for an event loop, which does not run here, so they are sent by
        // hand before the pointers are checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (const auto &b : made)
            QVERIFY(b.isNull());

        // The same helper and grid must be usable again after clearing, as when another category
        // is loaded into the level.
        level.addButton(grid, 0, 6, QStringLiteral("again"));
        QCOMPARE(d.second().size(), 1);
        QCOMPARE(grid->count(), 1);
    }
};

// The class with Q_OBJECT is defined in this source file rather than in a header, so its moc code
// has to be included here, after the complete class.
LY_TEST_MAIN(TestLYBasicLiveChannel)
#include "tst_LYBasicLiveChannel.moc"

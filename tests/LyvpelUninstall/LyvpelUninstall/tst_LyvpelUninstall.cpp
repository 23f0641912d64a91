/*
 * Drives the uninstaller's window over a temporary installation and checks its form, its result
 * dialogs and whole uninstall runs. WindowFixture builds the installation first and opens the
 * window later, so a test can alter the registry or the services file in between. Widgets are
 * found by object name and buttons are clicked as a user would. The outcome of a run arrives
 * through the event loop, which is why tests wait for it with the QTRY macros. The files on disk
 * and the uninstall entry are then compared with what the fixture expects.
 */
#include "InstallFailure.h"
#include "InstallSuccess.h"
#include "LYTestMain.h"
#include "LyvpelUninstall.h"
#include "ShadowPainter.h"
#include "UninstallFixture.h"
#include "platform/LYInstanceLock.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QUrl>
#include <memory>

using LYTest::UninstallFixture;

namespace {

// Records what the window asks the desktop to open.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    // setUrlHandler finds this slot by the text "open", so a new name or another parameter type
    // must be matched there.
    void open(const QUrl &url) { urls << url; }
};

// Searches the children of w at any depth, so w must not be null. A miss gives null, and the
// warning then tells which object name was not found.
template <typename T>
T *child(QWidget *w, const char *name)
{
    T *c = w->findChild<T *>(QString::fromLatin1(name));
    if (!c)
        qWarning("no %s", name);
    return c;
}

// One window over one temporary installation.
class WindowFixture
{
public:
    WindowFixture()
        : installation(tmp.path())
    {
        installation.build();
    }
    void open()
    {
        // The installation's uninstaller stands in for the running program.
        window.reset(new LyvpelUninstall(nullptr, installation.uninstaller()));
        window->show();
    }
    QPushButton *button(const char *name) { return child<QPushButton>(window.get(), name); }
    int page() { return child<QStackedWidget>(window.get(), "stackedWidget_2")->currentIndex(); }
    InstallFailure *failure() { return window->findChild<InstallFailure *>(); }
    QString failureText() { return child<QLabel>(failure(), "label_msg")->text(); }
    // A finished run is told from the picture on the uninstall button, which changes to the close
    // picture, so renaming that image in the style sheet breaks this test.
    bool finished() { return button("uninstallButton")->styleSheet().contains(QLatin1String("btn_close_normal.png")); }

    // Member order matters: tmp exists before installation takes its path. Destruction runs the
    // other way, so the window goes first, then the environment is restored, and the folder is
    // deleted last.
    QTemporaryDir tmp;
    UninstallFixture installation;
    std::unique_ptr<LyvpelUninstall> window;
};

// Upper limit in milliseconds for a run; the QTRY macros return as soon as their condition holds.
const int kRunMs = 30000;

} // namespace

// Tests that need a window build their own WindowFixture, so one test's uninstall leaves the next
// test a fresh installation.
class tst_LyvpelUninstall : public QObject
{
    Q_OBJECT

private slots:
    void form_data();
    void form();
    void resultDialogs();
    void versionLabel_data();
    void versionLabel();
    void contactRows_data();
    void contactRows();
    void progressStopsAtItsTarget_data();
    void progressStopsAtItsTarget();
    void successfulRun();
    void runningMainProgramStopsTheUninstall();
    void failedRunCanBeRetried();
    void closingDuringARunWaitsForItsOutcome_data();
    void closingDuringARunWaitsForItsOutcome();
    void resultDialogButtons_data();
    void resultDialogButtons();
    void shadowFadesOutwards();
};

void tst_LyvpelUninstall::form_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("text"); // null: the widget shows no text of its own
    // "" gives an empty string that is not null, so this row demands an empty text; QString() in
    // other rows skips the text check.
    QTest::newRow("close button") << "closeButton" << "QPushButton" << "";
    QTest::newRow("logo") << "label_5" << "QLabel" << "";
    QTest::newRow("slogan") << "label_7" << "QLabel" << "";
    QTest::newRow("pages") << "stackedWidget_2" << "QStackedWidget" << QString();
    QTest::newRow("start page") << "stackedWidget_2Page1" << "QWidget" << QString();
    QTest::newRow("uninstall button") << "uninstallButton" << "QPushButton" << "";
    QTest::newRow("progress page") << "page" << "QWidget" << QString();
    QTest::newRow("progress row") << "layoutWidget" << "QWidget" << QString();
    QTest::newRow("percent") << "label" << "QLabel" << "0%";
    QTest::newRow("bar") << "progressBar" << "QProgressBar" << QString();
    for (const char *name : {"label_2", "label_3", "label_4"})
        QTest::newRow(name) << name << "QLabel" << QString();
    for (const char *name : {"pushButton_url", "pushButton"})
        QTest::newRow(name) << name << "QPushButton" << QString();
}

void tst_LyvpelUninstall::form()
{
    QFETCH(QString, name);
    QFETCH(QString, className);
    QFETCH(QString, text);
    WindowFixture f;
    f.open();
    QCOMPARE(f.window->windowTitle(), QStringLiteral("Deveruv卸载程序"));
    QCOMPARE(f.window->size(), QSize(760, 500));
    QVERIFY(f.window->windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(f.page(), 0);
    QVERIFY(qApp->styleSheet().contains(QLatin1String("btn_b_6.png")));

    QWidget *w = f.window->findChild<QWidget *>(name);
    QVERIFY2(w, qPrintable(name));
    QCOMPARE(QString::fromLatin1(w->metaObject()->className()), className);
    if (!text.isNull()) {
        const QVariant shown = w->property("text");
        QCOMPARE(shown.toString(), text);
    }
    auto *bar = child<QProgressBar>(f.window.get(), "progressBar");
    QCOMPARE(bar->maximum(), 100);
    QVERIFY(!bar->isTextVisible());
}

void tst_LyvpelUninstall::resultDialogs()
{
    WindowFixture f;
    f.open();
    InstallFailure *failure = f.failure();
    auto *success = f.window->findChild<InstallSuccess *>();
    QVERIFY(failure && success);
    QVERIFY(!failure->isVisible());
    QVERIFY(!success->isVisible());
    QCOMPARE(failure->windowTitle(), QStringLiteral("卸载失败"));
    QCOMPARE(success->windowTitle(), QStringLiteral("卸载成功"));
    QCOMPARE(child<QLabel>(failure, "middleText")->text(), QStringLiteral("卸载失败，谢谢使用！"));
    QCOMPARE(child<QLabel>(success, "middleText")->text(), QStringLiteral("卸载成功，谢谢使用！"));
    QCOMPARE(child<QPushButton>(failure, "pushButton_retry")->text(), QStringLiteral("重 试"));
    QCOMPARE(child<QPushButton>(failure, "pushButton_close_2")->text(), QStringLiteral("关 闭"));
    QCOMPARE(child<QPushButton>(success, "pushButton_close")->text(), QStringLiteral("关 闭"));
    for (QDialog *d : {static_cast<QDialog *>(failure), static_cast<QDialog *>(success)}) {
        QCOMPARE(d->size(), QSize(500, 300));
        QCOMPARE(d->windowModality(), Qt::WindowModal);
        QVERIFY(d->windowFlags() & Qt::FramelessWindowHint);
        // windowType() masks out the hint flags. A plain QDialog would give Qt::Dialog here, so
        // the dialogs must have had their type set to Window.
        QCOMPARE(d->windowType(), Qt::Window);
        QVERIFY(child<QPushButton>(d, "pushButton_closeWin"));
    }

    failure->showMessage(QStringLiteral("one"));
    QVERIFY(failure->isVisible());
    QCOMPARE(f.failureText(), QStringLiteral("one"));
}

void tst_LyvpelUninstall::versionLabel_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("shown");
    QTest::newRow("edition and version") << "正式版" << "Deveruv 正式版3.2.1";
    QTest::newRow("no edition") << QString() << "Deveruv 3.2.1";
}

void tst_LyvpelUninstall::versionLabel()
{
    QFETCH(QString, type);
    QFETCH(QString, shown);
    WindowFixture f;
    // The fixture already writes 正式版, so the first row needs no change. A null type stands for a
    // key that is missing altogether.
    if (type.isNull()) {
        QSettings s(f.installation.registryFile(), QSettings::IniFormat);
        s.remove(QStringLiteral("Uninstall.Deveruv/DisplayVersionType"));
    }
    f.open();
    QCOMPARE(child<QLabel>(f.window.get(), "label_version")->text(), shown);
}

void tst_LyvpelUninstall::contactRows_data()
{
    QTest::addColumn<QString>("site");
    QTest::addColumn<QString>("mail");
    QTest::addColumn<bool>("siteShown");
    QTest::addColumn<bool>("mailShown");
    QTest::newRow("both") << "https://maker.example/home" << "help@maker.example" << true << true;
    QTest::newRow("none") << QString() << QString() << false << false;
    // A file address must not be offered as a link: the button and its label stay hidden, as if no
    // address were set.
    QTest::newRow("not a web address") << "file:///etc/passwd" << QString() << false << false;
}

void tst_LyvpelUninstall::contactRows()
{
    QFETCH(QString, site);
    QFETCH(QString, mail);
    QFETCH(bool, siteShown);
    QFETCH(bool, mailShown);
    WindowFixture f;
    {
        // The inner scope ends the life of s, which writes the file out before the window opens.
        QSettings s(f.installation.path(QStringLiteral("appdata/Deveruv/services.ini")), QSettings::IniFormat);
        s.setValue(QStringLiteral("Addresses/support.web"), site);
        s.setValue(QStringLiteral("Addresses/support.email"), mail);
    }
    f.open();
    QCOMPARE(f.button("pushButton_url")->isVisible(), siteShown);
    QCOMPARE(child<QLabel>(f.window.get(), "label_2")->isVisible(), siteShown);
    QCOMPARE(f.button("pushButton")->isVisible(), mailShown);
    QCOMPARE(child<QLabel>(f.window.get(), "label_4")->isVisible(), mailShown);

    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &catcher, "open");
    if (siteShown)
        f.button("pushButton_url")->click();
    if (mailShown)
        f.button("pushButton")->click();
    // Handlers apply to the whole process, so they are taken off before the comparison: a failing
    // QCOMPARE returns at once and would leave them set.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
    QList<QUrl> expected;
    if (siteShown)
        expected << QUrl(site);
    if (mailShown)
        expected << QUrl(QStringLiteral("mailto:") + mail);
    QCOMPARE(catcher.urls, expected);
}

void tst_LyvpelUninstall::progressStopsAtItsTarget_data()
{
    QTest::addColumn<int>("target");
    QTest::addColumn<int>("stop");
    // The bar moves 3 a tick and never passes the target.
    QTest::newRow("80") << 80 << 78;
    // 30 ticks of 3 land exactly on 90. For 80 the bar stops after 26 ticks at 78, since 81 would
    // pass it; for 100 it stops after 33 ticks at 99, since 102 would.
    QTest::newRow("90") << 90 << 90;
    QTest::newRow("100") << 100 << 99;
}

void tst_LyvpelUninstall::progressStopsAtItsTarget()
{
    QFETCH(int, target);
    QFETCH(int, stop);
    WindowFixture f;
    f.open();
    auto *bar = child<QProgressBar>(f.window.get(), "progressBar");
    auto *label = child<QLabel>(f.window.get(), "label");
    QCOMPARE(bar->value(), 0);
    // Calling the slot by name works whatever its access is, and gives false if no such slot takes
    // an int, so a changed signature fails here rather than as a timeout.
    QVERIFY(QMetaObject::invokeMethod(f.window.get(), "flushProcessSlots", Q_ARG(int, target)));
    QTRY_COMPARE_WITH_TIMEOUT(bar->value(), stop, 10000);
    QCOMPARE(label->text(), QString::number(stop) + QLatin1Char('%'));
}

void tst_LyvpelUninstall::successfulRun()
{
    WindowFixture f;
    f.open();
    f.button("uninstallButton")->click();
    // The page changes within the click itself, before the event loop runs again, so no waiting is
    // needed here.
    QCOMPARE(f.page(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(f.finished(), kRunMs);
    QCOMPARE(f.page(), 0);
    QVERIFY(!f.failure()->isVisible());
    QCOMPARE(f.installation.uninstallFaults(), QStringList());

    // The button now closes the window.
    f.button("uninstallButton")->click();
    QVERIFY(!f.window->isVisible());
}

void tst_LyvpelUninstall::runningMainProgramStopsTheUninstall()
{
    WindowFixture f;
    f.open();
    const auto before = f.installation.snapshot();
    {
        // While this lock is held the window takes the main program to be running, since the lock
        // uses the key from runningKey(). It lives for the inner block, so it is gone before the
        // second attempt.
        Rara::LYInstanceLock mainProgram(LyvpelUninstall::runningKey());
        QVERIFY(mainProgram.tryLock());
        f.button("uninstallButton")->click();
        // The refusal comes within the click, so it is checked without waiting.
        QVERIFY(f.failure()->isVisible());
        QCOMPARE(f.failureText(), QStringLiteral("Deveruv软件正在运行，请关闭后重试!"));
        QCOMPARE(f.page(), 0);
        QCOMPARE(f.installation.changedSince(before), QStringList());
        QVERIFY(!f.installation.uninstallEntry().isEmpty());
    }
    // Retry only closes the dialog; once the main program is gone, the same
    // window uninstalls.
    child<QPushButton>(f.failure(), "pushButton_retry")->click();
    QVERIFY(!f.failure()->isVisible());
    QVERIFY(f.window->isVisible());
    f.button("uninstallButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(f.finished(), kRunMs);
    QVERIFY(!QFileInfo::exists(f.installation.uninstaller()));
}

void tst_LyvpelUninstall::failedRunCanBeRetried()
{
    WindowFixture f;
    // The entry now points into the root folder, which is not accepted as an installation, so the
    // run fails with the disk left as it was.
    f.installation.setUninstallString(QStringLiteral("/DeveruvUninstall"));
    f.open();
    const auto before = f.installation.snapshot();
    // The second round shows that retry brings the window back to a state from which the same
    // attempt can start over.
    for (int attempt = 0; attempt < 2; ++attempt) {
        f.button("uninstallButton")->click();
        QTRY_VERIFY_WITH_TIMEOUT(f.failure()->isVisible(), kRunMs);
        QCOMPARE(f.failureText(), QStringLiteral("请确定是否有权限删除相关文件!"));
        QCOMPARE(f.page(), 0);
        QVERIFY(!f.finished());
        child<QPushButton>(f.failure(), "pushButton_retry")->click();
        QVERIFY(!f.failure()->isVisible());
    }
    QCOMPARE(f.installation.changedSince(before), QStringList());
}

void tst_LyvpelUninstall::closingDuringARunWaitsForItsOutcome_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("close button") << "button";
    QTest::newRow("escape") << "escape";
    QTest::newRow("window close") << "close";
}

void tst_LyvpelUninstall::closingDuringARunWaitsForItsOutcome()
{
    QFETCH(QString, how);
    WindowFixture f;
    f.open();
    f.button("uninstallButton")->click();
    // The outcome comes through the event loop, so the run is still going.
    if (how == QLatin1String("button"))
        f.button("closeButton")->click();
    else if (how == QLatin1String("escape"))
        QTest::keyClick(f.window.get(), Qt::Key_Escape);
    else
        f.window->close();
    // A close request during the run is held back: the window stays until the outcome is in and
    // then goes by itself, with no second request from the test.
    QVERIFY(f.window->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!f.window->isVisible(), kRunMs);
    QVERIFY(f.finished());
    QVERIFY(f.installation.uninstallEntry().isEmpty());
}

void tst_LyvpelUninstall::resultDialogButtons_data()
{
    QTest::addColumn<bool>("failureDialog");
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("windowStays");
    // Retry is the one button that goes back to the window; the others close the window along with
    // their dialog.
    QTest::newRow("retry") << true << "pushButton_retry" << true;
    QTest::newRow("failure close") << true << "pushButton_close_2" << false;
    QTest::newRow("failure corner") << true << "pushButton_closeWin" << false;
    QTest::newRow("success close") << false << "pushButton_close" << false;
    QTest::newRow("success corner") << false << "pushButton_closeWin" << false;
}

void tst_LyvpelUninstall::resultDialogButtons()
{
    QFETCH(bool, failureDialog);
    QFETCH(QString, button);
    QFETCH(bool, windowStays);
    WindowFixture f;
    f.open();
    QDialog *dialog = failureDialog ? static_cast<QDialog *>(f.failure())
                                    : static_cast<QDialog *>(f.window->findChild<InstallSuccess *>());
    dialog->show();
    // The search starts at the dialog because pushButton_closeWin exists in both dialogs; from the
    // window it could find the wrong one.
    dialog->findChild<QPushButton *>(button)->click();
    QVERIFY(!dialog->isVisible());
    QCOMPARE(f.window->isVisible(), windowStays);
}

void tst_LyvpelUninstall::shadowFadesOutwards()
{
    QList<int> alphas;
    // Counting down puts outlineAlpha(10), which is 150, first and outlineAlpha(1), which is 0,
    // last, so the values must fall along the list.
    for (int n = 10; n >= 1; --n)
        alphas << ShadowPainter::outlineAlpha(n);
    // The extra parentheses keep the macro from splitting the list at its commas.
    QCOMPARE(alphas, (QList<int>{150, 100, 79, 63, 50, 38, 27, 17, 8, 0}));
}

LY_TEST_MAIN(tst_LyvpelUninstall)
#include "tst_LyvpelUninstall.moc"

// Drives a real lottery program from inside its own process, as a user
// would: loaded by Qt as a generic plug-in (QT_QPA_GENERIC_PLUGINS=
// lyprogramdriver), it reads one command per line on stdin and answers each
// with one line "@@ <answer>" on stdout. The program itself knows nothing of it.
//   click <objectName>           a mouse press and release at the widget's centre
//   property <objectName> <name> the property's value as text
//   pixel <objectName> [fx fy]   "r g b" of the widget as drawn now, at its
//                                centre or at fractions fx, fy of its size
//   modal                        "<title>\t<text>" of the open message box,
//                                which is then accepted; "none" without one
//   keys <objectName> <text>     makes the widget's window active, then types
//                                the text and Return into the window's handle,
//                                as a scanner does
// A widget that is not there answers "missing".
// With LY_DRIVER_HOST_WINDOW set, the program's window sources are the test
// kit's fake host window (handle LYFakeHostWindow::kHost). LY_DRIVER_TIMINGS
// ("name=ms,name=ms") becomes the application's property "lotteryTimings",
// which shortens the lottery programs' pauses.
#include "LYFakeHostWindow.h"

#include <QApplication>
#include <QGenericPlugin>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QSocketNotifier>
#include <QVariant>
#include <QWindow>

#include <csignal>
#include <cstdio>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

QWidget *widgetNamed(const QString &name)
{
    for (QWidget *w : QApplication::allWidgets())
        if (w->objectName() == name && w->isVisible())
            return w;
    return nullptr;
}

void answer(const QString &line)
{
    std::fprintf(stdout, "@@ %s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

void postMouse(QWidget *w, QEvent::Type type)
{
    const QPoint at = w->rect().center();
    QCoreApplication::postEvent(w, new QMouseEvent(type, at, w->mapToGlobal(at), Qt::LeftButton,
                                                   type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                                   Qt::NoModifier));
}

} // namespace

class LYProgramDriver : public QObject
{
    Q_OBJECT
public:
    LYProgramDriver() : m_stdin(STDIN_FILENO, QSocketNotifier::Read)
    {
        connect(&m_stdin, &QSocketNotifier::activated, this, &LYProgramDriver::readInput);
        // A test that dies (a time-out, a crash) takes its program with it.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() == 1)
            ::_exit(1);
        if (qEnvironmentVariableIsSet("LY_DRIVER_HOST_WINDOW")) {
            static LYTest::LYFakeHostWindow hostWindow;
            Rara::LYWindowProperties::installProcessSource(&hostWindow);
            Rara::LYWindowPicture::installProcessSource(&hostWindow);
        }
        QVariantMap timings;
        for (const QString &pair : qEnvironmentVariable("LY_DRIVER_TIMINGS").split(QLatin1Char(','), Qt::SkipEmptyParts))
            timings.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1).toInt());
        if (!timings.isEmpty())
            qApp->setProperty("lotteryTimings", timings);
    }

private:
    void readInput()
    {
        char buffer[4096];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            m_stdin.setEnabled(false);
            return;
        }
        m_pending.append(buffer, int(n));
        int end;
        while ((end = m_pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(m_pending.left(end)).trimmed();
            m_pending.remove(0, end + 1);
            run(line.split(QLatin1Char(' '), Qt::SkipEmptyParts));
        }
    }

    // Events are posted, never sent: a command that opens a modal box must
    // not hold back the answer.
    void run(const QStringList &words)
    {
        const QString command = words.value(0);
        if (command == QLatin1String("modal")) {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *box = qobject_cast<QMessageBox *>(w);
                if (box && box->isVisible()) {
                    answer(box->windowTitle() + QLatin1Char('\t') + box->text());
                    QMetaObject::invokeMethod(box, "accept", Qt::QueuedConnection);
                    return;
                }
            }
            answer(QStringLiteral("none"));
            return;
        }
        QWidget *w = widgetNamed(words.value(1));
        if (!w) {
            answer(QStringLiteral("missing"));
        } else if (command == QLatin1String("click")) {
            postMouse(w, QEvent::MouseButtonPress);
            postMouse(w, QEvent::MouseButtonRelease);
            answer(QStringLiteral("ok"));
        } else if (command == QLatin1String("property")) {
            answer(w->property(words.value(2).toLatin1().constData()).toString());
        } else if (command == QLatin1String("keys")) {
            type(w->window(), words.value(2));
            answer(QStringLiteral("ok"));
        } else if (command == QLatin1String("pixel")) {
            const QImage image = w->grab().toImage();
            const QPoint at = words.size() >= 4
                ? QPoint(int(words[2].toDouble() * image.width()), int(words[3].toDouble() * image.height()))
                : image.rect().center();
            const QColor c = image.pixelColor(at);
            answer(QStringLiteral("%1 %2 %3").arg(c.red()).arg(c.green()).arg(c.blue()));
        } else {
            answer(QStringLiteral("unknown"));
        }
    }

    // The whole burst at once, as a scanner types it: the keys are sent
    // straight to the window, with no event processing between two of them,
    // so a program slowed down (by sanitizers or a busy machine) sees no
    // pause inside a burst. QTest's window keys would run the event loop
    // after every key. The answer goes out before the keys, so a box the
    // program opens on Return cannot hold it back.
    static void type(QWidget *window, const QString &text)
    {
        window->activateWindow();
        QApplication::setActiveWindow(window);
        QPointer<QWidget> target(window);
        QMetaObject::invokeMethod(
            window,
            [target, text] {
                const auto send = [&target](int key, const QString &keyText) {
                    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
                        if (!target || !target->windowHandle())
                            return false;
                        QKeyEvent event(type, key, Qt::NoModifier, keyText);
                        QCoreApplication::sendEvent(target->windowHandle(), &event);
                    }
                    return true;
                };
                for (const QChar ch : text)
                    if (!send(ch.toUpper().unicode(), QString(ch)))
                        return;
                send(Qt::Key_Return, QStringLiteral("\r"));
            },
            Qt::QueuedConnection);
    }

    QSocketNotifier m_stdin;
    QByteArray m_pending;
};

class LYProgramDriverPlugin : public QGenericPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "LYProgramDriver.json")
public:
    QObject *create(const QString &, const QString &) override { return new LYProgramDriver; }
};

#include "LYProgramDriver.moc"

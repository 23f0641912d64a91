// Drives the real console from inside its own process, as a user would:
// loaded by Qt as a generic plug-in (QT_QPA_GENERIC_PLUGINS=lyanchordriver),
// it reads one command per line on stdin and answers each with one line
// "@@ <answer>" on stdout. The program itself knows nothing of it.
//   click <objectName>           a mouse press and release at the widget's centre
//   property <objectName> <name> the property's value as text
//   pixel <objectName>           "r g b" of the widget's centre as drawn now
//   modal                        "<title>\t<text>" of the open message box,
//                                which is then accepted; "none" without one
// A widget that is not there answers "missing".
#include <QApplication>
#include <QGenericPlugin>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QSocketNotifier>
#include <QVariant>

#include <cstdio>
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

class AnchorDriver : public QObject
{
    Q_OBJECT
public:
    AnchorDriver() : m_stdin(STDIN_FILENO, QSocketNotifier::Read)
    {
        connect(&m_stdin, &QSocketNotifier::activated, this, &AnchorDriver::readInput);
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
        } else if (command == QLatin1String("pixel")) {
            const QImage image = w->grab().toImage();
            const QColor c = image.pixelColor(image.rect().center());
            answer(QStringLiteral("%1 %2 %3").arg(c.red()).arg(c.green()).arg(c.blue()));
        } else {
            answer(QStringLiteral("unknown"));
        }
    }

    QSocketNotifier m_stdin;
    QByteArray m_pending;
};

class AnchorDriverPlugin : public QGenericPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "AnchorDriver.json")
public:
    QObject *create(const QString &, const QString &) override { return new AnchorDriver; }
};

#include "AnchorDriver.moc"

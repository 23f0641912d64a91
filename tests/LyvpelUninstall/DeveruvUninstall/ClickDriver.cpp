// Drives the real uninstaller from inside its own process, as a user would:
// loaded by Qt as a generic plug-in (QT_QPA_GENERIC_PLUGINS=lyclickdriver),
// it waits for the window, clicks the uninstall button, prints the outcome
// on stdout ("success" or "failure: <message>") and closes the program the
// way the outcome offers. The program itself knows nothing of it.
#include <QApplication>
#include <QGenericPlugin>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <cstdio>

namespace {

QWidget *visibleTopLevel(const char *name)
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String(name) && w->isVisible())
            return w;
    return nullptr;
}

void report(const QString &line)
{
    std::fprintf(stdout, "%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

} // namespace

class ClickDriver : public QObject
{
    Q_OBJECT
public:
    ClickDriver()
    {
        connect(&m_timer, &QTimer::timeout, this, &ClickDriver::step);
        m_timer.start(20);
    }

private:
    void step()
    {
        QWidget *window = visibleTopLevel("LyvpelUninstall");
        if (!window)
            return;
        auto *uninstall = window->findChild<QPushButton *>(QStringLiteral("uninstallButton"));
        if (!m_clicked) {
            m_clicked = true;
            report(QStringLiteral("version: ") + window->findChild<QLabel *>(QStringLiteral("label_version"))->text());
            uninstall->click();
            return;
        }
        if (QWidget *failure = visibleTopLevel("InstallFailure")) {
            m_timer.stop();
            report(QStringLiteral("failure: ") + failure->findChild<QLabel *>(QStringLiteral("label_msg"))->text());
            failure->findChild<QPushButton *>(QStringLiteral("pushButton_close_2"))->click();
        } else if (uninstall->styleSheet().contains(QLatin1String("btn_close_normal"))) {
            m_timer.stop();
            report(QStringLiteral("success"));
            uninstall->click();
        }
    }

    QTimer m_timer;
    bool m_clicked = false;
};

class ClickDriverPlugin : public QGenericPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "ClickDriver.json")
public:
    QObject *create(const QString &, const QString &) override { return new ClickDriver; }
};

#include "ClickDriver.moc"

#pragma once

#include "LYWaitFor.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

namespace LYTest {

// A lottery program as the main program starts it (the Base64 launch record
// as its one argument), with the test kit's driver plug-in inside it
// answering the test's questions on its standard streams (see
// tests/support/driver).
class LYDrivenProgram
{
public:
    // driverPath: the folder holding generic/ with the driver plug-in.
    LYDrivenProgram(const QString &executable, const QString &driverPath)
        : m_executable(executable), m_driverPath(driverPath)
    {
    }

    ~LYDrivenProgram()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(30000);
        }
    }

    // withHostWindow: the program sees the test kit's fake host window;
    // timings: "name=ms,…" for the program's pauses.
    bool start(const QString &record, bool withHostWindow = false, const QString &timings = QString())
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_PLUGIN_PATH"), m_driverPath);
        env.insert(QStringLiteral("QT_QPA_GENERIC_PLUGINS"), QStringLiteral("lyprogramdriver"));
        if (withHostWindow)
            env.insert(QStringLiteral("LY_DRIVER_HOST_WINDOW"), QStringLiteral("1"));
        if (!timings.isEmpty())
            env.insert(QStringLiteral("LY_DRIVER_TIMINGS"), timings);
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(m_executable, {QString::fromLatin1(record.toUtf8().toBase64())});
        return process.waitForStarted(30000);
    }

    // One command, its answer; empty when none came.
    QString ask(const QString &command)
    {
        process.write(command.toUtf8() + '\n');
        QString reply;
        waitFor([&] {
            m_out.append(process.readAllStandardOutput());
            int end;
            while ((end = m_out.indexOf('\n')) >= 0) {
                const QByteArray line = m_out.left(end);
                m_out.remove(0, end + 1);
                if (line.startsWith("@@ ")) {
                    reply = QString::fromUtf8(line.mid(3));
                    return true;
                }
            }
            return process.state() == QProcess::NotRunning;
        });
        return reply;
    }

    // The open message box's title and text, once one is open; it is accepted.
    QString waitForBox(int timeoutMs = 60000)
    {
        QString box;
        waitFor(
            [&] {
                box = ask(QStringLiteral("modal"));
                return box != QLatin1String("none") || process.state() == QProcess::NotRunning;
            },
            timeoutMs);
        return box;
    }

    // The program has ended, or ends within ms. QProcess may already have
    // seen the end while a wait above turned the event loop, and then
    // waitForFinished reports false.
    bool waitForExit(int ms)
    {
        return process.state() == QProcess::NotRunning || process.waitForFinished(ms);
    }

    QProcess process;

private:
    QString m_executable;
    QString m_driverPath;
    QByteArray m_out;
};

} // namespace LYTest

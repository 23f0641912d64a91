#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>

namespace LYTest {

// Collects every message sent to the debug output, from any thread, while
// the object lives: the constructor installs a message handler, the
// destructor puts the previous one back. Only one capture may be active at a
// time.
class LYLogCapture
{
public:
    // What still reaches the previously installed handler.
    enum Forwarding {
        ForwardAll,         // every message
        ForwardAllButDebug, // all but QtDebugMsg: keeps the test's output quiet
        ForwardNothing      // none
    };

    explicit LYLogCapture(Forwarding forwarding = ForwardAll);
    ~LYLogCapture();
    LYLogCapture(const LYLogCapture &) = delete;
    LYLogCapture &operator=(const LYLogCapture &) = delete;

    // The messages so far, one per entry, oldest first.
    QStringList lines() const;
    // lines() joined by '\n'.
    QString text() const;
    // lines(), then forgets them.
    QStringList takeLines();
    // text(), then forgets the lines.
    QString take();
    void clear();
    // The number of lines that contain part.
    int count(const QString &part) const;
    // Called with each message as it comes, on the thread that logged it,
    // outside the capture's lock; none by default.
    void setOnLine(std::function<void(const QString &)> onLine);

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message);

    Forwarding m_forwarding;
    QtMessageHandler m_previous = nullptr;
    QStringList m_lines;
    std::function<void(const QString &)> m_onLine;
};

} // namespace LYTest

#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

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

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message);

    Forwarding m_forwarding;
    QtMessageHandler m_previous = nullptr;
    QStringList m_lines;
};

} // namespace LYTest

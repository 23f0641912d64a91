/*
 * Loads a plug-in library, gives the plug-in the address of this callback object and turns every
 * callback into one LYHostCall. The three recv methods all end in record(), which notes the
 * calling thread, stores the call under the mutex and then tells the observer and the signal. The
 * order of use is load, newInterface, deleteInterface, unload, because unload drops the function
 * pointers that the two before it go through.
 */
#include "LYStandInHost.h"

#include <QFileInfo>
#include <QMutexLocker>

namespace LYTest {

// The thread that constructs the object counts as the host's thread; record() compares against it.
LYStandInHost::LYStandInHost(QObject *parent)
    : QObject(parent), m_hostThread(QThread::currentThread())
{
}

LYStandInHost::~LYStandInHost() = default;

bool LYStandInHost::load(const QString &libraryPath)
{
    m_error.clear();
    m_new = nullptr;
    m_delete = nullptr;
    if (!QFileInfo::exists(libraryPath)) {
        m_error = QStringLiteral("plug-in not found: %1").arg(libraryPath);
        return false;
    }
    m_library.setFileName(libraryPath);
    if (!m_library.load()) {
        m_error = QStringLiteral("cannot load %1: %2").arg(libraryPath, m_library.errorString());
        return false;
    }
    m_new = reinterpret_cast<NewFn>(m_library.resolve("newLYLiveInterface"));
    m_delete = reinterpret_cast<DeleteFn>(m_library.resolve("deleteLYLiveInterface"));
    QStringList missing;
    if (!m_new)
        missing << QStringLiteral("newLYLiveInterface");
    if (!m_delete)
        missing << QStringLiteral("deleteLYLiveInterface");
    // Both exports or none: with one missing, the pointers are nulled again, so that
    // newInterface() returns nullptr and deleteInterface() does nothing.
    if (!missing.isEmpty()) {
        m_error = QStringLiteral("%1 lacks the export(s): %2").arg(libraryPath, missing.join(QStringLiteral(", ")));
        m_new = nullptr;
        m_delete = nullptr;
        m_library.unload();
        return false;
    }
    return true;
}

Rara::LYBasicInterface *LYStandInHost::newInterface()
{
    if (!m_new)
        return nullptr;
    // The cast to LYLiveCallback must come first: as the second base it lies at another address
    // than the QObject, and a bare integer carries no type by which the plug-in could adjust it.
    return m_new(reinterpret_cast<quintptr>(static_cast<LYLiveCallback *>(this)));
}

void LYStandInHost::deleteInterface()
{
    if (m_delete)
        m_delete();
}

void LYStandInHost::unload()
{
    m_new = nullptr;
    m_delete = nullptr;
    if (m_library.isLoaded())
        m_library.unload();
}

void LYStandInHost::setRecording(bool on)
{
    QMutexLocker lock(&m_mutex);
    m_recording = on;
}

bool LYStandInHost::isRecording() const
{
    QMutexLocker lock(&m_mutex);
    return m_recording;
}

QList<LYHostCall> LYStandInHost::calls() const
{
    QMutexLocker lock(&m_mutex);
    return m_calls;
}

QList<LYHostCall> LYStandInHost::calls(const QString &callback) const
{
    QList<LYHostCall> out;
    QMutexLocker lock(&m_mutex);
    for (const LYHostCall &c : m_calls)
        if (c.callback == callback)
            out << c;
    return out;
}

QStringList LYStandInHost::statusLines() const
{
    QStringList out;
    // calls() locks and returns a copy, so this loop runs without the mutex.
    for (const LYHostCall &c : calls(QStringLiteral("recvDanMu")))
        if (c.kind == 7)
            out << c.text;
    return out;
}

QList<LYHostCall> LYStandInHost::records() const
{
    QList<LYHostCall> out;
    for (const LYHostCall &c : calls(QStringLiteral("recvDanMu")))
        if (c.kind != 7)
            out << c;
    return out;
}

int LYStandInHost::count() const
{
    QMutexLocker lock(&m_mutex);
    return m_calls.size();
}

void LYStandInHost::clear()
{
    QMutexLocker lock(&m_mutex);
    m_calls.clear();
}

void LYStandInHost::setObserver(std::function<void(const LYHostCall &)> observer)
{
    // A record() running on another thread may already have copied the old observer and can still
    // call it after this returns.
    QMutexLocker lock(&m_mutex);
    m_observer = std::move(observer);
}

void LYStandInHost::recvDanMu(QString room, QString message, int kind)
{
    record({QStringLiteral("recvDanMu"), room, message, kind, nullptr, false});
}

void LYStandInHost::recvLiveData(QString liveData)
{
    record({QStringLiteral("recvLiveData"), QString(), liveData, 0, nullptr, false});
}

void LYStandInHost::recvRoomInfo(QString room, QString roomInfo)
{
    record({QStringLiteral("recvRoomInfo"), room, roomInfo, 0, nullptr, false});
}

namespace {
// A plug-in's literal texts live in its own image; copy them so that a
// record outlives the unloading of the library.
QString ownCopy(const QString &text)
{
    // Constructing from pointer and length copies the characters, where a plain QString copy would
    // share them.
    return QString(text.unicode(), text.size());
}
} // namespace

void LYStandInHost::record(LYHostCall call)
{
    call.room = ownCopy(call.room);
    call.text = ownCopy(call.text);
    call.thread = QThread::currentThread();
    call.onHostThread = call.thread == m_hostThread;
    // The observer is copied here and called after the lock is released: the mutex is not
    // recursive, so an observer that asks for calls() or count() would otherwise deadlock.
    std::function<void(const LYHostCall &)> observer;
    {
        QMutexLocker lock(&m_mutex);
        if (m_recording)
            m_calls << call;
        observer = m_observer;
    }
    if (observer)
        observer(call);
    emit called(call.callback);
}

} // namespace LYTest

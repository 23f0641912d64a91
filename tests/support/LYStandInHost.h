#pragma once

#include "LYBasicInterface.h"
#include "LYLiveCallback.h"

#include <QLibrary>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>
#include <functional>

namespace LYTest {

// One call a plug-in made on the host's callback object.
struct LYHostCall
{
    QString callback; // "recvDanMu", "recvLiveData" or "recvRoomInfo"
    QString room;     // recvDanMu, recvRoomInfo
    QString text;     // the record or text line
    int kind = 0;     // recvDanMu only
    QThread *thread = nullptr;
    bool onHostThread = false;
};

// Stands in for the main program: loads a platform plug-in's shared library,
// resolves its two exports, hands it this callback object and records every
// call the plug-in makes on it, with the calling thread. A host that runs for
// hours switches the record off (setRecording) and follows the calls through
// the observer or the called signal instead.
class LYStandInHost : public QObject, public LYLiveCallback
{
    Q_OBJECT
public:
    explicit LYStandInHost(QObject *parent = nullptr);
    ~LYStandInHost() override;

    // Loads the library and resolves both exports. On failure returns false
    // and errorString() names the file or the missing export.
    bool load(const QString &libraryPath);
    QString errorString() const { return m_error; }

    // newLYLiveInterface with this object's address; nullptr when not loaded.
    Rara::LYBasicInterface *newInterface();
    // deleteLYLiveInterface; harmless when not loaded.
    void deleteInterface();
    // Unloads the library (the interface must be deleted first).
    void unload();

    // Whether calls are kept for calls() and count(); on at first.
    void setRecording(bool on);
    bool isRecording() const;

    QList<LYHostCall> calls() const;
    QList<LYHostCall> calls(const QString &callback) const;
    // The texts of the chat's status lines (recvDanMu of kind 7), in order.
    QStringList statusLines() const;
    // The chat's records: the recvDanMu calls other than status lines, in order.
    QList<LYHostCall> records() const;
    int count() const;
    void clear();

    // Called (on the calling thread) after each call is recorded.
    void setObserver(std::function<void(const LYHostCall &)> observer);

    void recvDanMu(QString room, QString message, int kind) override;
    void recvLiveData(QString liveData) override;
    void recvRoomInfo(QString room, QString roomInfo) override;

signals:
    // Emitted from whichever thread the plug-in called on.
    void called(const QString &callback);

private:
    void record(LYHostCall call);

    using NewFn = Rara::LYBasicInterface *(*)(quintptr);
    using DeleteFn = void (*)();
    QLibrary m_library;
    NewFn m_new = nullptr;
    DeleteFn m_delete = nullptr;
    QString m_error;
    QThread *m_hostThread;
    mutable QMutex m_mutex;
    QList<LYHostCall> m_calls;
    bool m_recording = true;
    std::function<void(const LYHostCall &)> m_observer;
};

} // namespace LYTest

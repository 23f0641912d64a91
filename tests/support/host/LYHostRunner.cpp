#include "LYHostRunner.h"

#include "LYDanMuSetting.h"
#include "LYWallMainProgram.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>
#include <QWidget>
#include <cstdio>

LYHostRunner::LYHostRunner(Options options, QObject *parent)
    : QObject(parent), m_options(std::move(options))
{
    // A record of every call would grow with the chat for as long as the
    // program runs; each call is printed and forgotten.
    m_host.setRecording(false);
    m_host.setObserver([this](const LYTest::LYHostCall &call) {
        print(jsonLine(call));
        if (!m_wall)
            return;
        // The wall's widgets live on the GUI thread; callbacks may come from any.
        LYTest::LYWallMainProgram *wall = m_wall.get();
        // With a wallRoom set, calls for the chat room and for the figures room both reach the
        // wall under that one address. Without it, each call keeps its own room.
        const bool ours = !m_options.wallRoom.isEmpty()
                          && (call.room == m_options.danmuRoom || call.room == m_options.roomInfoRoom);
        const QString room = ours ? m_wallRoom : call.room;
        // The values are copied into the lambda because this call returns before the wall's thread
        // runs it. The wall is the context object, so Qt drops calls still pending when it is
        // destroyed.
        if (call.callback == QLatin1String("recvDanMu"))
            QMetaObject::invokeMethod(wall, [wall, room, call] { wall->recordFor(room, call.text, call.kind); },
                                      Qt::QueuedConnection);
        else if (call.callback == QLatin1String("recvRoomInfo"))
            QMetaObject::invokeMethod(wall, [wall, room, call] { wall->roomFiguresFor(room, call.text); },
                                      Qt::QueuedConnection);
    });
}

// Defined here because the header only declares LYWallMainProgram, and the unique_ptr needs the
// full type to delete it.
LYHostRunner::~LYHostRunner() = default;

void LYHostRunner::print(const QByteArray &line)
{
    // The newline joins the text first so that one fwrite carries the whole line and lines from
    // different threads do not mix. The flush lets a reader on a pipe see it at once.
    const QByteArray withEnd = line + '\n';
    std::fwrite(withEnd.constData(), 1, static_cast<size_t>(withEnd.size()), stdout);
    std::fflush(stdout);
}

QByteArray LYHostRunner::channelSettingLine(const QString &channelSetting)
{
    QJsonObject o;
    o.insert(QStringLiteral("returned"), QStringLiteral("openLiveChannelSetting"));
    const QJsonDocument doc = QJsonDocument::fromJson(channelSetting.toUtf8());
    // Only a JSON object is embedded; an array or unreadable text goes out unchanged as a string
    // under "text".
    if (doc.isObject())
        o.insert(QStringLiteral("channelSetting"), doc.object());
    else
        o.insert(QStringLiteral("text"), channelSetting);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

QByteArray LYHostRunner::jsonLine(const LYTest::LYHostCall &call)
{
    QJsonObject o;
    o.insert(QStringLiteral("callback"), call.callback);
    if (call.callback != QLatin1String("recvLiveData"))
        o.insert(QStringLiteral("room"), call.room);
    if (call.callback == QLatin1String("recvDanMu"))
        o.insert(QStringLiteral("kind"), call.kind);
    // Records are JSON texts: embed them as objects so the line stays one line.
    const QJsonDocument doc = QJsonDocument::fromJson(call.text.toUtf8());
    if (doc.isObject())
        o.insert(QStringLiteral("record"), doc.object());
    else
        o.insert(QStringLiteral("text"), call.text);
    o.insert(QStringLiteral("thread"), call.onHostThread ? QStringLiteral("host") : QStringLiteral("worker"));
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

bool LYHostRunner::start()
{
    if (!m_host.load(m_options.plugin)) {
        QTextStream(stderr) << "LYHost: " << m_host.errorString() << '\n';
        return false;
    }
    if (m_options.wall) {
        // The main program's part: the wall serves the chat room.
        m_wallRoom = !m_options.wallRoom.isEmpty() ? m_options.wallRoom
                     : m_options.danmuRoom.isEmpty()   ? m_options.roomInfoRoom
                                                       : m_options.danmuRoom;
        // The wall is in place before the interface exists, since the observer looks at m_wall for
        // each call.
        m_wall.reset(new LYTest::LYWallMainProgram({m_wallRoom}));
        if (m_options.wallGiftEffects)
            m_wall->setGiftEffects(true);
        m_wall->setting()->show();
        m_wall->startLiving();
    }
    m_interface = m_host.newInterface();
    if (!m_interface) {
        QTextStream(stderr) << "LYHost: newLYLiveInterface returned nothing\n";
        return false;
    }
    QTextStream(stderr) << "LYHost: loaded " << m_interface->getPlatformKey() << " ("
                        << m_interface->getPlatformName() << ")\n";
    if (m_options.login)
        m_interface->getRtmpCodeOpenLogin();
    if (!m_options.channelLiveData.isEmpty()) {
        // A copy, because the plug-in may change the text it is handed; the printed line shows the
        // result and the options stay as given.
        QString channelSetting = m_options.channelSetting;
        m_interface->openLiveChannelSetting(m_options.channelLiveData, channelSetting);
        print(channelSettingLine(channelSetting));
    }
    // Needs exactly two entries, cookie and channel setting; with another number the step is
    // skipped.
    if (m_options.startLive.size() == 2)
        m_interface->startLive(m_options.startLive.at(0), m_options.startLive.at(1));
    if (!m_options.roomInfoRoom.isEmpty())
        m_interface->getRoomInfo(m_options.roomInfoRoom);
    if (!m_options.danmuRoom.isEmpty())
        m_interface->startDanMu(m_options.danmuRoom);
    return true;
}

void LYHostRunner::finish()
{
    // Also copes with a failed start(), when the interface is still null.
    if (m_interface && !m_options.danmuRoom.isEmpty())
        m_interface->stopDanMu();
    m_host.deleteInterface();
    // The host has just deleted the object, so the pointer must not be kept.
    m_interface = nullptr;
    if (!m_wall)
        return;
    // Done after the interface is deleted and before the picture is taken, so the picture can
    // include the last records.
    QCoreApplication::processEvents(); // records still queued for the wall
    m_wall->stopLiving();
    if (!m_options.wallPicture.isEmpty() && !m_wall->saveWallPicture(m_options.wallPicture))
        QTextStream(stderr) << "LYHost: the wall picture was not saved to " << m_options.wallPicture << '\n';
    m_wall.reset();
}

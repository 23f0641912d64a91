#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <memory>

class LYDanMuSetting;
class LYDanMuUI;
class LYDataBase;

namespace LYTest {

// Plays the main program towards the chat wall: keeps Live/LiveRoomUrl,
// builds one LYDanMuSetting and one LYDataBase (initDataBase) on the GUI
// thread, connects the encoder statistics to the dialog's private slots by
// name, hands records and room figures over under the room's address, and
// keeps every signal the dialog emits, in order.
class LYWallMainProgram : public QObject
{
    Q_OBJECT
public:
    struct Signal
    {
        QString name;
        QVariantList args;
        bool operator==(const Signal &o) const { return name == o.name && args == o.args; }
    };

    // rooms: the live show's addresses, the first one gets the wall.
    explicit LYWallMainProgram(const QStringList &rooms, QObject *parent = nullptr);
    ~LYWallMainProgram() override;

    LYDanMuSetting *setting() const { return m_setting.get(); }
    LYDataBase *ledger() const { return m_ledger.get(); }
    QString room() const { return m_rooms.value(0); }
    // Both statistics connections were made (the slots were found by name).
    bool statisticsConnected() const { return m_statisticsConnected; }

    // The streamer's gift animations switch (DanMu/sendGiftEffects), as the
    // settings dialog stores it; read when the dialog or a wall is shown.
    void setGiftEffects(bool on);
    void startLiving();
    void stopLiving();
    // The dialog, and with it the walls, deleted; the ledger stays.
    void deleteSetting();
    void record(const QString &json, int kind) { recordFor(room(), json, kind); }
    void recordFor(const QString &roomUrl, const QString &json, int kind);
    void roomFigures(const QString &json) { roomFiguresFor(room(), json); }
    void roomFiguresFor(const QString &roomUrl, const QString &json);

    // The first room's wall: a window of its own.
    LYDanMuUI *wall() const;
    // A picture of the wall as it is now, new label widths laid out first.
    bool saveWallPicture(const QString &path) const;

    QList<Signal> signalsSeen() const { return m_signals; }
    void clearSignals() { m_signals.clear(); }

signals:
    // What the encoder reports; the dialog's slots hear them.
    void encoderStatistics(QString cpu, QString fps);
    void encoderDropped(QString dropped, QString percent);

private:
    void seen(const char *name, QVariantList args) { m_signals.append({QLatin1String(name), args}); }

    QStringList m_rooms;
    std::unique_ptr<LYDataBase> m_ledger;
    std::unique_ptr<LYDanMuSetting> m_setting;
    QList<Signal> m_signals;
    bool m_statisticsConnected = false;
};

} // namespace LYTest

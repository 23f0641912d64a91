#pragma once

#include <QPixmap>
#include <QWidget>

namespace Ui {
class LYNoblesIntoRoomWid;
}

// The welcome banner of one VIP entry: round avatar, title and name.
class LYNoblesIntoRoomWid : public QWidget
{
    Q_OBJECT
public:
    explicit LYNoblesIntoRoomWid(QWidget *parent = nullptr);
    ~LYNoblesIntoRoomWid() override;

    // Shows name and title (the numeric grade and the platform are not
    // shown) and fetches the avatar.
    void initInfo(const QString &name, const QString &grade, const QString &nobleSymbol, const QString &avatar,
                  const QString &platform);
    // A picture of no width gives the default avatar.
    void setAvatar(const QPixmap &picture);

    // Grows with every initInfo: a late avatar lands only on the entry it
    // was fetched for.
    quint64 entrySerial() const { return m_serial; }
    Ui::LYNoblesIntoRoomWid *form() const { return ui; }

private:
    Ui::LYNoblesIntoRoomWid *ui;
    quint64 m_serial = 0;
};

#pragma once

#include <QWidget>

class QMovie;

namespace Ui {
class LYGiftWid;
}

// One gift bubble: icon, sender, gift and count.
class LYGiftWid : public QWidget
{
    Q_OBJECT
public:
    explicit LYGiftWid(QWidget *parent = nullptr);
    ~LYGiftWid() override;

    void setGiftInfo(const QString &userName, const QString &giftName, const QString &giftIcon, int count,
                     const QString &platformName);
    void showGiftIcon(const QString &path);
    void addGiftNum(int n);
    void setBackground(const QString &styleSheet);

    // <app-data>/Deveruv/PlatformGiftIcon.
    static QString iconFolder();
    // The cache file of an icon address: platform + "_" + the address's last
    // part, made a safe file name.
    static QString iconCacheFile(const QString &platformName, const QString &giftIcon);

    // Grows with every setGiftInfo: a late icon lands only on the gift it
    // was fetched for.
    quint64 giftSerial() const { return m_serial; }
    Ui::LYGiftWid *form() const { return ui; }
    QMovie *movie() const { return m_movie; }

private:
    Ui::LYGiftWid *ui;
    QMovie *m_movie;
    quint64 m_serial = 0;
};

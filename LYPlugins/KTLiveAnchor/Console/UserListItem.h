#pragma once

#include <QString>
#include <QWidget>

#include <memory>

namespace Ui {
class UserListItem;
}

// One purchase row of the order list: row number, name, money and tickets.
class UserListItem : public QWidget
{
    Q_OBJECT

public:
    // money in hundredths of a yuan; shown in whole yuan, the rest dropped.
    UserListItem(int row, const QString &reserved, const QString &name, int money, int count, QWidget *parent);
    ~UserListItem() override;

    void setData(int row, const QString &reserved, const QString &name, int money, int count);

    int row() const { return m_row; }
    QString name() const { return m_name; }
    int money() const { return m_money; }
    int count() const { return m_count; }

private:
    void showValues();

    std::unique_ptr<Ui::UserListItem> ui;
    int m_row = 0;
    QString m_reserved;
    QString m_name;
    int m_money = 0;
    int m_count = 0;
};

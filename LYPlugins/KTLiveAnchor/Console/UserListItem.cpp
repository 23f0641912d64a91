/*
 * Shows one purchase as a row widget: the constructor and setData both store the values and finish
 * in showValues, which writes name, money and count to the labels.
 */
#include "UserListItem.h"

#include "ui_UserListItem.h"

UserListItem::UserListItem(int row, const QString &reserved, const QString &name, int money, int count, QWidget *parent)
    : QWidget(parent), ui(std::make_unique<Ui::UserListItem>()), m_row(row), m_reserved(reserved), m_name(name),
      m_money(money), m_count(count)
{
    ui->setupUi(this);
    setAttribute(Qt::WA_TranslucentBackground);
    ui->label_tel->hide();
    showValues();
}

UserListItem::~UserListItem() = default;

void UserListItem::setData(int row, const QString &reserved, const QString &name, int money, int count)
{
    m_row = row;
    m_reserved = reserved;
    m_name = name;
    m_money = money;
    m_count = count;
    ui->label_2->setText(QString::number(row));
    showValues();
}

void UserListItem::showValues()
{
    ui->label_userName->setText(m_name);
    // Integer division drops the rest: 1999 is shown as 19, and 99 as 0.
    ui->label_lotteryMoney->setText(QString::number(m_money / 100));
    ui->label_lotteryCount->setText(QString::number(m_count));
}

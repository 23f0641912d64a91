/*
 * Stacks two pages in one frameless window and picks between them from two flags.
 * lottertCenterActive() reports the draw window's state and changeEvent() the form's own; each
 * stores its flag and calls applyPage(), which is where the choice is made.
 */
#include "Form.h"

#include "LYSessionLog.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

Form::Form(QWidget *parent) : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("Form"));
    // Lets the draw window show through wherever a page paints nothing or only a half-transparent
    // colour.
    setAttribute(Qt::WA_TranslucentBackground);
    resize(970, 544);
    auto *grid = new QGridLayout(this);
    grid->setSpacing(0);
    grid->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    m_stack->setObjectName(QStringLiteral("stackedWidget"));
    grid->addWidget(m_stack, 0, 0);

    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("page"));
    page->setStyleSheet(QStringLiteral("background: transparent;"));
    m_info = new QWidget(page);
    m_info->setObjectName(QStringLiteral("widget_info"));
    // The page has no layout, so this place holds until setInfoGeometry() changes it.
    m_info->setGeometry(270, 120, 152, 39);
    m_info->setStyleSheet(QStringLiteral("background-color: rgba(0, 0, 0, 100);"));
    auto *infoRow = new QHBoxLayout(m_info);
    auto *info = new QLabel(QStringLiteral("直播间画面"), m_info);
    info->setObjectName(QStringLiteral("label_info"));
    info->setStyleSheet(QStringLiteral("color: white; font: 16px \"微软雅黑\"; background: transparent;"));
    infoRow->addWidget(info);
    infoRow->addStretch();
    // The order of the two addWidget() calls gives the indexes, and must match Page: the caption
    // is 0, the warning 1. The stack also takes ownership of the pages, which were made without a
    // parent.
    m_stack->addWidget(page);

    auto *page2 = new QWidget;
    page2->setObjectName(QStringLiteral("page_2"));
    // The selector keeps the dark tint to the page itself, so its children do not paint it a
    // second time.
    page2->setStyleSheet(QStringLiteral("QWidget#page_2{background-color: rgba(0, 0, 0, 150);}"));
    auto *column = new QVBoxLayout(page2);
    column->addStretch();
    auto *row = new QHBoxLayout;
    row->addStretch();
    auto *warning = new QLabel(QStringLiteral("当前窗口失去焦点，可能无法获取彩票信息"), page2);
    warning->setObjectName(QStringLiteral("label"));
    warning->setStyleSheet(QStringLiteral("color: white; font: 26pt \"微软雅黑\"; background: transparent;"));
    row->addWidget(warning);
    row->addStretch();
    column->addLayout(row);
    column->addStretch();
    m_stack->addWidget(page2);
    // Agrees with both flags starting false.
    m_stack->setCurrentIndex(WarningPage);
}

int Form::currentPage() const
{
    return m_stack->currentIndex();
}

void Form::setInfoGeometry(int x, int y, int w, int h)
{
    m_info->setGeometry(x, y, w, h);
}

void Form::lottertCenterActive(bool active)
{
    m_centreActive = active;
    LY_SLOG << "draw window active: " << int(active);
    applyPage();
}

void Form::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::ActivationChange) {
        // The event does not say which way the activation went, so the window is asked.
        m_selfActive = isActiveWindow();
        applyPage();
    }
    QWidget::changeEvent(event);
}

void Form::applyPage()
{
    // When the focus moves from the draw window to the form, one flag falls and the other rises;
    // in whichever order they arrive, the caption is back once both are in.
    m_stack->setCurrentIndex(m_selfActive || m_centreActive ? CaptionPage : WarningPage);
}

#pragma once

// The widgets of an open channel dialog (the framework's form) by their
// object names, for tests that drive the dialog through the host. Include
// from widget tests only.

#include "LYTranslation.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPoint>
#include <QPushButton>
#include <QStackedWidget>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <QtTest>

namespace LYTest {

struct LYChannelForm
{
    explicit LYChannelForm(QWidget *dialog)
        : dialog(dialog)
        , pages(dialog->findChild<QStackedWidget *>(QStringLiteral("stackedWidget")))
        , ok(dialog->findChild<QPushButton *>(QStringLiteral("pushButton_ok")))
        , close(dialog->findChild<QPushButton *>(QStringLiteral("pushButton_close")))
        , title(dialog->findChild<QLineEdit *>(QStringLiteral("lineEdit_roomName")))
        , tip(dialog->findChild<QLabel *>(QStringLiteral("label_tipMsg")))
    {
    }

    bool isComplete() const { return pages && ok && close && title && tip; }
    // The form page shows once the dialog's data has loaded.
    bool waitForForm(int timeoutMs = 30000) const
    {
        return pages && QTest::qWaitFor([this] { return pages->currentIndex() == 0; }, timeoutMs);
    }
    // A category button by its tool tip (the category's whole name).
    QPushButton *buttonWithTip(const QString &toolTip) const
    {
        for (QPushButton *b : dialog->findChildren<QPushButton *>()) {
            if (b->toolTip() == toolTip)
                return b;
        }
        return nullptr;
    }

    // The parts of the second and third category levels and the custom
    // category that show; none in a form of one category level.
    QStringList shownLowerLevels() const
    {
        QStringList shown;
        for (const char *name : {"label", "label_2", "scrollArea_2", "label_3", "scrollArea_3", "widget_define"}) {
            QWidget *part = dialog->findChild<QWidget *>(QLatin1String(name));
            if (!part || !part->isHidden())
                shown << QLatin1String(name);
        }
        return shown;
    }
    // Once a choice went out: an applied one closes the dialog; a refused
    // one shows the failure text and leaves the dialog open, OK usable.
    // False, after the failing check's message, when it went otherwise
    // (LY_VERIFY_CHANNEL_OUTCOME then ends the test function).
    bool waitForOutcome(bool applied, int timeoutMs = 30000) const
    {
        bool settled = false;
        [&] {
            if (applied) {
                QTRY_VERIFY_WITH_TIMEOUT(!dialog->isVisible(), timeoutMs);
            } else {
                const QString failedText = LYTranslation::instance()->getTranlation(QStringLiteral("LYSetChannelFailed"));
                QTRY_COMPARE_WITH_TIMEOUT(tip->text(), failedText, timeoutMs);
                QVERIFY(dialog->isVisible());
                QVERIFY(ok->isEnabled());
            }
            settled = true;
        }();
        return settled;
    }

    QWidget *dialog;
    QStackedWidget *pages;
    QPushButton *ok;
    QPushButton *close;
    QLineEdit *title;
    QLabel *tip;
};

// Column and row of a category button in a grid, by default the layout of
// the button's parent; (-1, -1) when it is not in it.
inline QPoint gridCell(QPushButton *button, QGridLayout *grid = nullptr)
{
    if (!grid)
        grid = qobject_cast<QGridLayout *>(button->parentWidget()->layout());
    const int index = grid ? grid->indexOf(button) : -1;
    if (index < 0)
        return QPoint(-1, -1);
    int row = -1, column = -1, rowSpan = 0, columnSpan = 0;
    grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
    return QPoint(column, row);
}

// A platform's login dialog (the framework's form) exists.
inline bool loginDialogExists()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QLatin1String("LYWebGetCookie"))
            return true;
    }
    return false;
}

} // namespace LYTest

// The outcome check of LYChannelForm::waitForOutcome in a test function: a
// failing check fails the function and ends it, as QVERIFY does.
#define LY_VERIFY_CHANNEL_OUTCOME(dialog, applied)                                                                     \
    do {                                                                                                               \
        if (!LYTest::LYChannelForm(dialog).waitForOutcome(applied))                                                    \
            return;                                                                                                    \
    } while (false)

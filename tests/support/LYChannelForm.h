#pragma once

// The widgets of an open channel dialog (the framework's form) by their
// object names, for tests that drive the dialog through the host. Include
// from widget tests only.

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QString>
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

    QWidget *dialog;
    QStackedWidget *pages;
    QPushButton *ok;
    QPushButton *close;
    QLineEdit *title;
    QLabel *tip;
};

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

#pragma once

// Drives the channel dialog a plug-in opens from openLiveChannelSetting, as
// a user would, for the platforms' end-to-end tests. Include from widget
// tests only.

#include "LYChannelForm.h"
#include "LYModalDialogs.h"
#include "LYResolveJson.h"

#include <QMetaType>
#include <QString>
#include <QtTest>

#include <memory>

namespace LYTest {

// What the user does in the loaded form.
enum class LYChannelAction {
    CloseButton,    // the close button
    OkUnchanged,    // OK as loaded
    ChangeCategory, // the platform's category button, then OK
    ChangeTitle,    // the platform's new title, then OK
    Refused,        // a change (the category where the platform has one, else the title) the site refuses
};

// Set up before the call that opens the dialog: on the first dialog that
// opens it waits for the form, does the action with the platform's category
// (a button's tool tip) and new title, and waits for the dialog to close
// itself; after a refused change it waits for the failure text, with the
// dialog still open and OK usable, and closes the dialog (as it does after
// any failed step, so that the call returns). What it saw is read once the
// call has returned.
class LYChannelDriver
{
public:
    LYChannelDriver(LYChannelAction action, const QString &category, const QString &newTitle)
        : m_seen(std::make_shared<Seen>())
    {
        const std::shared_ptr<Seen> seen = m_seen;
        whenModal([=](QWidget *w) {
            seen->className = QString::fromLatin1(w->metaObject()->className());
            const bool refused = action == LYChannelAction::Refused;
            [&] {
                const LYChannelForm form(w);
                QVERIFY(form.isComplete());
                QTRY_COMPARE_WITH_TIMEOUT(form.pages->currentIndex(), 0, 30000);
                switch (action) {
                case LYChannelAction::CloseButton:
                    QTest::mouseClick(form.close, Qt::LeftButton);
                    break;
                case LYChannelAction::OkUnchanged:
                    QTest::mouseClick(form.ok, Qt::LeftButton);
                    break;
                case LYChannelAction::ChangeCategory:
                case LYChannelAction::ChangeTitle:
                case LYChannelAction::Refused:
                    if (action == LYChannelAction::ChangeTitle || (refused && category.isEmpty())) {
                        form.title->setText(newTitle);
                    } else {
                        QPushButton *button = form.buttonWithTip(category);
                        QVERIFY2(button, qPrintable(category));
                        QTest::mouseClick(button, Qt::LeftButton);
                    }
                    QTest::mouseClick(form.ok, Qt::LeftButton);
                    break;
                }
                seen->closedByItself = form.waitForOutcome(!refused) && !refused;
            }();
            // A failed step leaves the dialog open: closing it ends the test.
            if (w->isVisible())
                w->close();
        });
    }

    // The dialog's class.
    QString className() const { return m_seen->className; }
    // Whether the dialog closed without the driver closing it.
    bool closedByItself() const { return m_seen->closedByItself; }

private:
    struct Seen
    {
        QString className;
        bool closedByItself = false;
    };
    std::shared_ptr<Seen> m_seen;
};

// The live data a host hands the channel dialog: the login cookie, and the
// room's address where the platform reads it.
inline QString channelLiveData(const QString &cookie, const QString &roomUrl = QString())
{
    QString liveData;
    if (!roomUrl.isNull())
        LYResolveJson::instance()->setString(liveData, QStringLiteral("roomUrl"), roomUrl);
    LYResolveJson::instance()->setString(liveData, QStringLiteral("cookie"), cookie);
    return liveData;
}

} // namespace LYTest

Q_DECLARE_METATYPE(LYTest::LYChannelAction)

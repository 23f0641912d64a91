#pragma once

#include "LYStandInHost.h"
#include "LYTempAppData.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <memory>

namespace LYTest {

// The frame of a platform plug-in's end-to-end test: the stand-in host, the
// plug-in's interface made afresh for every test function, and the app-data
// folder whose services.ini points the plug-in at the test's fakes. A test
// class derives from it, loads the plug-in in initTestCase, starts its fakes
// in init and then calls startInterface, and calls stopInterface in cleanup
// before its fakes go.
class LYPluginTest : public QObject
{
protected:
    // Writes the addresses and limits into a fresh app-data folder and makes
    // the interface; false when there is none.
    bool startInterface(const QList<QPair<QString, QString>> &addresses,
                        const QList<QPair<QString, int>> &limits = {});
    // The interface alone, for fakes that write their own app-data folder.
    bool newInterface();
    // Deletes the interface, forgets the host's calls and the folder.
    void stopInterface();

    // A string value of a JSON record.
    static QString field(const QString &json, const QString &key);
    // The user's text of a translation key.
    static QString text(const QString &key);

    LYStandInHost host;
    Rara::LYBasicInterface *iface = nullptr;
    std::unique_ptr<LYTempAppData> appData;
};

} // namespace LYTest

/*
 * Sets up and tears down the plug-in interface around each test. The services file is written
 * before the interface is made, and teardown runs in reverse.
 */
#include "LYPluginTest.h"

#include "LYResolveJson.h"
#include "LYTranslation.h"

namespace LYTest {

bool LYPluginTest::startInterface(const QList<QPair<QString, QString>> &addresses,
                                  const QList<QPair<QString, int>> &limits)
{
    appData.reset(new LYTempAppData);
    appData->writeServices(addresses, limits);
    return newInterface();
}

bool LYPluginTest::newInterface()
{
    iface = host.newInterface();
    return iface != nullptr;
}

void LYPluginTest::stopInterface()
{
    // The interface goes first, while the host and the folder it was started with still exist.
    host.deleteInterface();
    iface = nullptr;
    host.clear();
    appData.reset();
}

QString LYPluginTest::field(const QString &json, const QString &key)
{
    return LYResolveJson::instance()->getString(json, key);
}

QString LYPluginTest::text(const QString &key)
{
    return LYTranslation::instance()->getTranlation(key);
}

} // namespace LYTest

#pragma once

#include "LYFakeHttpServer.h"
#include "LYServiceConfig.h"

#include <QSettings>
#include <QString>

namespace LYWallTest {

// Points the speech client at a loopback speech service (token and synthesis
// on one fake server) whose certificate the test CA signed.
inline void useSpeechService(const LYTest::LYFakeHttpServer &service, const QString &caFile)
{
    QSettings s(Rara::LYServiceConfig::filePath(), QSettings::IniFormat);
    s.setValue(QStringLiteral("Addresses/tts.token"), service.urlText(QString()));
    s.setValue(QStringLiteral("Addresses/tts.api"), service.urlText(QString()));
    s.setValue(QStringLiteral("Speech/apiKey"), QStringLiteral("key"));
    s.setValue(QStringLiteral("Speech/secretKey"), QStringLiteral("secret"));
    s.setValue(QStringLiteral("TLS/caFile"), caFile);
}

} // namespace LYWallTest

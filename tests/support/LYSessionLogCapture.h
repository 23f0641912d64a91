#pragma once

#include "LYLogCapture.h"
#include "SessionLogFile.h"

#include <QDir>
#include <QFileInfo>

#include <memory>

namespace LYTest {

// Captures the session log's lines as the debug output shows them. The log
// copies a line to the debug output only while its file can be opened, so
// its folder is made first.
inline std::unique_ptr<LYLogCapture> captureSessionLog(
    LYLogCapture::Forwarding forwarding = LYLogCapture::ForwardAllButDebug)
{
    QDir().mkpath(QFileInfo(SessionLogFile::defaultName()).path());
    return std::unique_ptr<LYLogCapture>(new LYLogCapture(forwarding));
}

} // namespace LYTest

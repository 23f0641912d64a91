#pragma once

#include "LYTestPlatformState.h"

#include <QLibrary>
#include <QtTest>

// Keeps the test plug-in loaded for the whole test run (so its state
// outlives each host's unload) and reaches the fakes' notes.
class LYTestPlatformAccess
{
public:
    bool load()
    {
        m_library.setFileName(QStringLiteral(LY_TEST_PLUGIN));
        if (!m_library.load())
            return false;
        const auto fn = reinterpret_cast<LYTestPlatformStateFn>(m_library.resolve("lyTestPlatformState"));
        m_state = fn ? fn() : nullptr;
        return m_state != nullptr;
    }
    LYTestPlatformState &state() { return *m_state; }

private:
    QLibrary m_library;
    LYTestPlatformState *m_state = nullptr;
};

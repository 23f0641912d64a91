#pragma once

#include <QtGlobal>

namespace LYTest {

// A loopback port that refuses every connection while the object lives. It
// stays bound without listening, so no other test process can take it; a port
// merely freed after a probe can be taken at once by a fake server of a test
// running beside this one, which would then answer "unreachable" requests.
class LYRefusedPort
{
public:
    LYRefusedPort();
    ~LYRefusedPort();
    LYRefusedPort(const LYRefusedPort &) = delete;
    LYRefusedPort &operator=(const LYRefusedPort &) = delete;

    // 0 when no port could be bound.
    quint16 port() const { return m_port; }

private:
    int m_fd = -1;
    quint16 m_port = 0;
};

} // namespace LYTest

#pragma once

// A loopback port for a server a test starts later, or in another process.
// Include from tests only.

#include <QFile>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTextStream>

#include <utility>

namespace LYTest {

// The range the system picks the local ports of connections from (Linux's
// ip_local_port_range).
inline std::pair<int, int> connectionPortRange()
{
    QFile file(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range"));
    int low = 32768;
    int high = 60999;
    if (file.open(QIODevice::ReadOnly)) {
        QTextStream in(&file);
        int l = 0;
        int h = 0;
        in >> l >> h;
        if (l > 0 && h >= l) {
            low = l;
            high = h;
        }
    }
    return {low, high};
}

// A loopback port that was free a moment ago, outside the range the system
// picks connections' local ports from: another process's connections (a
// suite beside may make tens of thousands) never take it meanwhile, as they
// may a port the system gave a server and took back. 0 when none was found.
inline quint16 freePort()
{
    const auto [low, high] = connectionPortRange();
    // Below the range when there is room there, else above it.
    const int first = low - 1 >= 10000 + 1000 ? 10000 : high + 1;
    const int last = low - 1 >= 10000 + 1000 ? low - 1 : 65535;
    if (first > last)
        return 0;
    const int span = last - first + 1;
    const int start = int(QRandomGenerator::global()->bounded(span));
    for (int i = 0; i < span && i < 4096; ++i) {
        const quint16 port = quint16(first + (start + i) % span);
        QTcpServer probe;
        if (probe.listen(QHostAddress::LocalHost, port))
            return port;
    }
    return 0;
}

} // namespace LYTest

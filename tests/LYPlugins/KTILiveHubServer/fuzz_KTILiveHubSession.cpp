// libFuzzer entry point: arbitrary bytes as what two remote programs send the
// hub (the first byte says where the first program's bytes are split in two
// reads), with the answers, the hub's events and a camera tick run between
// the reads, and once more after each program went away. Whatever the hub
// writes back must read as whole packets.
#include "ILiveFakeHub.h"
#include "ILiveHubSession.h"
#include "ILiveHubWire.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

struct Peer : ILiveHubSession::Output
{
    ILiveHubWire::Reader back;
    qint64 written = 0;
    std::unique_ptr<ILiveHubSession> session;

    explicit Peer(ILiveFakeHub *hub) : session(std::make_unique<ILiveHubSession>(hub, this)) {}

    bool write(const QByteArray &head, const QByteArray &payload, ILiveHubSession::Source) override
    {
        back.append(head);
        back.append(payload);
        while (back.next()) {
        }
        if (back.broken())
            __builtin_trap();
        written += head.size() + payload.size();
        return written < (8 << 20);
    }
    // Pictures go as the hub sends them, in parts.
    void offer(const QByteArray &, const QByteArray &prefix, const QByteArray &pixels) override
    {
        for (int at = 0; at < pixels.size() || at == 0; at += ILiveHubWire::kPartBytes) {
            const QByteArray part = pixels.mid(at, ILiveHubWire::kPartBytes);
            if (!write(ILiveHubWire::partHead(prefix, at, part.size()), part, ILiveHubSession::Source::Hub))
                return;
            if (part.isEmpty())
                break;
        }
    }
    bool take(qint64, ILiveHubSession::Source) override { return true; }
    void giveBack(qint64, ILiveHubSession::Source) override {}
};

void run()
{
    QCoreApplication::processEvents();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_KTILiveHubSession";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    if (size == 0)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data) + 1, int(size - 1));
    const int cut = data[0] % (bytes.size() + 1);

    ILiveFakeHub hub;
    hub.setFramePeriodMs(0);
    auto first = std::make_unique<Peer>(&hub);
    auto second = std::make_unique<Peer>(&hub);
    first->session->receive(bytes.left(cut));
    run();
    second->session->receive(bytes);
    run();
    first->session->receive(bytes.mid(cut));
    first.reset();
    run();
    second.reset();
    run();
    return 0;
}

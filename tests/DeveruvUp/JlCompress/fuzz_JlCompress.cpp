// libFuzzer entry point for the update archive extraction: damaged archives
// must neither crash it nor write anything outside the target folder.
#include "quazip/JlCompress.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

struct Sandbox
{
    QTemporaryDir dir;
    QString target;
    Sandbox()
    {
        // Silence the per-entry debug lines.
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
        // Two levels down, so that an escape by a few ".." is still caught.
        target = dir.path() + QStringLiteral("/a/b/target");
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Sandbox box;
    QDir(box.target).removeRecursively();
    QDir().mkpath(box.target);

    QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    QBuffer buffer(&bytes);
    JlCompress::extractArchive(&buffer, box.target);

    // Only the target may hold anything.
    const auto all = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    const QString levels[][2] = {{box.dir.path(), QStringLiteral("a")},
                                 {box.dir.path() + QStringLiteral("/a"), QStringLiteral("b")},
                                 {box.dir.path() + QStringLiteral("/a/b"), QStringLiteral("target")}};
    for (const auto &level : levels) {
        const QStringList found = QDir(level[0]).entryList(all);
        if (found != QStringList{level[1]}) {
            std::fprintf(stderr, "written outside the target: %s\n", qPrintable(found.join(QLatin1Char(' '))));
            std::abort();
        }
    }
    return 0;
}

// libFuzzer entry point: arbitrary bytes as the launch argument, decoded from
// the command line and read key by key. The argument must be blanked in
// place, keeping its length, whatever it held.
#include "LaunchArgument.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    // A command-line argument ends at its first NUL.
    const QByteArray arg = bytes.left(bytes.indexOf('\0') < 0 ? bytes.size() : bytes.indexOf('\0'));

    std::vector<char> argv1(arg.constData(), arg.constData() + arg.size());
    argv1.push_back('\0');
    char program[] = "KTLotteryCenter";
    char *argv[] = {program, argv1.data(), nullptr};
    const LaunchArgument launch = LaunchArgument::takeFromCommandLine(2, argv);

    if (launch.text() != LaunchArgument::decode(arg) || std::strlen(argv[1]) != size_t(arg.size()))
        __builtin_trap();
    for (size_t i = 0; i < size_t(arg.size()); ++i)
        if (argv[1][i] != 'x')
            __builtin_trap();
    for (const QString &key : {QStringLiteral("id"), QStringLiteral("username"), QStringLiteral("password"),
                               QStringLiteral("token"), QStringLiteral("booth")})
        launch.value(key);
    LaunchArgument(QString::fromUtf8(bytes)).winid();
    return 0;
}

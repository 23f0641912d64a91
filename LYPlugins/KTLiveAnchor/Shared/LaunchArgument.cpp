#include "LaunchArgument.h"

#include "LYResolveJson.h"

#include <cstring>

QString LaunchArgument::decode(const QByteArray &base64)
{
    // The default mode skips characters outside the alphabet.
    return QString::fromUtf8(QByteArray::fromBase64(base64));
}

LaunchArgument LaunchArgument::takeFromCommandLine(int argc, char **argv)
{
    if (argc < 2 || !argv || !argv[1])
        return LaunchArgument();
    char *arg = argv[1];
    const LaunchArgument decoded(decode(QByteArray(arg)));
    // Same length, so the command line keeps its shape; only the secret goes.
    std::memset(arg, 'x', std::strlen(arg));
    return decoded;
}

QString LaunchArgument::value(const QString &key) const
{
    return LYResolveJson::instance()->getString(m_text, key);
}

// A lottery program as it starts, as a process of its own: opens the room
// service (ILiveBackend::open) at the hub named in services.ini, prints
// "serves", "joined" or "failed <why>", and keeps what it opened until its
// standard input closes, so that the programs started beside it find the
// hub it serves. Exit 0 once it opened the service, 3 otherwise.
#include "ILiveBackend.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cstdio>

#include <unistd.h>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QString error;
    const std::unique_ptr<ilive::ILiveSdk> sdk = ILiveBackend::open(&error);
    const QByteArray said = !sdk ? "failed " + error.toUtf8() : ILiveBackend::servesHub() ? "serves" : "joined";
    std::printf("%s\n", said.constData());
    std::fflush(stdout);
    if (!sdk)
        return 3;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[256];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            QCoreApplication::quit();
    });
    return app.exec();
}

// libFuzzer entry point: arbitrary bytes as a text the chat page posts,
// through the record writer's dispatch (every record it writes must be one
// JSON object), and as a room page and an account page through their
// readers (a CC number that passes must be digits).
#include "WyccAccountPage.h"
#include "WyccRecordWriter.h"
#include "WyccRoomPage.h"

#include <QJsonDocument>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Rara::WyccRecordWriter writer(
        QStringLiteral("wycc"),
        [](const QString &text, int kind) {
            if (kind != 1 && !QJsonDocument::fromJson(text.toUtf8()).isObject())
                __builtin_trap();
        },
        [](const QString &figures) {
            if (!QJsonDocument::fromJson(figures.toUtf8()).isObject())
                __builtin_trap();
        },
        [](const QString &id) {
            return id == QLatin1String("1") ? LYGiftEntry::fromObject(id, QJsonObject{{"name", "x"}, {"price", 1}})
                                            : LYGiftEntry();
        });
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    writer.write(bytes);

    const QString page = QString::fromUtf8(bytes);
    WyccRoomPage::numbers(page);
    WyccRoomPage::uuid(page);
    const WyccAccountPage::Account account = WyccAccountPage::read(page);
    for (const QChar c : account.ccId) {
        if (!c.isDigit() || c.unicode() > 127)
            __builtin_trap();
    }
    return 0;
}

// libFuzzer entry point: arbitrary bytes as the data of a received custom
// element, alone and inside a message with a text element before it. What
// the reader hands on must survive being written and read again.
#include "LiveCustomMessage.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    LiveCustomMessage::parseCustomMessage(bytes, [](int action, const QString &param) {
        int again = -1;
        QString againParam;
        const bool read = LiveCustomMessage::parseCustomMessage(LiveCustomMessage::dataText(action, param),
                                                                [&](int a, const QString &p) { again = a; againParam = p; });
        if (!read || again != action || againParam != param)
            __builtin_trap();
    });

    ilive::Message message;
    message.sender = std::string(bytes.constData(), size_t(qMin<int>(bytes.size(), 16)));
    ilive::MessageElement text;
    text.text = bytes.toStdString();
    ilive::MessageElement custom;
    custom.type = ilive::CustomElement;
    custom.data = bytes.toStdString();
    custom.ext = "LiveNotification";
    message.elements = {text, custom};
    LiveCustomMessage::parseMessage(message, [](int, const QString &) {});
    return 0;
}

/*
 * Packs an action code and a text parameter into a custom room message and unpacks them again on
 * receipt. Both send functions go through build(), which wraps the JSON of dataText() in a single
 * custom element. On the way back parseMessage() picks out the custom elements and
 * parseCustomMessage() calls the handler. No state is kept between calls.
 */
#include "LiveCustomMessage.h"

#include "LYJsonText.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace LiveCustomMessage {

QByteArray dataText(int userAction, const QString &actionParam)
{
    const QJsonObject o{{QStringLiteral("actionParam"), actionParam}, {QStringLiteral("userAction"), userAction}};
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

ilive::Message build(int userAction, const QString &actionParam)
{
    ilive::MessageElement element;
    element.type = ilive::CustomElement;
    element.data = dataText(userAction, actionParam).toStdString();
    element.ext = "LiveNotification";
    ilive::Message message;
    message.elements.push_back(element);
    return message;
}

void sendC2CCustomMessage(ilive::ILiveSdk *sdk, const QString &peer, int userAction, const QString &actionParam,
                          ilive::SuccessCallback onOk, ilive::ErrorCallback onErr, void *ctx)
{
    // The UTF-8 copy of peer lives only until this call returns.
    sdk->sendC2CMessage(peer.toUtf8().constData(), build(userAction, actionParam), onOk, onErr, ctx);
}

void sendGroupCustomMessage(ilive::ILiveSdk *sdk, int userAction, const QString &actionParam,
                            ilive::SuccessCallback onOk, ilive::ErrorCallback onErr, void *ctx)
{
    sdk->sendGroupMessage(build(userAction, actionParam), onOk, onErr, ctx);
}

bool parseCustomMessage(const QByteArray &data, const Handler &handler)
{
    // Decoding and encoding again turns invalid bytes into replacement characters, so the parser
    // gets valid UTF-8.
    const QJsonDocument doc = LYJsonText::read(QString::fromUtf8(data).toUtf8());
    if (!doc.isObject())
        return false;
    const QJsonObject o = doc.object();
    const QJsonValue action = o.value(QStringLiteral("userAction"));
    // A string such as "3" reads 0, and so does a fraction such as 1.5.
    const int userAction = action.isDouble() ? action.toInt(0) : 0;
    // The result says whether data was an object, so an empty handler still gives true.
    if (handler)
        handler(userAction, o.value(QStringLiteral("actionParam")).toString());
    return true;
}

void parseMessage(const ilive::Message &message, const Handler &handler)
{
    // The result is dropped, so an unreadable element does not stop the ones after it.
    for (const ilive::MessageElement &e : message.elements)
        if (e.type == ilive::CustomElement)
            parseCustomMessage(QByteArray::fromStdString(e.data), handler);
}

} // namespace LiveCustomMessage

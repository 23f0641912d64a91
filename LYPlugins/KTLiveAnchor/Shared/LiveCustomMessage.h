#pragma once

#include "ILiveSdk.h"

#include <QByteArray>
#include <QString>

#include <functional>

// The room's custom messages between the console and the draw centres: one
// custom element whose data is {"actionParam": text, "userAction": integer}
// (indented, UTF-8) and whose extension is "LiveNotification".
namespace LiveCustomMessage {

// The action codes are the callers' (the room widgets').
QByteArray dataText(int userAction, const QString &actionParam);
ilive::Message build(int userAction, const QString &actionParam);

void sendC2CCustomMessage(ilive::ILiveSdk *sdk, const QString &peer, int userAction, const QString &actionParam,
                          ilive::SuccessCallback onOk, ilive::ErrorCallback onErr, void *ctx);
void sendGroupCustomMessage(ilive::ILiveSdk *sdk, int userAction, const QString &actionParam,
                            ilive::SuccessCallback onOk, ilive::ErrorCallback onErr, void *ctx);

using Handler = std::function<void(int userAction, const QString &actionParam)>;
// Hands the action and parameter of a custom element's data to handler;
// data that is no JSON object reaches nothing (false). A missing or
// non-numeric "userAction" reads 0, a missing "actionParam" empty.
bool parseCustomMessage(const QByteArray &data, const Handler &handler);
// Every custom element of a received message, in order.
void parseMessage(const ilive::Message &message, const Handler &handler);

} // namespace LiveCustomMessage

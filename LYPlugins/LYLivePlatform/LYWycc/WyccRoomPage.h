#pragma once

#include <QString>

// What a CC room page and the login-identifier service tell the chat page:
// the four room numbers of the page's room-data script, each as
// "<member>: '<value>'" with the member named in the singular or plural
// (roomId or roomIds, ...), and the service's "uuid".
namespace WyccRoomPage {

struct Numbers
{
    QString roomId;
    QString gameType;
    QString subcId;
    QString anchorId;

    bool complete() const
    {
        return !roomId.isEmpty() && !gameType.isEmpty() && !subcId.isEmpty() && !anchorId.isEmpty();
    }
};

// The first match of each member; empty where the page has none.
Numbers numbers(const QString &page);

// The string member "uuid" of the service's JSON reply; empty otherwise.
QString uuid(const QString &reply);

} // namespace WyccRoomPage

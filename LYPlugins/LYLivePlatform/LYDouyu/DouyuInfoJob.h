#pragma once

#include <QString>

// One room-figures query against Douyu's open room API, blocking the calling
// thread: the room's followers, audience, anchor weight and live state as a
// room-figures record. A room the API does not know, an error answer or a
// failed request still give a record: empty "attention" and "weight",
// "online" "-1" and "isLive" "1".
class DouyuInfoJob
{
public:
    // room: a room address or id; the part after its last "/" is the id.
    QString run(const QString &room);
};

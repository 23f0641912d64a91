#pragma once

#include <QString>

// One element of a chat poll's "msgs", read out of its JSON once. Ids,
// counts and grades arrive as numbers or as texts; they are kept as decimal
// text, "-1" when missing or not a whole number. The type is compared
// exactly.
struct LongzhuMessage
{
    QString type;     // "chat", "gift", "vipjoin", "gradeuserjoin", ...
    QString itemType; // a gift's id: msg.itemType
    QString number;   // a gift's count: msg.number
    QString content;  // a chat's text: msg.content
    QString username; // msg.user.username
    QString avatar;   // msg.user.avatar
    QString uid;      // msg.user.uid
    QString newGrade; // msg.user.newGrade
    qint64 seconds = 0; // msg.time: the milliseconds between "(" and "+", in whole seconds
};

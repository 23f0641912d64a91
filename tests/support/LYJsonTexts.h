#pragma once

#include <QByteArray>

namespace LYTest {

// The members "k<from>":<from> ... "k<to - 1>":<to - 1>, comma-separated;
// with escaped, each key's "k" is written as the escape \u006b.
inline QByteArray jsonMembers(int from, int to, bool escaped = false)
{
    QByteArray members;
    members.reserve((to - from) * 20);
    for (int i = from; i < to; ++i) {
        if (i > from)
            members += ',';
        members += escaped ? "\"\\u006b" : "\"k";
        members += QByteArray::number(i);
        members += "\":";
        members += QByteArray::number(i);
    }
    return members;
}

// One JSON object of count distinct keys (see jsonMembers).
inline QByteArray jsonObjectOfKeys(int count, bool escaped = false)
{
    return '{' + jsonMembers(0, count, escaped) + '}';
}

} // namespace LYTest

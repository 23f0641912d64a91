#pragma once

#include <QByteArray>

#include <charconv>
#include <functional>
#include <string_view>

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

// One JSON object of count distinct keys "k<n>" chosen so that the low 18
// bits of their std::hash<std::string_view> values lie below 1024: in a
// table of up to 2^18 slots indexed by those bits, probing on from a key's
// slot, they all fall into one run. About one key in 256 is such a key.
inline QByteArray jsonObjectOfCollidingKeys(int count, bool escaped = false)
{
    QByteArray object = "{";
    object.reserve(count * 24);
    char key[24] = "k";
    int found = 0;
    for (long long n = 0; found < count; ++n) {
        const char *end = std::to_chars(key + 1, key + sizeof key, n).ptr;
        const std::string_view name(key, size_t(end - key));
        if ((std::hash<std::string_view>()(name) & 0x3FFFF) >= 1024)
            continue;
        object += found++ ? ",\"" : "\"";
        object += escaped ? "\\u006b" : "k";
        object.append(key + 1, int(end - key - 1));
        object += "\":";
        object += QByteArray::number(n);
    }
    return object + '}';
}

} // namespace LYTest

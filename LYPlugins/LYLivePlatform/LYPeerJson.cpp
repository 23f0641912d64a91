/*
 * Scans JSON text for an object that repeats a key, and parses the text only when none is found.
 * The scan walks the bytes once with a stack of open objects and arrays, telling keys from values
 * by position. It checks no grammar, so malformed text that passes it is left to Qt's parser.
 */
#include "LYPeerJson.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <vector>

namespace LYPeerJson {

namespace {

struct Level
{
    // One open object or array. In an object, expectKey is true from the opening brace or a comma
    // until the next string, which is then the key; in {"a":"a"} the second string is therefore a
    // value and is not compared.
    bool isObject = false;
    bool expectKey = false;
    std::vector<QByteArray> keys;
};

// A key with escapes, as the parser will read it: parsed alone, in an array,
// where it can repeat nothing.
QByteArray decodedKey(const char *begin, const char *end)
{
    const QByteArray text = "[\"" + QByteArray(begin, int(end - begin)) + "\"]";
    const QJsonArray array = QJsonDocument::fromJson(text).array();
    return array.isEmpty() ? QByteArray(begin, int(end - begin)) : array.at(0).toString().toUtf8();
}

} // namespace

bool hasDuplicateKeys(const QByteArray &json)
{
    std::vector<Level> levels;
    size_t depth = 0;
    const char *p = json.constData();
    const char *const end = p + json.size();
    while (p < end) {
        switch (*p) {
        case '{':
        case '[':
            // Slots outlive their object and are reused at the same depth, so the old keys must be
            // cleared: {"a":{"x":1},"b":{"x":2}} repeats nothing.
            if (depth == levels.size())
                levels.emplace_back();
            levels[depth].isObject = *p == '{';
            levels[depth].expectKey = *p == '{';
            levels[depth].keys.clear();
            ++depth;
            break;
        case '}':
        case ']':
            if (depth > 0)
                --depth;
            break;
        case ',':
            if (depth > 0 && levels[depth - 1].isObject)
                levels[depth - 1].expectKey = true;
            break;
        case '"': {
            const char *const start = ++p;
            bool escaped = false;
            while (p < end && *p != '"') {
                // Steps over the escaped character too, so that \" does not end the string. A
                // backslash as the last byte carries p past end, hence the >= test after the loop.
                if (*p == '\\') {
                    escaped = true;
                    ++p;
                }
                ++p;
            }
            if (p >= end)
                return false; // an open string: the parser refuses the text
            if (depth > 0 && levels[depth - 1].expectKey) {
                Level &level = levels[depth - 1];
                level.expectKey = false;
                // Views into the text while it is read; copies only to decode.
                const QByteArray key = escaped ? decodedKey(start, p) : QByteArray::fromRawData(start, int(p - start));
                for (const QByteArray &seen : level.keys) {
                    if (seen == key)
                        return true;
                }
                level.keys.push_back(key);
            }
            break;
        }
        default:
            break;
        }
        ++p;
    }
    return false;
}

QJsonObject object(const QByteArray &json)
{
    if (hasDuplicateKeys(json))
        return QJsonObject();
    // A top-level array or a parse error also gives an empty object, so callers cannot tell these
    // from a refused text.
    return QJsonDocument::fromJson(json).object();
}

} // namespace LYPeerJson

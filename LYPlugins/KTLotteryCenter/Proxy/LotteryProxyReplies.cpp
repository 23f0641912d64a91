/*
 * Turns the proxy's raw reply bodies into verdicts and output values. The readers for /verify,
 * /check, /award and /result share one path: object() parses the body, integer() reads the field
 * that decides, and the message is copied out once the body has parsed. isPong() looks at the raw
 * bytes instead, and masked() rewrites a body for diagnostics by walking it with maskValue(). No
 * state is kept between calls, so their order does not matter.
 */
#include "LotteryProxyReplies.h"

#include "LYJsonText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include <cmath>
#include <limits>

namespace LotteryProxyReplies {

namespace {

bool isSecretKey(const QString &key)
{
    return key == QLatin1String("pwd") || key == QLatin1String("token") || key == QLatin1String("password");
}

// Replaces secret values below v; true when anything was replaced.
bool maskValue(QJsonValue &v)
{
    bool changed = false;
    if (v.isObject()) {
        QJsonObject o = v.toObject();
        for (auto it = o.begin(); it != o.end(); ++it) {
            if (isSecretKey(it.key())) {
                // The whole value goes, whatever its type: an object under "token" is replaced by
                // the text without being walked.
                it.value() = QStringLiteral("***");
                changed = true;
            } else {
                // JSON values are copies, so the recursion changes inner alone and each level has
                // to write it back. With {"data":[{"pwd":"x"}]} the change climbs from the inner
                // object to the array and then to the outer object.
                QJsonValue inner = it.value();
                if (maskValue(inner)) {
                    it.value() = inner;
                    changed = true;
                }
            }
        }
        if (changed)
            v = o;
    } else if (v.isArray()) {
        QJsonArray a = v.toArray();
        for (int i = 0; i < a.size(); ++i) {
            QJsonValue inner = a.at(i);
            if (maskValue(inner)) {
                a.replace(i, inner);
                changed = true;
            }
        }
        if (changed)
            v = a;
    }
    return changed;
}

} // namespace

bool object(const QByteArray &body, QJsonObject *out)
{
    const QJsonDocument doc = LYJsonText::read(body);
    // An array at the top level is refused as well, and *out keeps its former content on failure.
    if (!doc.isObject())
        return false;
    *out = doc.object();
    return true;
}

bool integer(const QJsonObject &o, const QString &key, int *out)
{
    const QJsonValue v = o.value(key);
    if (v.isString()) {
        bool ok = false;
        // Blanks around the digits are allowed, so " 12 " gives 12. The fixed base 10 reads "010"
        // as 10 and refuses "0x10"; text beyond the range of int fails through ok.
        const int n = v.toString().trimmed().toInt(&ok, 10);
        if (!ok)
            return false;
        *out = n;
        return true;
    }
    if (v.isDouble()) {
        const double d = v.toDouble();
        // The range has to be checked before the cast, because converting a double that does not
        // fit into int is undefined. 3.0 passes, 2.5 fails as its floor is 2, and 2147483648 fails
        // as too large.
        if (!std::isfinite(d) || std::floor(d) != d || d < std::numeric_limits<int>::min()
            || d > std::numeric_limits<int>::max())
            return false;
        *out = int(d);
        return true;
    }
    return false;
}

QString text(const QJsonObject &o, const QString &key)
{
    return o.value(key).toString();
}

bool isPong(const QByteArray &body)
{
    return body.startsWith("pong");
}

Verify verify(const QByteArray &body, int *prize, QString *message)
{
    *prize = -1;
    message->clear();
    QJsonObject o;
    int status = 0;
    // integer() runs only after object() has filled o. On this return *prize is still -1 and
    // *message empty.
    if (!object(body, &o) || !integer(o, QStringLiteral("status"), &status))
        return Verify::Failed;
    *message = text(o, QStringLiteral("msg"));
    // *prize stays -1 here too, but *message already holds the proxy's text.
    if (status == 0)
        return Verify::NotDrawn;
    // The old prize decides nothing any more, it only fills the row and the
    // relay: read as the proxy's integers are, whatever is no number being 0.
    int result = 0;
    // The return value can be ignored because integer() leaves result at 0 when it fails.
    integer(o, QStringLiteral("result"), &result);
    *prize = result;
    return Verify::DrawnBefore;
}

Check check(const QByteArray &body, QString *message)
{
    message->clear();
    QJsonObject o;
    int exists = 0;
    if (!object(body, &o) || !integer(o, QStringLiteral("exists"), &exists))
        return Check::Failed;
    *message = text(o, QStringLiteral("msg"));
    return exists == 0 ? Check::Accepted : Check::Known;
}

bool award(const QByteArray &body, int *prize, QString *message)
{
    message->clear();
    QJsonObject o;
    if (!object(body, &o))
        return false;
    *message = text(o, QStringLiteral("msg"));
    int code = 0;
    int value = 0;
    if (!integer(o, QStringLiteral("code"), &code) || code != 0)
        return false;
    // toObject() gives an empty object when "data" is missing or of another type, so integer()
    // then fails. The number goes through value first, so a negative one never reaches *prize.
    if (!integer(o.value(QStringLiteral("data")).toObject(), QStringLiteral("prize"), &value) || value < 0)
        return false;
    *prize = value;
    return true;
}

bool result(const QByteArray &body, QString *message)
{
    message->clear();
    QJsonObject o;
    if (!object(body, &o))
        return false;
    *message = text(o, QStringLiteral("msg"));
    int code = 0;
    return integer(o, QStringLiteral("code"), &code) && code == 0;
}

QByteArray masked(const QByteArray &body)
{
    const QJsonDocument doc = LYJsonText::read(body);
    if (doc.isNull()) {
        // What cannot be read cannot be masked: of a text that opens like
        // JSON, only its length is shown.
        const QByteArray start = body.trimmed().left(1);
        // The first character is taken after trimming, but the length is that of the untrimmed
        // body: two blanks followed by "{bad" are reported as 6 bytes.
        if (start == "{" || start == "[")
            return "(unreadable JSON, " + QByteArray::number(body.size()) + " bytes)";
        return body;
    }
    QJsonValue v = doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
    // With nothing to mask the caller gets the original bytes, spacing included; only a changed
    // body is written anew in compact form.
    if (!maskValue(v))
        return body;
    return v.isObject() ? QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact)
                        : QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact);
}

} // namespace LotteryProxyReplies

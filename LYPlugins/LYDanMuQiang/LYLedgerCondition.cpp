/*
 * Turns a plain condition text into a where clause with placeholders and the list of values to
 * bind to them. parse drives a Reader through column, operator and value, then either the end or
 * "and" and the next comparison. For example, user_name = 'Ann' and gift_count >= 5 gives
 * "user_name = ? and gift_count >= ?" with the values Ann and 5.
 */
#include "LYLedgerCondition.h"

#include <QStringList>

#include <cmath>

namespace {

// The column names a condition may use. Keep them in lower case: parse lowers the name it read
// before looking it up.
const QStringList &columns()
{
    static const QStringList names = {
        QStringLiteral("id"),        QStringLiteral("date_time"),  QStringLiteral("user_name"),
        QStringLiteral("gift_name"), QStringLiteral("gift_count"), QStringLiteral("gift_price"),
        QStringLiteral("platform")};
    return names;
}

// A cursor over the condition text. It keeps a reference, so the text must outlive it. A failed
// read may leave the cursor moved; parse gives up at the first failure and never retries.
class Reader
{
public:
    explicit Reader(const QString &text) : s(text) {}

    void skipBlanks()
    {
        while (pos < s.size() && s.at(pos).isSpace())
            ++pos;
    }
    bool atEnd()
    {
        skipBlanks();
        return pos >= s.size();
    }

    // Reads ASCII letters, digits and underscores; fails on an empty word or one that starts with
    // a digit.
    bool word(QString *out)
    {
        skipBlanks();
        const int start = pos;
        while (pos < s.size() && s.at(pos).unicode() < 128
               && (s.at(pos).isLetterOrNumber() || s.at(pos) == QLatin1Char('_')))
            ++pos;
        *out = s.mid(start, pos - start);
        return pos > start && !out->at(0).isDigit();
    }

    bool op(QString *out)
    {
        skipBlanks();
        // Longer operators come first: if "<" were tried before "<=", the "=" would be left over
        // and fail as a value.
        static const char *const ops[] = {"<=", ">=", "<>", "!=", "=", "<", ">"};
        for (const char *o : ops) {
            const QLatin1String candidate(o);
            if (s.midRef(pos, candidate.size()) == candidate) {
                pos += candidate.size();
                *out = candidate;
                return true;
            }
        }
        return false;
    }

    bool value(QVariant *out)
    {
        skipBlanks();
        // number() looks at the current character without a bounds check, so the end of the text
        // must be caught here.
        if (pos >= s.size())
            return false;
        if (s.at(pos) == QLatin1Char('\''))
            return quoted(out);
        return number(out);
    }

private:
    bool quoted(QVariant *out)
    {
        QString text;
        for (++pos; pos < s.size(); ++pos) {
            if (s.at(pos) != QLatin1Char('\'')) {
                text += s.at(pos);
                continue;
            }
            // A doubled quote stands for one quote inside the text: 'O''Neil' reads as O'Neil.
            if (pos + 1 < s.size() && s.at(pos + 1) == QLatin1Char('\'')) {
                text += QLatin1Char('\'');
                ++pos;
                continue;
            }
            ++pos;
            *out = text;
            return true;
        }
        return false; // no closing quote
    }

    // Accepts a sign, a fraction and an exponent. "5." and ".5" pass, "." fails for want of a
    // digit, and "1e3" becomes the double 1000.
    bool number(QVariant *out)
    {
        const int start = pos;
        auto digits = [this] {
            const int from = pos;
            while (pos < s.size() && s.at(pos) >= QLatin1Char('0') && s.at(pos) <= QLatin1Char('9'))
                ++pos;
            return pos - from;
        };
        if (s.at(pos) == QLatin1Char('+') || s.at(pos) == QLatin1Char('-'))
            ++pos;
        int mantissa = digits();
        bool integral = true;
        if (pos < s.size() && s.at(pos) == QLatin1Char('.')) {
            ++pos;
            mantissa += digits();
            integral = false;
        }
        if (mantissa == 0)
            return false;
        if (pos < s.size() && (s.at(pos) == QLatin1Char('e') || s.at(pos) == QLatin1Char('E'))) {
            ++pos;
            if (pos < s.size() && (s.at(pos) == QLatin1Char('+') || s.at(pos) == QLatin1Char('-')))
                ++pos;
            if (digits() == 0)
                return false;
            integral = false;
        }
        // "5abc" is no number.
        if (pos < s.size() && !s.at(pos).isSpace())
            return false;
        const QString text = s.mid(start, pos - start);
        bool ok = false;
        if (integral) {
            // Whole numbers too large for 64 bits, such as 9223372036854775808, fall through and
            // are kept as a double.
            const qlonglong n = text.toLongLong(&ok);
            if (ok) {
                *out = n;
                return true;
            }
        }
        const double d = text.toDouble(&ok);
        if (!ok || !std::isfinite(d))
            return false;
        *out = d;
        return true;
    }

    const QString &s;
    int pos = 0;
};

} // namespace

// Returns false for a blank text or anything outside the grammar, and then leaves where and values
// untouched.
bool LYLedgerCondition::parse(const QString &condition, QString *where, QVariantList *values)
{
    Reader in(condition);
    QString sql;
    QVariantList bound;
    if (in.atEnd())
        return false;
    for (;;) {
        QString column, op;
        QVariant value;
        // The order matters: each read moves the cursor, and || stops at the first part that does
        // not fit.
        if (!in.word(&column) || !columns().contains(column.toLower()) || !in.op(&op) || !in.value(&value))
            return false;
        // Only a listed column name and a known operator enter the SQL; the value itself goes into
        // bound, in the order of the question marks.
        sql += column.toLower() + QLatin1Char(' ') + op + QLatin1String(" ?");
        bound.append(value);
        if (in.atEnd())
            break;
        // "or" is refused here; a trailing "and" fails in the next round, where no column follows.
        QString joint;
        if (!in.word(&joint) || joint.compare(QLatin1String("and"), Qt::CaseInsensitive) != 0)
            return false;
        sql += QLatin1String(" and ");
    }
    *where = sql;
    *values = bound;
    return true;
}

/*
 * Turns decimal character references in page text into characters and collects regex captures. A
 * reference's digits are parsed to a number, encoded as UTF-8 bytes and read back into a QString.
 * The functions share no mutable state, so calls need no order.
 */
#include "LYHtmlText.h"

#include <QRegularExpression>

namespace LYHtmlText {

namespace {
const QString kMarker = QStringLiteral("&#");
} // namespace

int codePointToUtf8(unsigned codePoint, char *out, int size)
{
    int n = 0;
    if (codePoint < 0x80u)
        n = 1;
    else if (codePoint < 0x800u)
        n = 2;
    else if (codePoint < 0x10000u)
        n = 3;
    else if (codePoint < 0x200000u)
        n = 4;
    else if (codePoint < 0x4000000u)
        n = 5;
    else if (codePoint < 0x80000000u)
        n = 6;
    // Checked before the first write, so a buffer that is too small never receives a partial
    // sequence.
    if (n == 0 || n > size || !out)
        return 0;
    if (n == 1) {
        out[0] = char(codePoint);
        return 1;
    }
    static const unsigned char lead[7] = {0, 0, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};
    // The lead byte takes the bits above the six-bit groups: 20320 (0x4F60) has n = 3 and gives E4
    // BD A0.
    out[0] = char(lead[n] | (codePoint >> (6 * (n - 1))));
    for (int k = 1; k < n; ++k)
        out[k] = char(0x80u | ((codePoint >> (6 * (n - 1 - k))) & 0x3Fu));
    return n;
}

QString decimalToText(const QString &decimal)
{
    bool ok = false;
    const int n = decimal.toInt(&ok, 10);
    if (!ok || n <= 0)
        return QString();
    // Six bytes always suffice, since a positive int stays below 2^31.
    char buffer[6];
    const int len = codePointToUtf8(unsigned(n), buffer, int(sizeof buffer));
    return QString::fromUtf8(buffer, len);
}

QString decodeReferencesInText(QString text)
{
    text.remove(QLatin1Char('"'));
    if (!text.contains(kMarker) || !text.contains(QLatin1Char(';')))
        return text;
    QString result;
    const QStringList pieces = text.split(QLatin1Char(';'), Qt::KeepEmptyParts);
    for (QString piece : pieces) {
        if (!piece.contains(kMarker) || piece.size() < 7) {
            result += piece;
        } else if (piece.size() == 7) {
            result += decimalToText(piece.remove(kMarker));
        } else {
            // Seven is the marker plus five digits: "ab&#20320" keeps "ab" and decodes "20320".
            result += piece.left(piece.size() - 7);
            result += decimalToText(piece.right(5));
        }
    }
    return result;
}

QStringList allMatches(const QString &text, const QString &pattern)
{
    QStringList result;
    // The platforms' patterns were written for ECMAScript over bytes, where
    // "." stops at a carriage return as well as at a line feed.
    const QRegularExpression re(QStringLiteral("(*ANYCRLF)") + pattern);
    if (!re.isValid())
        return result;
    QRegularExpressionMatchIterator it = re.globalMatch(text);
    while (it.hasNext())
        result << it.next().captured(1);
    return result;
}

} // namespace LYHtmlText

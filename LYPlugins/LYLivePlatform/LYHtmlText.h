#pragma once

#include <QString>
#include <QStringList>

// Rules for reading texts out of the platforms' web pages, for dialogs and
// workers alike (LYBasicLiveChannel offers them to its subclasses too).
namespace LYHtmlText {

// UTF-8 in the six-byte form (code points below 2^31). Returns the number of
// bytes written to out, 0 (writing nothing) when the code point is 2^31 or
// more or needs more than size bytes.
int codePointToUtf8(unsigned codePoint, char *out, int size);

// A decimal code point as text; empty for 0, negatives and non-numbers.
QString decimalToText(const QString &decimal);

// Decimal character references that follow other text in their piece
// ("&#20320;"): double quotes are dropped; the text is cut at every ";"; a
// piece with "&#" of exactly 7 characters is a reference, a longer one keeps
// its head and decodes its last 5 characters (five-digit references only),
// a shorter one stays as it is. A text without a ";" holds no complete
// reference and is only stripped of its double quotes.
QString decodeReferencesInText(QString text);

// Capture group 1 of every match of pattern in text, in order (empty for a
// match whose group took no part). An invalid pattern gives no matches.
QStringList allMatches(const QString &text, const QString &pattern);

} // namespace LYHtmlText

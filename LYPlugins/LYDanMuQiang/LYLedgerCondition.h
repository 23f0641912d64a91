#pragma once

#include <QString>
#include <QVariantList>

// A row condition of the gift ledger, read from text without pasting any of
// it into SQL: comparisons "<column> <op> <value>" joined by "and", where
// column is a column of the ledger's table, op one of = != <> < <= > >=,
// and value a single-quoted text ('' for a quote) or a number. Anything
// else, the empty condition included, is refused.
class LYLedgerCondition
{
public:
    // True when accepted: where is the SQL condition with one "?" per value,
    // values the values to bind in order.
    static bool parse(const QString &condition, QString *where, QVariantList *values);
};

#pragma once

#include <QString>

namespace tarvo::server {

// Turkish lower case for search: "İ"→"i", "I"→"ı", then ordinary lower case; blanks collapsed.
QString foldTurkish(const QString &text);

// A key whose plain (code point) order is Turkish alphabetical order: ç after c, ı before i, ...
QString turkishSortKey(const QString &text);

// True when the text has the Turkish mobile form 5XXXXXXXXX.
bool validMobile(const QString &text);

// True for exactly eleven digits, the first not 0, with both check digits right.
bool validTckn(const QString &text);

// A valid TCKN built from nine leading digits (the first not 0); used by the demo data.
QString tcknFromPrefix(const QString &nineDigits);

} // namespace tarvo::server

/*
 * Normalises Turkish text for search and sorting, and checks the shapes of mobile numbers and TCKN
 * identity numbers. turkishSortKey builds on foldTurkish, and tcknFromPrefix computes the same two
 * check digits that validTckn tests.
 */
#include "domain/text.h"

#include <QRegularExpression>

namespace tarvo::server {

QString foldTurkish(const QString &text)
{
    QString out;
    out.reserve(text.size());
    // Starting as if just after a blank drops leading blanks. Runs collapse to one space, and the
    // one trailing space is chopped below: "  Ali   IŞIK " → "ali ışık".
    bool lastSpace = true;
    for (QChar c : text) {
        if (c.isSpace()) {
            if (!lastSpace)
                out += QLatin1Char(' ');
            lastSpace = true;
            continue;
        }
        lastSpace = false;
        if (c == QLatin1Char('I'))
            out += QChar(0x0131);
        else if (c == QChar(0x0130))
            out += QLatin1Char('i');
        else if (c == QChar(0x0307)) // combining dot left over from a decomposed "İ"
            continue;
        else
            out += c.toLower();
    }
    if (out.endsWith(QLatin1Char(' ')))
        out.chop(1);
    return out;
}

QString turkishSortKey(const QString &text)
{
    static const QString alphabet = QStringLiteral("0123456789aâbcçdefgğhıiîjklmnoöpqrsştuûüvwxyz");
    const QString folded = foldTurkish(text);
    QString key;
    key.reserve(folded.size());
    for (QChar c : folded) {
        const qsizetype at = alphabet.indexOf(c);
        // Letters move to a private block above every other character, in alphabet order.
        key += at >= 0 ? QChar(char16_t(0x3000 + at)) : c;
    }
    return key;
}

bool validMobile(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("^5\\d{9}$"));
    return re.match(text).hasMatch();
}

bool validTckn(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("^[1-9][0-9]{10}$"));
    if (!re.match(text).hasMatch())
        return false;
    int d[11];
    for (int k = 0; k < 11; ++k)
        d[k] = text.at(k).unicode() - '0';
    const int odd = d[0] + d[2] + d[4] + d[6] + d[8];
    const int even = d[1] + d[3] + d[5] + d[7];
    // The tenth digit is (7 × odd-place sum − even-place sum) mod 10. The +10 and the second %
    // keep it non-negative: 7 − 29 = −22 → −2 → 8 → 8.
    const int tenth = ((odd * 7 - even) % 10 + 10) % 10;
    int sum = 0;
    for (int k = 0; k < 10; ++k)
        sum += d[k];
    return d[9] == tenth && d[10] == sum % 10;
}

QString tcknFromPrefix(const QString &nineDigits)
{
    int d[9];
    for (int k = 0; k < 9; ++k)
        d[k] = nineDigits.at(k).unicode() - '0';
    const int odd = d[0] + d[2] + d[4] + d[6] + d[8];
    const int even = d[1] + d[3] + d[5] + d[7];
    const int tenth = ((odd * 7 - even) % 10 + 10) % 10;
    int sum = tenth;
    for (int k = 0; k < 9; ++k)
        sum += d[k];
    return nineDigits + QString::number(tenth) + QString::number(sum % 10);
}

} // namespace tarvo::server

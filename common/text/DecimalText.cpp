#include "common/text/DecimalText.h"


#include <cmath>

double parseDecimalText(const QString &text)
{
    // The longest start of the trimmed text of the form
    // [+-]?(\d+(\.\d*)?|\.\d+)([eE][+-]?\d+)?, digits being any decimal digit
    // (those that are not 0-9 then make no number). Scanned by hand: a
    // regular expression cost every program's start a compilation.
    const QString t = text.trimmed();
    qsizetype i = 0;
    const auto sign = [&t](qsizetype at) { return at < t.size() && (t[at] == u'+' || t[at] == u'-'); };
    const auto digitsFrom = [&t](qsizetype at) {
        while (at < t.size() && t[at].isDigit())
            ++at;
        return at;
    };
    if (sign(i))
        ++i;
    const qsizetype wholeEnd = digitsFrom(i);
    const bool whole = wholeEnd > i;
    i = wholeEnd;
    if (i < t.size() && t[i] == u'.') {
        const qsizetype fractionEnd = digitsFrom(i + 1);
        if (!whole && fractionEnd == i + 1)
            return 0.0;
        i = fractionEnd;
    } else if (!whole) {
        return 0.0;
    }
    if (i < t.size() && (t[i] == u'e' || t[i] == u'E')) {
        const qsizetype digits = sign(i + 1) ? i + 2 : i + 1;
        const qsizetype exponentEnd = digitsFrom(digits);
        if (exponentEnd > digits)
            i = exponentEnd;
    }
    bool ok = false;
    const double value = QStringView(t).left(i).toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0.0;
}

#include "payments/import/ImportConversions.h"

#include "common/settings/PaymentSettings.h"
#include "payments/pay/Money.h"

#include <QLocale>

#include <cmath>
#include <limits>

namespace {

inline bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

inline bool isLeadingBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

} // namespace

namespace {

// The leading decimal number of text. *pence is set when the text gives the
// value exactly at pence: at most two decimals, no exponent, few enough
// digits that the double reads back as the same text.
double leadingNumber(const QString &text, bool *pence)
{
    *pence = false;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && isLeadingBlank(text[i]))
        ++i;
    const qsizetype start = i;
    bool negative = false;
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
        negative = text[i++] == QLatin1Char('-');
    qsizetype digits = 0;
    qint64 mantissa = 0;
    while (i < n && isDigit(text[i])) {
        if (digits < 18)
            mantissa = mantissa * 10 + (text[i].unicode() - '0');
        ++i;
        ++digits;
    }
    qsizetype fraction = 0;
    if (i < n && text[i] == QLatin1Char('.')) {
        qsizetype j = i + 1;
        while (j < n && isDigit(text[j])) {
            if (digits + fraction < 18)
                mantissa = mantissa * 10 + (text[j].unicode() - '0');
            ++j;
            ++fraction;
        }
        if (digits + fraction > 0)
            i = j;
    }
    if (digits + fraction == 0)
        return 0.0;
    bool exponent = false;
    if (i < n && (text[i] == QLatin1Char('e') || text[i] == QLatin1Char('E'))) {
        qsizetype j = i + 1;
        if (j < n && (text[j] == QLatin1Char('+') || text[j] == QLatin1Char('-')))
            ++j;
        const qsizetype expStart = j;
        while (j < n && isDigit(text[j]))
            ++j;
        if (j > expStart) {
            i = j;   // an "e" without digits is not part of the number
            exponent = true;
        }
    }
    if (!exponent && digits + fraction <= 15 && fraction <= 2) {
        // Both operands are exact doubles and the division rounds once, so
        // this is the double nearest the decimal text, as a full parse gives.
        static const double scale[] = {1.0, 10.0, 100.0};
        const double value = double(mantissa) / scale[fraction];
        *pence = true;
        return negative ? -value : value;
    }
    bool ok = false;
    // The C locale: the file always writes "." whatever the user's locale.
    const double value = QLocale::c().toDouble(QStringView(text).mid(start, i - start), &ok);
    // Out of range (1e999) is no amount anyone meant: read as no number.
    return ok && std::isfinite(value) ? value : 0.0;
}

} // namespace

double importNumber(const QString &text)
{
    bool pence = false;
    return leadingNumber(text, &pence);
}

double importAmount(const QString &text)
{
    bool pence = false;
    const double value = leadingNumber(text, &pence);
    // At most two decimals and 15 digits: "%0.2f" would give the same text
    // back, so the value already is at pence.
    return pence ? value : roundToPence(value);
}

int importMinutes(const QString &text)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && isLeadingBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
        negative = text[i++] == QLatin1Char('-');
    qint64 value = 0;
    const qint64 limit = std::numeric_limits<int>::max();
    while (i < n && isDigit(text[i])) {
        // Absurd lengths stay at the largest whole number rather than wrap.
        value = std::min(limit, value * 10 + (text[i].unicode() - '0'));
        ++i;
    }
    return int(negative ? -value : value);
}

int importExtra(const QString &text)
{
    if (text == QLatin1String("Y"))
        return 1;
    if (text == QLatin1String("N"))
        return -1;
    return 0;
}

double importAnnuity(const QString &text, const PaymentSettings &settings)
{
    if (text == QLatin1String("999"))
        return roundToPence(settings.SoloMode ? 0.0 : settings.DefaultSuperannuation);
    return importAmount(text);
}

QDate importDate(const QString &text)
{
    static const char months[] = "janfebmaraprmayjunjulaugsepoctnovdec";
    QStringView t = QStringView(text).trimmed();

    // A run of digits of an allowed length at the front of t, taken off it;
    // -1 when there is none.
    auto number = [&t](qsizetype minLength, qsizetype maxLength) {
        qsizetype length = 0;
        int value = 0;
        // Digits past the longest allowed run are counted, never added: a
        // run of eleven digits would overflow the value.
        while (length < t.size() && isDigit(t[length])) {
            if (length < maxLength)
                value = value * 10 + (t[length].unicode() - '0');
            ++length;
        }
        if (length < minLength || length > maxLength)
            return -1;
        t = t.mid(length);
        return value;
    };
    auto skip = [&t](QChar separator) {
        qsizetype length = 0;
        while (length < t.size() && t[length] == separator)
            ++length;
        t = t.mid(length);
        return length;
    };

    const int day = number(1, 2);
    if (day < 0 || t.isEmpty())
        return QDate();
    int month = 0;
    if (t[0] == QLatin1Char('/')) {
        // 1/11/2026 or 01/11/2026, day first.
        t = t.mid(1);
        month = number(1, 2);
        if (month < 0 || t.isEmpty() || t[0] != QLatin1Char('/'))
            return QDate();
        t = t.mid(1);
    } else {
        // 1 Nov 2026 or 01 NOV 2026.
        if (skip(QLatin1Char(' ')) == 0 || t.size() < 3)
            return QDate();
        for (int m = 0; m < 12 && month == 0; ++m) {
            bool same = true;
            for (int k = 0; k < 3 && same; ++k)
                same = t[k].toLower() == QLatin1Char(months[3 * m + k]);
            if (same)
                month = m + 1;
        }
        t = t.mid(3);
        if (month == 0 || skip(QLatin1Char(' ')) == 0)
            return QDate();
    }
    const int year = number(4, 4);
    if (year < 0 || !t.isEmpty())
        return QDate();
    return QDate(year, month, day);   // invalid when the day does not exist
}

void fillEmptyFields(QStringList *fields)
{
    static const QString space = QStringLiteral(" ");
    for (QString &field : *fields)
        if (field.isEmpty())
            field = space;
}

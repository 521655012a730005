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

double ImportNumber(const QString &text)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && isLeadingBlank(text[i]))
        ++i;
    const qsizetype start = i;
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
        ++i;
    qsizetype digits = 0;
    while (i < n && isDigit(text[i]))
        ++i, ++digits;
    if (i < n && text[i] == QLatin1Char('.')) {
        qsizetype j = i + 1;
        qsizetype fraction = 0;
        while (j < n && isDigit(text[j]))
            ++j, ++fraction;
        if (digits + fraction > 0) {
            i = j;
            digits += fraction;
        }
    }
    if (digits == 0)
        return 0.0;
    if (i < n && (text[i] == QLatin1Char('e') || text[i] == QLatin1Char('E'))) {
        qsizetype j = i + 1;
        if (j < n && (text[j] == QLatin1Char('+') || text[j] == QLatin1Char('-')))
            ++j;
        const qsizetype expStart = j;
        while (j < n && isDigit(text[j]))
            ++j;
        if (j > expStart)
            i = j;   // an "e" without digits is not part of the number
    }
    bool ok = false;
    // The C locale: the file always writes "." whatever the user's locale.
    const double value = QLocale::c().toDouble(QStringView(text).mid(start, i - start), &ok);
    // Out of range (1e999) is no amount anyone meant: read as no number.
    return ok && std::isfinite(value) ? value : 0.0;
}

double ImportAmount(const QString &text)
{
    return roundToPence(ImportNumber(text));
}

int ImportMinutes(const QString &text)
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

int ImportExtra(const QString &text)
{
    if (text == QLatin1String("Y"))
        return 1;
    if (text == QLatin1String("N"))
        return -1;
    return 0;
}

double ImportAnnuity(const QString &text, const PaymentSettings &settings)
{
    if (text == QLatin1String("999"))
        return roundToPence(settings.SoloMode ? 0.0 : settings.DefaultSuperannuation);
    return ImportAmount(text);
}

QDate ImportDate(const QString &text)
{
    static const char *const months[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                         "jul", "aug", "sep", "oct", "nov", "dec"};
    const QStringView t = QStringView(text).trimmed();

    // Day, month and year as numbers; any part that is not all digits fails.
    auto number = [](QStringView part, qsizetype minLength, qsizetype maxLength) {
        if (part.size() < minLength || part.size() > maxLength)
            return -1;
        int value = 0;
        for (QChar c : part) {
            if (!isDigit(c))
                return -1;
            value = value * 10 + (c.unicode() - '0');
        }
        return value;
    };

    const auto slashParts = t.split(QLatin1Char('/'));
    if (slashParts.size() == 3) {
        const int day = number(slashParts[0], 1, 2);
        const int month = number(slashParts[1], 1, 2);
        const int year = number(slashParts[2], 4, 4);
        if (day < 0 || month < 0 || year < 0)
            return QDate();
        return QDate(year, month, day);   // invalid when the day does not exist
    }

    const auto parts = t.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() != 3 || parts[1].size() != 3)
        return QDate();
    const int day = number(parts[0], 1, 2);
    const int year = number(parts[2], 4, 4);
    int month = 0;
    for (int m = 0; m < 12; ++m)
        if (parts[1].compare(QLatin1String(months[m]), Qt::CaseInsensitive) == 0)
            month = m + 1;
    if (day < 0 || year < 0 || month == 0)
        return QDate();
    return QDate(year, month, day);
}

void FillEmptyFields(QStringList *fields)
{
    static const QString space = QStringLiteral(" ");
    for (QString &field : *fields)
        if (field.isEmpty())
            field = space;
}

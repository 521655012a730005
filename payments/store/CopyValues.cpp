/*
 * Tests the type of a value read through Qt SQL and converts it for the column it goes to.
 * storable() hands back a value that does not fit unchanged, so a refusal by a strict target shows
 * only in *problem, which is never cleared here.
 */
#include "payments/store/CopyValues.h"

#include <QDate>

#include <cmath>

bool isNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

bool isWholeNumber(const QVariant &value)
{
    if (value.typeId() != QMetaType::Double)
        return isNumber(value) && value.typeId() != QMetaType::Float;
    const double number = value.toDouble();
    // The limit lies below 2^53 (9007199254740992), up to which a double holds each whole number.
    // 12.0 passes and 12.5 fails; NaN fails the first test, infinity the second.
    return std::trunc(number) == number && std::fabs(number) < 9.0e15;
}

QVariant storable(const QVariant &value, ColumnType kind, bool strictTarget, QString *problem)
{
    if (value.isNull())
        return value;
    switch (kind) {
    case ColumnType::Text:
    case ColumnType::CasedText:
        return value.typeId() == QMetaType::QString ? value : QVariant(value.toString());
    case ColumnType::Money:
        if (isNumber(value))
            return value.toDouble();
        if (strictTarget)
            *problem = QStringLiteral("is not an amount");
        return value;
    case ColumnType::Whole:
    case ColumnType::RecordKey:
    case ColumnType::OrderKey:
        if (isWholeNumber(value))
            return value.toLongLong();
        if (strictTarget)
            *problem = QStringLiteral("is not a whole number");
        return value;
    case ColumnType::Date:
        // A target that is not strict gets the date as ISO text, such as 2024-03-05.
        if (value.typeId() == QMetaType::QDate)
            return strictTarget ? value : QVariant(value.toDate().toString(Qt::ISODate));
        if (strictTarget) {
            const QString text = value.toString();
            const QDate date = QDate::fromString(text, Qt::ISODate);
            // The length test refuses text with more after the date, such as 2024-03-05T10:00,
            // instead of dropping the time.
            if (text.size() == 10 && date.isValid())
                return date;
            *problem = QStringLiteral("is not a date (YYYY-MM-DD)");
        }
        return value;
    }
    return value;
}

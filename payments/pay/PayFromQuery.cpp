/*
 * Turns rows read through Qt SQL into the plain numbers and flags that the pay rules take, then
 * runs those rules. A contractor row yields its rate and two flags by column position, from either
 * a record or a bare value list, through one shared template. An open shift query is added up row
 * by row into unrounded sums. The last function joins both halves and reports failure only through
 * its error text.
 */
#include "payments/pay/PayFromQuery.h"

#include "common/text/DecimalText.h"

double payNumber(const QVariant &value)
{
    // An invalid variant is null too, so a column missing from the row reads as 0.
    if (value.isNull())
        return 0.0;
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return value.toDouble();
    default:
        // SQLite keeps a value that does not look like a number as text in a
        // numeric column; read it as the rest of the program reads numbers.
        return parseDecimalText(value.toString());
    }
}

ContractorPayInputs contractorPayInputs(const QSqlRecord &header)
{
    return contractorPayInputs(header, PayInputColumns(header));
}

QStringList PayInputColumns::names()
{
    return {QStringLiteral("annuity"), QStringLiteral("nosolo"), QStringLiteral("paygross")};
}

PayInputColumns::PayInputColumns(const QSqlRecord &columns)
{
    const QStringList name = names();
    // The indexes follow the order of names(), so change both together. A missing column stays -1,
    // which the readers turn into a null value.
    annuity = columns.indexOf(name[0]);
    nosolo = columns.indexOf(name[1]);
    paygross = columns.indexOf(name[2]);
}

namespace {

// value(position) gives the column's value, null where it is missing.
template<class Value>
ContractorPayInputs readPayInputs(Value value, const PayInputColumns &columns)
{
    ContractorPayInputs in;
    in.annuity = payNumber(value(columns.annuity));
    in.nosolo = value(columns.nosolo).toString();
    in.paygross = value(columns.paygross).toString();
    return in;
}

} // namespace

ContractorPayInputs contractorPayInputs(const QSqlRecord &header, const PayInputColumns &columns)
{
    return readPayInputs([&header](int position) { return header.value(position); }, columns);
}

ContractorPayInputs contractorPayInputs(const QVariantList &header, const PayInputColumns &columns)
{
    // Unlike QSqlRecord::value, QList::at must not be given -1, so a missing column is caught
    // here.
    return readPayInputs([&header](int position) { return position < 0 ? QVariant() : header.at(position); },
                         columns);
}

bool sumShiftQuery(QSqlQuery &shiftQuery, ShiftSums *sums, QString *error)
{
    *sums = ShiftSums();
    if (!shiftQuery.isActive()) {
        *error = QStringLiteral("The shift query is not open.");
        return false;
    }
    // Column positions once, not a name look-up per value.
    const QSqlRecord columns = shiftQuery.record();
    int positions[3];
    const QString names[3] = {QStringLiteral("Net"), QStringLiteral("superfee"), QStringLiteral("nonsuperfee")};
    for (int i = 0; i < 3; ++i) {
        positions[i] = columns.indexOf(names[i]);
        if (positions[i] < 0) {
            *error = QStringLiteral("The shift query has no column %1.").arg(names[i]);
            return false;
        }
    }
    // A forward-only query cannot go back, so it must arrive before its first row; any other is
    // rewound.
    bool more = shiftQuery.isForwardOnly() ? shiftQuery.next() : shiftQuery.first();
    while (more) {
        // Null amounts add nothing: Net values 100, null and 50 sum to 150.
        sums->add({payNumber(shiftQuery.value(positions[0])), payNumber(shiftQuery.value(positions[1])),
                   payNumber(shiftQuery.value(positions[2]))});
        more = shiftQuery.next();
    }
    // Leaves a scrollable query on its first row, not where the caller had it.
    if (!shiftQuery.isForwardOnly())
        shiftQuery.first();
    error->clear();
    return true;
}

PaymentFigures CalculatePayment(const QSqlRecord &header, QSqlQuery &shiftQuery, const PaymentRules &rules,
                                QString *error)
{
    // Checked first, since a missing column would otherwise pass silently as rate 0 or an unset
    // flag.
    for (const char *name : {"annuity", "nosolo", "paygross"}) {
        if (header.indexOf(QLatin1String(name)) < 0) {
            *error = QStringLiteral("The contractor row has no column %1.").arg(QLatin1String(name));
            return PaymentFigures();
        }
    }
    ShiftSums sums;
    if (!sumShiftQuery(shiftQuery, &sums, error))
        return PaymentFigures();
    return CalculatePayment(contractorPayInputs(header), sums, rules);
}

#include "payments/check/MonthData.h"

#include "payments/pay/DataSetPay.h"
#include "payments/store/PaymentStore.h"
#include "payments/store/Statement.h"

#include <QMap>
#include <QSqlQuery>
#include <QVariant>

bool readMonthData(const PaymentStore &store, const QString &dataSet, const PaymentRules &rules, MonthData *month,
                   QString *error)
{
    month->dataSet = dataSet;
    month->contractors.clear();
    month->shifts.clear();
    QList<ContractorPay> pay;
    if (!PayOfDataSet(store, dataSet, rules, &pay, error,
                      {QStringLiteral("id"), QStringLiteral("sname"), QStringLiteral("email")}))
        return false;
    for (const ContractorPay &row : std::as_const(pay)) {
        MonthContractor c;
        c.id = row.header.value(QStringLiteral("id")).toString();
        c.sname = row.header.value(QStringLiteral("sname")).toString();
        c.email = row.header.value(QStringLiteral("email")).toString();
        c.annuity = row.header.value(QStringLiteral("annuity")).toDouble();
        c.noSolo = isYesFlag(row.header.value(QStringLiteral("nosolo")).toString());
        c.payGross = isYesFlag(row.header.value(QStringLiteral("paygross")).toString());
        c.net = row.figures.net;
        month->contractors.append(c);
    }
    QSqlQuery query(store.database());
    query.setForwardOnly(true);
    if (!runStatement(query,
                      QStringLiteral("SELECT recno, id, Shift_Date, Times, Location FROM Details WHERE DataSet = ?"
                                     " ORDER BY recno"),
                      {dataSet}, error))
        return false;
    while (query.next())
        month->shifts.append({query.value(0).toInt(), query.value(1).toString(), query.value(2).toDate(),
                              query.value(3).toString(), query.value(4).toString()});
    return true;
}

bool earlierDataSet(const PaymentStore &store, const QString &dataSet, QString *earlier, QString *error)
{
    earlier->clear();
    QSqlQuery query(store.database());
    query.setForwardOnly(true);
    if (!runStatement(query,
                      QStringLiteral("SELECT DataSet, Shift_Date, count(*) FROM Details"
                                     " GROUP BY DataSet, Shift_Date ORDER BY DataSet"),
                      {}, error))
        return false;
    QMap<QString, QList<QPair<QDate, int>>> dates;   // by name folded to lower case
    QMap<QString, QString> names;
    while (query.next()) {
        const QString name = query.value(0).toString();
        dates[name.toLower()].append({query.value(1).toDate(), query.value(2).toInt()});
        names.insert(name.toLower(), name);
    }
    const std::optional<QDate> month = monthOfDates(dates.value(dataSet.toLower()));
    if (!month)
        return true;
    std::optional<QDate> best;
    for (auto it = dates.cbegin(); it != dates.cend(); ++it) {
        const std::optional<QDate> other = monthOfDates(it.value());
        // The first by name among data sets of the same month.
        if (it.key() != dataSet.toLower() && other && *other < *month && (!best || *other > *best)) {
            best = other;
            *earlier = names.value(it.key());
        }
    }
    return true;
}

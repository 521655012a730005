/*
 * Resolves one or two typed data set names to stored ones, runs the month check on them and writes
 * the findings as tab-separated lines or as one JSON object. The options are taken out of the
 * words first, and what remains must be exactly one data set name. Error text goes to ctx.err, so
 * that ctx.out holds only findings.
 */
#include "payments/check/MonthData.h"
#include "payments/cli/CliContext.h"
#include "payments/pay/CalculatePayment.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

namespace {

// A JSON value written by Qt's own encoder; the objects are written by hand
// to keep their keys in the documented order.
QString json(const QJsonValue &value)
{
    // QJsonDocument takes only an array or an object at its top level, so the value is wrapped in
    // an array and the two brackets are cut off again: the text AB1 becomes ["AB1"], then "AB1".
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

void printJson(CliContext &ctx, const QString &dataSet, const QString &against, const QList<MonthFinding> &findings)
{
    ctx.out << "{\"dataset\": " << json(dataSet)
            << ", \"against\": " << (against.isEmpty() ? QStringLiteral("null") : json(against))
            << ", \"findings\": [";
    for (int i = 0; i < findings.size(); ++i) {
        const MonthFinding &f = findings.at(i);
        QJsonArray recnos;
        for (int recno : f.recnos)
            recnos.append(recno);
        ctx.out << (i ? ", " : "") << "{\"severity\": " << json(f.severity) << ", \"kind\": " << json(f.kind)
                << ", \"id\": " << json(f.id) << ", \"sname\": " << json(f.sname) << ", \"recnos\": "
                << QString::fromUtf8(QJsonDocument(recnos).toJson(QJsonDocument::Compact)) << ", \"detail\": "
                << json(f.detail) << "}";
    }
    ctx.out << "]}\n";
}

} // namespace

// vorpay check-month DATASET [--against DATASET] [--json]: what deserves a
// look before the month is paid, one finding a line:
// SEVERITY<tab>KIND<tab>ID<tab>SNAME<tab>DETAIL. Exit 1 when any is a
// problem.
int cmdCheckMonth(CliContext &ctx, const QStringList &args)
{
    QStringList words = args;
    const bool asJson = words.removeAll(QStringLiteral("--json")) > 0;
    QString against;
    const qsizetype option = words.indexOf(QStringLiteral("--against"));
    if (option >= 0) {
        if (option + 1 >= words.size() || words.at(option + 1).startsWith(QLatin1String("--"))) {
            ctx.err << "Usage: vorpay check-month DATASET [--against DATASET] [--json]\n";
            return CliUsage;
        }
        // The value goes before the option: removing the option first would shift the value down
        // by one.
        against = words.takeAt(option + 1);
        words.removeAt(option);
    }
    if (words.size() != 1 || words.at(0).startsWith(QLatin1String("--"))) {
        ctx.err << "Usage: vorpay check-month DATASET [--against DATASET] [--json]\n";
        return CliUsage;
    }
    // The set to compare with is resolved first because selectDataSet leaves its choice in
    // ctx.state; the month being checked has to come last to remain the current one.
    if (!against.isEmpty()) {
        if (!selectDataSet(ctx, against))
            return CliFailed;
        against = ctx.state.CurrentDataSet;
    }
    if (!selectDataSet(ctx, words.at(0)))
        return CliFailed;
    const QString dataSet = ctx.state.CurrentDataSet;

    MonthCheckResult result;
    QString error;
    // The optional tells a missing --against (nullopt) from one given with an empty text, which
    // skips selectDataSet above but still reaches the check as a value.
    if (!runMonthCheck(ctx.store, dataSet, option >= 0 ? std::optional<QString>(against) : std::nullopt,
                       PaymentRules::fromSettings(ctx.state.settings), ctx.state.settings.CheckChangePercent,
                       &result, &error)) {
        ctx.err << error << "\n";
        return CliFailed;
    }
    const QList<MonthFinding> &findings = result.findings;
    if (asJson) {
        // The name is the one the result holds, not the option's text; printJson writes null when
        // it is empty.
        printJson(ctx, dataSet, result.earlier.dataSet, findings);
    } else {
        for (const MonthFinding &f : findings)
            ctx.out << f.severity << '\t' << f.kind << '\t' << terminalText(f.id) << '\t' << terminalText(f.sname)
                    << '\t' << terminalText(f.detail) << '\n';
    }
    return problemCount(findings) > 0 ? CliFailed : CliOk;
}

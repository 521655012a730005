// Times the pay of every contractor of a large data set, the way vorpay pay
// works it out, against one GROUP BY of the sqlite3 shell over the same rows
// computing the same sums. Prints figures; checks nothing.
#include "common/messages/StreamMessageService.h"
#include "payments/pay/DataSetPay.h"
#include "payments/pay/PayFromQuery.h"
#include "payments/store/PaymentStore.h"
#include "payments/store/ShiftQuery.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>

namespace {

const int kContractors = 1000;
const int kShifts = 100000;
const int kRuns = 5;
const QString kDataSet = QStringLiteral("Bench");

bool fill(PaymentStore &store, QTextStream &out)
{
    QSqlDatabase db = store.database();
    db.transaction();
    QSqlQuery h(db);
    if (!h.prepare(QStringLiteral("INSERT INTO Headers (DataSet, id, title, fname, sname, annuity, nosolo, paygross)"
                                  " VALUES (?, ?, 'Dr', ?, ?, ?, ?, ?)")))
        return false;
    for (int c = 0; c < kContractors; ++c) {
        h.addBindValue(kDataSet);
        h.addBindValue(QStringLiteral("C%1").arg(c, 4, 10, QLatin1Char('0')));
        h.addBindValue(QStringLiteral("First%1").arg(c));
        h.addBindValue(QStringLiteral("Surname%1").arg((c * 7919) % kContractors));
        h.addBindValue(double(c % 4));
        h.addBindValue(c % 10 == 0 ? QStringLiteral("Y") : QStringLiteral(" "));
        h.addBindValue(c % 7 == 0 ? QStringLiteral("Y") : QStringLiteral(" "));
        if (!h.exec()) {
            out << h.lastError().text() << '\n';
            return false;
        }
    }
    QSqlQuery d(db);
    if (!d.prepare(QStringLiteral("INSERT INTO Details VALUES (?, ?, ?, '2008-03-05', 'Base', 'Night', '18:00-23:00',"
                                  " ?, ?, ?, ?, ?, ' ', ?, ?)")))
        return false;
    for (int s = 0; s < kShifts; ++s) {
        // Shifts of all contractors interleave, as imports of several files would.
        const int c = (s * 31) % kContractors;
        const double total = 50.0 + (s % 400) * 0.37;
        d.addBindValue(s + 1);
        d.addBindValue(kDataSet);
        d.addBindValue(QStringLiteral("C%1").arg(c, 4, 10, QLatin1Char('0')));
        d.addBindValue(27.5);
        d.addBindValue(total);
        d.addBindValue((s * 13) % 120);
        d.addBindValue(30.0 + (s % 9));
        d.addBindValue((s % 3) - 1);
        d.addBindValue(s % 6 ? total : 0.0);
        d.addBindValue(s % 6 ? 0.0 : total);
        if (!d.exec()) {
            out << d.lastError().text() << '\n';
            return false;
        }
    }
    return db.commit();
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    StreamMessageService messages;

    QTemporaryDir dir;
    const QString dbPath = dir.filePath(QStringLiteral("bench.db"));
    PaymentStore store(messages);
    QString error;
    if (!store.open(dbPath, &error)) {
        err << error << '\n';
        return 1;
    }
    QElapsedTimer timer;
    timer.start();
    if (!fill(store, err)) {
        err << "could not fill the store\n";
        return 1;
    }
    out << "store: " << kContractors << " contractors, " << kShifts << " shifts, filled in " << timer.elapsed()
        << " ms\n";

    PaymentRules rules;
    rules.soloMode = true;
    rules.partSuperannuationMode = true;
    rules.defaultSuperannuation = 6;
    rules.defaultEmployerannuation = 14;

    // The windows' way: the full shift query per contractor.
    {
        QList<QString> ids;
        QSqlQuery q(store.database());
        q.exec(QStringLiteral("SELECT id FROM Headers ORDER BY sname"));
        while (q.next())
            ids << q.value(0).toString();
        timer.restart();
        double gross = 0.0;
        QSqlQuery shifts(store.database());
        shifts.setForwardOnly(true);
        for (const QString &id : ids) {
            if (!OpenShiftQuery(shifts, kDataSet, id, &error))
                return 1;
            ShiftSums sums;
            sumShiftQuery(shifts, &sums, &error);
            gross += CalculatePayment(ContractorPayInputs(), sums, rules).gross;
        }
        out << "shift query per contractor: " << QString::number(timer.nsecsElapsed() / 1e6, 'f', 1)
            << " ms, gross of all " << QString::number(gross, 'f', 2) << '\n';
    }

    // vorpay pay (one pass over the data set's amounts plus the headers) and
    // the sqlite3 shell's GROUP BY take turns, so that other load on the
    // machine falls on both alike.
    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    const QByteArray script =
        ".parameter set @ds 'Bench'\n"
        ".timer on\n"
        "SELECT id, SUM(Total + Extra * AdjustmentRate * AdjustmentTime / 60.0), SUM(superfee), SUM(nonsuperfee)"
        " FROM Details WHERE DataSet = @ds GROUP BY id;\n";
    const QRegularExpression runTime(QStringLiteral("Run Time: real ([0-9.]+)"));
    QList<double> passTimes;
    QList<double> queryTimes;
    QList<double> processTimes;
    double check = 0.0;
    for (int run = 0; run < kRuns; ++run) {
        QList<ContractorPay> rows;
        timer.restart();
        if (!PayOfDataSet(store, kDataSet, rules, &rows, &error)) {
            err << error << '\n';
            return 1;
        }
        passTimes << timer.nsecsElapsed() / 1e6;
        check = 0.0;
        for (const ContractorPay &row : rows)
            check += row.figures.gross;

        if (shell.isEmpty())
            continue;
        QProcess sqlite;
        timer.restart();
        sqlite.start(shell, {dbPath});
        sqlite.write(script);
        sqlite.closeWriteChannel();
        if (!sqlite.waitForFinished(60000)) {
            err << "sqlite3 did not finish\n";
            return 1;
        }
        processTimes << timer.nsecsElapsed() / 1e6;
        const QString output = QString::fromUtf8(sqlite.readAllStandardOutput());
        QRegularExpressionMatchIterator it = runTime.globalMatch(output);
        double last = -1;
        while (it.hasNext())
            last = it.next().captured(1).toDouble() * 1000.0;
        if (last < 0) {
            err << "no timing from sqlite3: " << QString::fromUtf8(sqlite.readAllStandardError()) << '\n';
            return 1;
        }
        queryTimes << last;
    }
    const double pass = median(passTimes);
    out << "vorpay pay (data-set pass): " << QString::number(pass, 'f', 1) << " ms (median of " << kRuns
        << "), gross of all " << QString::number(check, 'f', 2) << '\n';
    if (shell.isEmpty()) {
        out << "sqlite3 shell not installed: no comparison\n";
        return 0;
    }
    const double query = median(queryTimes);
    const double process = median(processTimes);
    out << "sqlite3 GROUP BY: " << QString::number(query, 'f', 1) << " ms (.timer), "
        << QString::number(process, 'f', 1) << " ms (whole process)\n";
    out << "ratio vorpay pass / GROUP BY: " << QString::number(pass / query, 'f', 2) << " (query time), "
        << QString::number(pass / process, 'f', 2) << " (process time); goal at most 2\n";
    return 0;
}

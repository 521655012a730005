// Times `vorpay check-month` over two generated months (the second against
// the first) against `vorpay pay` of one of them, whole processes taking
// turns, and the month check's own passes in this process. Prints figures;
// checks nothing.
//
//   build/bin/bench_check [SHIFTS] [RUNS]      (defaults 100000 shifts a month, 7 runs)
#include "bench/common/BenchMonth.h"
#include "bench/common/BenchPostgres.h"
#include "common/messages/StreamMessageService.h"
#include "payments/check/MonthCheck.h"
#include "payments/check/MonthData.h"
#include "payments/pay/DataSetPay.h"
#include "payments/store/PaymentStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// With 100000 shifts this makes about 100 shifts a contractor in a month, or some 3.6 on each of
// the 28 days used, which is what makes same-evening shifts overlap.
const int kContractors = 1000;

// One store of two months with the given times: the figures of one line
// each. False when a run failed.
bool measure(const QTemporaryDir &dir, const QString &vorpay, const QString &ini, int shifts, int runs,
             MonthTimes times)
{
    // The name starts the file names below, so the two calls can share one folder and still get a
    // store each.
    const QString name = times == MonthTimes::Rota ? QStringLiteral("rota") : QStringLiteral("evening");
    std::printf("\n%s\n", times == MonthTimes::Rota
                               ? "shifts on a day's rota of five slots (the goal's month):"
                               : "every shift 18:30-23:00, so most of a contractor's shifts of a day overlap"
                                 " (the worst case, for the record):");
    const QString november = dir.filePath(name + QStringLiteral("-november.pay"));
    const QString october = dir.filePath(name + QStringLiteral("-october.pay"));
    const QString db = dir.filePath(name + QStringLiteral(".db"));
    QElapsedTimer timer;
    timer.start();
    // The order matters: October is made by rewriting the November file, so that must exist first.
    // Both imports go into the same store, where the data set names BENCH and BENCHOCT keep the
    // months apart. The first failure skips the remaining steps.
    if (!writeMonth({november, QString(), QString()}, kContractors, shifts, MonthOrder::ByDate, times)
        || !writeMonthAs(november, october, "BENCHOCT", "Oct") || !importMonth(october, db) || !importMonth(november, db)) {
        std::fprintf(stderr, "cannot make the store\n");
        return false;
    }
    std::printf("  made and imported in %.0f ms, store %lld KiB\n", timer.nsecsElapsed() / 1e6,
                (long long)(QFile(db).size() / 1024));

    StreamMessageService messages(stderr);
    // This store stays open in this process while the vorpay processes below work on the same
    // database.
    PaymentStore store(messages);
    QString error;
    if (!store.open(db, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return false;
    }
    // Solo mode and the percentages 6 and 14 repeat what bench.ini tells the vorpay processes, so
    // that the passes timed here work with the same figures.
    PaymentRules rules;
    rules.soloMode = true;
    rules.partSuperannuationMode = true;
    rules.defaultSuperannuation = 6;
    rules.defaultEmployerannuation = 14;

    const QStringList common{QStringLiteral("--settings"), ini, QStringLiteral("--db"), db};
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QList<double> earlierMs, readMs, checkMs, checkRuns, payRuns;
    qsizetype findings = 0;
    // Each turn times three passes in this process and then one check-month and one pay process,
    // so that a change in the machine's load touches all the figures alike.
    for (int run = 0; run < runs; ++run) {
        QString earlier;
        // Declared inside the loop so that each run reads into empty objects and takes nothing
        // over from the run before.
        MonthData month, before;
        timer.restart();
        // The name found here is used for the second read below, so this step has to come first.
        // It has a figure of its own because it is neither reading nor checking.
        if (!earlierDataSet(store, QStringLiteral("BENCH"), &earlier, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return false;
        }
        earlierMs << timer.nsecsElapsed() / 1e6;
        timer.restart();
        // One figure covers both reads. The earlier month is read with MonthParts::Contractors, so
        // the two calls do not ask for the same amount of work.
        if (!readMonthData(store, QStringLiteral("BENCH"), rules, &month, &error)
            || !readMonthData(store, earlier, rules, &before, &error, MonthParts::Contractors)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return false;
        }
        readMs << timer.nsecsElapsed() / 1e6;
        timer.restart();
        // The count is overwritten on each run. The data and the rules do not change between runs,
        // so the last count can stand for them all.
        findings = checkMonth(month, &before, kDefaultChangePercent).size();
        checkMs << timer.nsecsElapsed() / 1e6;

        // check-month exits 1 when it finds problems; the generated month has some.
        const double check = timedProcess(vorpay, common + QStringList{QStringLiteral("check-month"),
                                                                       QStringLiteral("BENCH")},
                                          environment, nullptr, 1);
        // The expected exit code stays at its default of 0 here, unlike for check-month above.
        const double pay = timedProcess(vorpay, common + QStringList{QStringLiteral("pay"), QStringLiteral("BENCH")},
                                        environment);
        // A run with either time missing ends the measurement, which keeps the two lists equally
        // long and free of the -1 that marks a failure.
        if (check < 0 || pay < 0)
            return false;
        checkRuns << check;
        payRuns << pay;
    }
    const double checkMedian = medianOf(checkRuns), payMedian = medianOf(payRuns);
    std::printf("  in process: earlier data set %.1f ms, both months read %.1f ms, checks %.1f ms (%lld findings)\n",
                medianOf(earlierMs), medianOf(readMs), medianOf(checkMs), (long long)findings);
    std::printf("  vorpay check-month BENCH (process): %.1f ms\n", checkMedian);
    std::printf("  vorpay pay BENCH (process):         %.1f ms\n", payMedian);
    // The goal is printed for the rota month alone; the evening month is shown without one.
    std::printf("  ratio check-month / pay: %.2f%s\n", checkMedian / payMedian,
                times == MonthTimes::Rota ? " (goal at most 2)" : "");
    return true;
}


} // namespace

// Prepares the folder and the settings that both measurements share, then runs measure once for
// each kind of shift times.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int shifts = argc > 1 ? std::max(1000, atoi(argv[1])) : 100000;
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 7;
    QTemporaryDir dir;
    // BENCH_KEEP=1 leaves the store and settings behind for a closer look.
    if (qEnvironmentVariableIsSet("BENCH_KEEP")) {
        // The folder's name is made up anew for each run, so its path is printed for whoever wants
        // to find it afterwards.
        dir.setAutoRemove(false);
        std::printf("kept in %s\n", qPrintable(dir.path()));
    }
    const QString vorpay = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("vorpay"));
    const QString ini = dir.filePath(QStringLiteral("bench.ini"));
    {
        // The file object goes out of scope here and so is closed and flushed before vorpay is
        // given its path.
        QFile file(ini);
        file.open(QIODevice::WriteOnly);
        file.write("[DEFAULTS]\nSolo=1\nSuperannuation=6\nEmployerannuation=14\n");
    }
    std::printf("bench_check: two months of %d contractors and %d shifts each, date-ordered; %s\n", kContractors,
                shifts, qPrintable(loadAverage()));

    // The second measurement runs only if the first succeeded. It generates and imports two months
    // again, because the shift times are part of the stored rows.
    if (!measure(dir, vorpay, ini, shifts, runs, MonthTimes::Rota)
        || !measure(dir, vorpay, ini, shifts, runs, MonthTimes::SameEvening))
        return 1;
    std::printf("\nmedians of %d alternating runs; %s\nreproduce: build/bin/bench_check %d %d\n", runs,
                qPrintable(loadAverage()), shifts, runs);
    return 0;
}

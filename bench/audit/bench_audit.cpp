// The audit trail's costs on a generated month: one shift edit with its
// audit row (in this process, the write included), and `vorpay approve`
// against `vorpay pay` of the same month, whole processes taking turns.
// Prints figures; checks nothing.
//
//   build/bin/bench_audit [SHIFTS] [RUNS]      (defaults 100000 shifts, 7 runs)
#include "bench/common/BenchMonth.h"
#include "bench/common/BenchPostgres.h"
#include "common/messages/StreamMessageService.h"
#include "payments/review/ShiftEditing.h"
#include "payments/store/PaymentStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int shifts = argc > 1 ? std::max(1000, atoi(argv[1])) : 100000;
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 7;
    QTemporaryDir dir;
    // BENCH_KEEP=1 leaves the store and settings behind for a closer look.
    if (qEnvironmentVariableIsSet("BENCH_KEEP")) {
        dir.setAutoRemove(false);
        std::printf("kept in %s\n", qPrintable(dir.path()));
    }
    const QString vorpay = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("vorpay"));
    const QString ini = dir.filePath(QStringLiteral("bench.ini"));
    {
        QFile file(ini);
        file.open(QIODevice::WriteOnly);
        file.write("[DEFAULTS]\nSolo=1\nSuperannuation=6\nEmployerannuation=14\n");
    }
    std::printf("bench_audit: 1000 contractors, %d shifts, date-ordered; %s\n", shifts, qPrintable(loadAverage()));
    const QString pay = dir.filePath(QStringLiteral("month.pay"));
    const QString db = dir.filePath(QStringLiteral("month.db"));
    if (!writeMonth({pay, QString(), QString()}, 1000, shifts, MonthOrder::ByDate) || !importMonth(pay, db))
        return 1;

    {
        StreamMessageService messages(stderr);
        PaymentStore store(messages);
        QString error;
        if (!store.open(db, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        // Edits of shifts all over the month, each its own transaction with
        // its audit row, as the editor's OK makes them.
        QList<double> edits;
        for (int k = 0; k < 200; ++k) {
            ShiftRecordValues values = blankShift(QDate(2026, 11, 1 + k % 28));
            values.location = QStringLiteral("Wrenford Base");
            values.times = QStringLiteral("18:30-23:00");
            values.rate = 85.0;
            values.total = 400.0 + k;
            QElapsedTimer timer;
            timer.start();
            if (!storeShiftEdit(store, QStringLiteral("BENCH"), 1 + (k * 4999) % shifts, values, &error)) {
                std::fprintf(stderr, "%s\n", qPrintable(error));
                return 1;
            }
            edits << timer.nsecsElapsed() / 1e6;
        }
        std::printf("  one shift edit with its audit row: median %.2f ms, slowest %.2f ms (goal under 5 ms;"
                    " 200 edits, each committed)\n",
                    medianOf(edits), *std::max_element(edits.cbegin(), edits.cend()));
    }

    const QStringList common{QStringLiteral("--settings"), ini, QStringLiteral("--db"), db};
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QList<double> approve, payRuns;
    for (int run = 0; run < runs; ++run) {
        const double a = timedProcess(vorpay, common + QStringList{QStringLiteral("approve"), QStringLiteral("BENCH")},
                                      environment);
        const double p = timedProcess(vorpay, common + QStringList{QStringLiteral("pay"), QStringLiteral("BENCH")},
                                      environment);
        if (a < 0 || p < 0)
            return 1;
        approve << a;
        payRuns << p;
    }
    std::printf("  vorpay approve BENCH (process): %.1f ms\n  vorpay pay BENCH (process):     %.1f ms\n"
                "  ratio approve / pay: %.2f (goal at most 1.5)\n",
                medianOf(approve), medianOf(payRuns), medianOf(approve) / medianOf(payRuns));
    std::printf("\nmedians of %d alternating runs; %s\nreproduce: build/bin/bench_audit %d %d\n", runs,
                qPrintable(loadAverage()), shifts, runs);
    return 0;
}

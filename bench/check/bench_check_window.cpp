// Times the Month Check window from the menu command to the painted window
// (the check, the twelve months' totals, the findings table and both
// charts) on a store of twelve generated months of 1,000 contractors.
// Prints figures; checks nothing.
//
//   build/bin/bench_check_window [SHIFTS] [RUNS]   (defaults 30000 shifts a month, 7 runs)
#include "bench/common/BenchMonth.h"
#include "common/messages/StreamMessageService.h"
#include "payments/check/MonthData.h"
#include "payments/pay/CalculatePayment.h"
#include "payments/state/MainState.h"
#include "payments/store/PaymentStore.h"
#include "payments/ui/check/MonthCheckWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {

const int kContractors = 1000;
// The names array in main takes its size from this. A larger number without more names would leave
// null pointers at its end, and a smaller one would not compile.
const int kMonths = 12;

} // namespace

int main(int argc, char *argv[])
{
    // This has to come before QApplication is constructed, since that is when Qt picks its
    // platform plugin. A platform already set in the environment is kept, so the window can also
    // be timed on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int shifts = argc > 1 ? std::max(1000, atoi(argv[1])) : 30000;
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 7;
    std::printf("bench_check_window: %d months of %d contractors and %d shifts each, date-ordered; platform %s; %s\n",
                kMonths, kContractors, shifts, qPrintable(QApplication::platformName()), qPrintable(loadAverage()));
    QTemporaryDir dir;
    const QString generated = dir.filePath(QStringLiteral("generated.pay"));
    const QString db = dir.filePath(QStringLiteral("months.db"));
    const char *const names[kMonths] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    QElapsedTimer timer;
    timer.start();
    // One month is generated and the loop below rewrites it twelve times, so the months differ in
    // data set name and dates but hold the same shifts.
    if (!writeMonth({generated, QString(), QString()}, kContractors, shifts, MonthOrder::ByDate, MonthTimes::Rota))
        return 1;
    for (int m = 0; m < kMonths; ++m) {
        const QString pay = dir.filePath(QStringLiteral("month%1.pay").arg(m));
        // "Jan" gives the data set JAN2026 and "Dec" gives DEC2026, the one chosen as current
        // below. The generated days stop at 28, so the dates are valid in February too.
        const QByteArray dataSet = QByteArray(names[m]).toUpper() + "2026";
        if (!writeMonthAs(generated, pay, dataSet, names[m]) || !importMonth(pay, db))
            return 1;
    }
    std::printf("made and imported in %.0f ms, store %lld KiB\n", timer.nsecsElapsed() / 1e6,
                (long long)(QFile(db).size() / 1024));

    StreamMessageService messages(stderr);
    PaymentStore store(messages);
    QString error;
    if (!store.open(db, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    MainState state;
    // Solo mode is switched on here directly; this benchmark writes no settings file.
    state.settings.SoloMode = true;
    state.CurrentDataSet = QStringLiteral("DEC2026");
    QList<double> opened, refreshed;
    qsizetype findings = 0;
    for (int run = 0; run < runs; ++run) {
        // A new window each time, as the first Check > Month Check… makes it.
        timer.restart();
        // The window is built after the clock starts, so its construction counts, and it is
        // destroyed at the end of each turn so that the next one starts afresh.
        MonthCheckWindow window(state, store, messages);
        if (!window.refresh())
            return 1;
        window.show();
        // show() leaves events waiting. Handling them and then calling repaint(), which paints at
        // once where update() would only ask for it, makes sure the painting is done before the
        // clock is read.
        QApplication::processEvents();
        window.repaint();
        opened << timer.nsecsElapsed() / 1e6;
        // Counted after the clock is read, so it adds nothing to the figure.
        findings = window.result().findings.size();
        // Refresh on the window already shown.
        timer.restart();
        // The window and its widgets exist by now, so this figure leaves out the cost of building
        // and first showing them.
        window.refresh();
        window.repaint();
        refreshed << timer.nsecsElapsed() / 1e6;
    }
    // Its parts, in this process.
    QList<double> check, totals;
    // A loop of its own, without a window, shows how much of the time goes into the check and the
    // totals.
    for (int run = 0; run < runs; ++run) {
        const PaymentRules rules = PaymentRules::fromSettings(state.settings);
        MonthCheckResult result;
        QList<MonthTotal> months;
        timer.restart();
        runMonthCheck(store, state.CurrentDataSet, std::nullopt, rules, 50.0, &result, &error);
        check << timer.nsecsElapsed() / 1e6;
        timer.restart();
        // The call is handed the two months that runMonthCheck has just put into result, so the
        // check must run first and result must live until this returns.
        readMonthTotals(store, state.CurrentDataSet, rules, 12, {&result.month, &result.earlier}, &months, &error);
        totals << timer.nsecsElapsed() / 1e6;
    }
    // These parts were timed in separate runs, so they need not add up exactly to the opening time
    // printed below.
    std::printf("  of which the check %.1f ms, the twelve months' totals %.1f ms\n", medianOf(check),
                medianOf(totals));
    // The first opening is shown beside the median because it can carry costs that later ones do
    // not repeat. first() needs a filled list, which runs being at least 1 ensures.
    std::printf("  opened and painted: median %.1f ms, first %.1f ms (goal at most 500); %lld findings\n",
                medianOf(opened), opened.first(), (long long)findings);
    std::printf("  Refresh of the open window: median %.1f ms\n", medianOf(refreshed));
    std::printf("\nmedians of %d runs; %s\nreproduce: build/bin/bench_check_window %d %d\n", runs,
                qPrintable(loadAverage()), shifts, runs);
    return 0;
}

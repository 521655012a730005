/*
 * Builds repeatable test months and imports them, with the timing and machine figures that are
 * printed beside the results. writeMonth draws one list of shifts, may reorder it, and writes each
 * row to the payment file and, on request, to matching CSV files. Row contents come from the
 * shift's serial, slot and contractor, not from its place in the list, so a sort moves rows
 * without altering them. writeMonthAs rewords such a file for another month, and importMonth loads
 * one into a store. The core helpers all read the same affinity mask.
 */
#include "bench/common/BenchMonth.h"

#include "common/messages/StreamMessageService.h"
#include "payments/import/PaymentImport.h"
#include "payments/state/MainState.h"
#include "payments/store/PaymentStore.h"

#include <QFile>
#include <QHash>
#include <QList>
#include <QStringList>

#include <sched.h>

#include <algorithm>
#include <cstdio>

namespace {

const char *const kBases[] = {"Wrenford Base", "Kelsbury Base", "Ashcombe Base", "Telephone Hub"};
const char *const kShiftNames[] = {"Evening", "Overnight", "Weekend Day"};

struct GeneratedShift
{
    int contractor;
    int day;
    int serial;   // the shift's place in the date-ordered file
    int slot;     // how many of the contractor's shifts of the day come before it
};

// Indexed by slot % 5, so a sixth shift in a day (slot 5) takes 07:00-11:00 again. The last slot
// runs past midnight.
const char *const kRota[] = {"07:00-11:00", "11:00-15:00", "15:00-19:00", "19:00-23:00", "23:00-07:00"};

// The month's shifts by date: each day's shifts go to contractors picked
// by a fixed pseudo-random sequence, so that every run makes the same file.
QList<GeneratedShift> shiftsByDate(int contractors, int shifts)
{
    QList<GeneratedShift> list;
    list.reserve(shifts);
    QHash<QPair<int, int>, int> taken;   // shifts so far by contractor and day
    // A xorshift generator: the seed must not be zero, since zero would stay zero and give every
    // shift to contractor 0.
    quint32 state = 2463534242u;
    for (int s = 0; s < shifts; ++s) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        const int contractor = int(state % quint32(contractors));
        // Spreads shifts evenly over days 1 to 28: of 100000, the last (s = 99999) gives 1 + 27 =
        // 28. The product is 64-bit because s * 28 could overflow an int.
        const int day = 1 + int(qint64(s) * 28 / shifts);
        // A new key starts at 0 and the post-increment returns the old count, so a contractor's
        // first shift of a day has slot 0.
        list.append({contractor, day, s, taken[{contractor, day}]++});
    }
    return list;
}

QByteArray idOf(int contractor)
{
    return QByteArray::number(100000 + contractor);
}

} // namespace

const char *monthOrderName(MonthOrder order)
{
    return order == MonthOrder::ByDate ? "date-ordered" : "contractor-ordered";
}

bool writeMonth(const MonthFiles &files, int contractors, int shifts, MonthOrder order, MonthTimes times)
{
    // headersCsv alone decides whether both CSV files are written; when it is set, detailsCsv must
    // name a writable file too.
    const bool csv = !files.headersCsv.isEmpty();
    QFile pay(files.pay);
    QFile headers(files.headersCsv);
    QFile details(files.detailsCsv);
    if (!pay.open(QIODevice::WriteOnly)
        || (csv && (!headers.open(QIODevice::WriteOnly) || !details.open(QIODevice::WriteOnly))))
        return false;
    pay.write("A,\"Benchmark month\"\r\nB,BENCH\r\n");
    for (int c = 0; c < contractors; ++c) {
        const QByteArray id = idOf(c);
        // Scatters surnames so that their order differs from id order: with 1000 contractors,
        // contractor 1 becomes Surname919.
        const QByteArray sname = "Surname" + QByteArray::number((c * 7919) % contractors);
        const QByteArray annuity = c % 3 ? QByteArray("999") : QByteArray("9.80");
        const QByteArray pct = "7Z" + QByteArray(1, char('A' + c % 7));
        // The same remainder picks the PCT code, so those paid gross all carry 7ZD. Contractor 45
        // is the first both paid gross and without Solo.
        const QByteArray paygross = c % 7 == 3 ? "Y" : "N";
        const QByteArray nosolo = c % 10 == 5 ? "Y" : "N";
        pay.write("H," + id + ",Dr,\"Anne Marie\"," + sname + ",\"12 Larkspur Row\",,Wrenford,Eastmarch,\"XK4 7QT\","
                  + annuity + ",gp" + id + "@example.org,QQ123456A,31" + id + "," + pct + "," + paygross + ","
                  + nosolo + "\r\n");
        if (csv)
            headers.write("BENCH," + id + ",Dr,Anne Marie," + sname + ",12 Larkspur Row, ,Wrenford,Eastmarch,XK4 7QT,"
                          + (c % 3 ? "0" : "9.8") + ",gp" + id + "@example.org,QQ123456A,31" + id + "," + pct + ","
                          + paygross + "," + nosolo + "\n");
    }
    QList<GeneratedShift> list = shiftsByDate(contractors, shifts);
    // The sort must be stable to keep each contractor's shifts in date order.
    if (order == MonthOrder::ByContractor)
        std::stable_sort(list.begin(), list.end(),
                         [](const GeneratedShift &a, const GeneratedShift &b) { return a.contractor < b.contractor; });
    // Numbers rows as written, so the same shift can have a different recno in the two orders.
    qint64 recno = 0;
    for (const GeneratedShift &g : list) {
        const int s = g.serial;
        const QByteArray id = idOf(g.contractor);
        const QByteArray day = (g.day < 10 ? "0" : "") + QByteArray::number(g.day);
        const QByteArray base = kBases[s % 4];
        const QByteArray shift = kShiftNames[s % 3];
        const bool adjusted = s % 10 == 0;
        const QByteArray when = times == MonthTimes::Rota ? kRota[g.slot % 5] : "18:30-23:00";
        // Fees vary by the pence so that the sums depend on their order.
        const int pence = 38250 + (s % 97) * 13;
        // The base fee is 4.5 hours at 85.00, or 382.50, plus up to 12.48. Rota changes only the
        // times text, never the fee.
        const QByteArray total = QByteArray::number(pence / 100.0, 'f', 2);
        // An adjustment adds 30 minutes at 85.00, which is 42.50: shift 0 has total 382.50 and
        // superfee 425.00.
        const QByteArray superfee = QByteArray::number((pence + (adjusted ? 4250 : 0)) / 100.0, 'f', 2);
        pay.write("D," + id + ",\"" + day + " Nov 2026\",\"" + base + "\",\"" + shift + "\"," + when + ",85.00," + total
                  + "," + (adjusted ? "30,85.00,Y" : "0,0,") + ","
                  + (adjusted ? "\"Late finish, last call 23:40\"" : "") + "," + superfee + ",0.00\r\n");
        if (csv)
            details.write(QByteArray::number(++recno) + ",BENCH," + id + ",2026-11-" + day + ',' + base + ',' + shift
                          + ',' + when + ",85," + QByteArray::number(pence / 100.0) + ","
                          + (adjusted ? "30,85,1" : "0,0,0") + ","
                          + (adjusted ? "\"Late finish, last call 23:40\"" : " ") + ","
                          + QByteArray::number((pence + (adjusted ? 4250 : 0)) / 100.0) + ",0\n");
    }
    // CSV files that were never opened report NoError, so one test serves both cases.
    return pay.error() == QFileDevice::NoError && headers.error() == QFileDevice::NoError
        && details.error() == QFileDevice::NoError;
}

// The two paths must differ, because opening the output empties it before the input is read.
bool writeMonthAs(const QString &from, const QString &to, const QByteArray &dataSet, const QByteArray &month)
{
    QFile in(from);
    QFile out(to);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
        return false;
    QByteArray text = in.readAll();
    // Matches the exact bytes writeMonth produces. Days stop at 28, so the new dates exist in
    // whichever month is named.
    text.replace("B,BENCH\r\n", "B," + dataSet + "\r\n").replace(" Nov 2026\"", " " + month + " 2026\"");
    return out.write(text) == text.size();
}

bool importMonth(const QString &payFile, const QString &dbPath)
{
    StreamMessageService messages(stderr, true);
    PaymentStore store(messages);
    QString error;
    if (!store.open(dbPath, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return false;
    }
    MainState state;
    const ImportResult result = ImportPaymentFile(payFile, state, store, messages);
    if (!result.stored)
        std::fprintf(stderr, "the import of %s failed\n", qPrintable(payFile));
    return result.stored;
}

// Takes a copy, so sorting leaves the caller's run order alone. An even count averages the middle
// two: 1, 2, 4, 9 gives 3.
double medianOf(QList<double> values)
{
    if (values.isEmpty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values.at(n / 2) : (values.at(n / 2 - 1) + values.at(n / 2)) / 2.0;
}

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("load average unknown");
    const QList<QByteArray> parts = file.readAll().split(' ');
    return parts.size() >= 3 ? QStringLiteral("load average %1, %2, %3").arg(QString::fromLatin1(parts[0]),
                                                                               QString::fromLatin1(parts[1]),
                                                                               QString::fromLatin1(parts[2]))
                             : QStringLiteral("load average unknown");
}

namespace {

// Empty when the mask can't be read; the callers then report an empty list, a count of 0 and core
// 0.
QList<int> allowedCoreList()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    QList<int> cores;
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return cores;
    for (int core = 0; core < CPU_SETSIZE; ++core)
        if (CPU_ISSET(core, &set))
            cores << core;
    return cores;
}

} // namespace

QString allowedCores()
{
    const QList<int> cores = allowedCoreList();
    QStringList ranges;
    for (qsizetype i = 0; i < cores.size();) {
        qsizetype j = i;
        // Extends j to the end of a consecutive run. Only runs of three or more become a range: 0,
        // 1, 2, 5, 6, 8 gives "0-2,5,6,8".
        while (j + 1 < cores.size() && cores[j + 1] == cores[j] + 1)
            ++j;
        ranges << (j > i + 1 ? QStringLiteral("%1-%2").arg(cores[i]).arg(cores[j])
                             : QString::number(cores[i]) + (j == i + 1 ? QStringLiteral(",%1").arg(cores[j]) : QString()));
        i = j + 1;
    }
    return ranges.join(QLatin1Char(','));
}

int allowedCoreCount()
{
    return int(allowedCoreList().size());
}

QString firstAllowedCore()
{
    const QList<int> cores = allowedCoreList();
    return QString::number(cores.isEmpty() ? 0 : cores.first());
}

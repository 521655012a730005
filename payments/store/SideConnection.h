#pragma once

#include <QString>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

class PaymentStore;
struct sqlite3;

// A large month read in parts at once, each on a read-only connection of its
// own in another thread.

// The store's SQLite file when a new connection would see the same rows as
// the store's connection sees now: it is not inside a transaction and runs
// no statement (a query not read to its end keeps its view of the store).
// Empty otherwise, and for a PostgreSQL store or one in memory: read all on
// the store's connection.
QString sideReadFile(const PaymentStore &store);

// A month of fewer shifts than this is read on the store's connection
// alone: side connections cost more than they save.
inline constexpr long long kSideReadFrom = 20000;

// A read-only connection to that file, for one thread; the caller closes it
// with closeSideConnection (null is fine). Null with *error saying why.
sqlite3 *openSideConnection(const QString &file, QString *error);
void closeSideConnection(sqlite3 *connection);

// How many commits of other connections the store's connection has seen
// (SQLite's data_version): the same number before and after a read on side
// connections means they all read one state of the store, the one the
// store's connection saw. -1 when it cannot be read.
long long storeDataVersion(const PaymentStore &store);

// How many connections a read in parts uses: one a core, within reason.
int sideReaders();

// Reads the record numbers first..last in consecutive ranges of size
// numbers, several at once on sideReaders() connections of their own to
// file: read(connection, from, to, part, error) runs on a reader thread,
// take(part) on the calling
// thread, range after range in record order, while later ranges are still
// being read; meanwhile(error) runs on the calling thread once the readers
// have started, before the first take. False with the first error: a
// connection that cannot be opened, a range that cannot be read, or
// meanwhile's or take's own refusal.
template<class Part, class Read, class Take, class Meanwhile>
bool readInRanges(const QString &file, long long first, long long last, long long size, Read read, Take take,
                  Meanwhile meanwhile, QString *error)
{
    const int readers = sideReaders();
    const long long span = last - first + 1;
    const int count = int((span + size - 1) / size);

    struct Slot
    {
        Part part;
        QString error;
        int state = 0;   // 0 being read, 1 read, -1 failed
    };
    std::vector<Slot> ranged(static_cast<size_t>(count));
    std::mutex lock;
    std::condition_variable ready;
    std::atomic<int> next{0};
    std::atomic<bool> stop{false};

    const auto finish = [&](int index, bool ok) {
        std::lock_guard<std::mutex> guard(lock);
        ranged[size_t(index)].state = ok ? 1 : -1;
        ready.notify_all();
    };
    const auto work = [&] {
        QString openError;
        sqlite3 *connection = openSideConnection(file, &openError);
        for (int index = next++; index < count; index = next++) {
            Slot &slot = ranged[size_t(index)];
            if (!connection) {
                slot.error = openError;
                finish(index, false);
                continue;
            }
            if (stop) {
                finish(index, false);
                continue;
            }
            const long long from = first + index * size;
            finish(index, read(connection, from, std::min(last, from + size - 1), slot.part, &slot.error));
        }
        closeSideConnection(connection);
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < std::min(readers, count); ++t)
        threads.emplace_back(work);

    bool ok = meanwhile(error);
    for (int index = 0; index < count && ok; ++index) {
        Slot &slot = ranged[size_t(index)];
        {
            std::unique_lock<std::mutex> guard(lock);
            ready.wait(guard, [&slot] { return slot.state != 0; });
        }
        if (slot.state < 0) {
            *error = slot.error;
            ok = false;
        } else if (!take(slot.part, error)) {
            ok = false;
        }
        slot.part = Part();   // taken: its memory goes back at once
    }
    stop = !ok;
    for (std::thread &thread : threads)
        thread.join();
    return ok;
}

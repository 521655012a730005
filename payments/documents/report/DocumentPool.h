#pragma once

// Documents of a run drawn on worker threads, taken back in the order they
// were given. Every document of a month stands alone, so the caller reads
// the store and does everything the user sees (files, mails, lines,
// progress) on its own thread, in order, while the pool lays out and paints
// the next ones. Painting on QPdfWriter/QImage and measuring fonts is
// allowed off the GUI thread once the application exists.
//
//   DocumentPool<QByteArray> pool(jobs);
//   while (pool.wantsMore() && next < n)
//       pool.add([item = items[next++]] { return drawPdf(item); });
//   QByteArray pdf = pool.take();      // the oldest added, waiting for it
//
// With one job nothing is threaded: each work runs in take(), on the
// caller's thread, as a plain loop would.

#include <QThread>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

// The number of documents drawn at once: jobs when above 0, else one per
// core this process may run on.
inline int documentJobs(int jobs)
{
    return jobs > 0 ? jobs : std::max(1, QThread::idealThreadCount());
}

// Plain threads and the standard library's locks rather than QThreadPool:
// the hand-over of each document is then visible to ThreadSanitizer, which
// cannot see the locks inside Qt's own (uninstrumented) library.
template <typename Result>
class DocumentPool
{
public:
    // jobs as documentJobs() takes it; the caller keeps up to twice as many
    // documents under way so that no worker waits for it.
    explicit DocumentPool(int jobs) : m_jobs(documentJobs(jobs)) {}
    // Drops the work not yet begun and waits for the rest.
    ~DocumentPool()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_queue.clear();
            m_closing = true;
        }
        m_wake.notify_all();
        for (std::thread &worker : m_workers)
            worker.join();
    }
    DocumentPool(const DocumentPool &) = delete;
    DocumentPool &operator=(const DocumentPool &) = delete;

    int jobs() const { return m_jobs; }
    bool wantsMore() const { return int(m_waiting.size()) < (m_jobs == 1 ? 1 : 2 * m_jobs); }
    bool isEmpty() const { return m_waiting.empty(); }

    // Queues the next document's work.
    void add(std::function<Result()> work)
    {
        m_waiting.push_back(m_jobs == 1 ? std::async(std::launch::deferred, std::move(work)) : start(std::move(work)));
    }

    // Queues work for the workers and gives its future to the caller, who
    // may hand it to another thread; take() does not see it. Calls of
    // start() come from one thread at a time.
    std::future<Result> start(std::function<Result()> work)
    {
        std::packaged_task<Result()> task(std::move(work));
        std::future<Result> result = task.get_future();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_queue.push_back(std::move(task));
        }
        if (int(m_workers.size()) < m_jobs)
            m_workers.emplace_back([this] { serve(); });
        else
            m_wake.notify_one();
        return result;
    }

    // The result of the oldest work added; the pool must not be empty.
    Result take()
    {
        std::future<Result> next = std::move(m_waiting.front());
        m_waiting.pop_front();
        return next.get();
    }

private:
    void serve()
    {
        for (;;) {
            std::packaged_task<Result()> task;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_wake.wait(lock, [this] { return m_closing || !m_queue.empty(); });
                if (m_queue.empty())
                    return;
                task = std::move(m_queue.front());
                m_queue.pop_front();
            }
            task();
        }
    }

    const int m_jobs;
    std::deque<std::future<Result>> m_waiting;   // the caller's thread only
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::packaged_task<Result()>> m_queue;
    bool m_closing = false;
    std::vector<std::thread> m_workers;
};

// The futures of a run's documents, from the thread that reads the store and
// starts them on a pool to the thread that writes and mails them, in order,
// at most room of them under way. One thread pushes, one pops.
template <typename Result>
class ReadAheadQueue
{
public:
    explicit ReadAheadQueue(size_t room) : m_room(std::max<size_t>(1, room)) {}

    // Waits for room; false once the queue is closed (the run has ended).
    bool push(std::future<Result> result)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_space.wait(lock, [this] { return m_closed || m_items.size() < m_room; });
        if (m_closed)
            return false;
        m_items.push_back(std::move(result));
        m_ready.notify_one();
        return true;
    }

    // The oldest future pushed, waiting for it to be pushed.
    std::future<Result> pop()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_ready.wait(lock, [this] { return !m_items.empty(); });
        std::future<Result> result = std::move(m_items.front());
        m_items.pop_front();
        m_space.notify_one();
        return result;
    }

    // Wakes and refuses the pusher: nobody takes any more.
    void close()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_closed = true;
        m_space.notify_all();
    }

private:
    const size_t m_room;
    std::mutex m_mutex;
    std::condition_variable m_space, m_ready;
    std::deque<std::future<Result>> m_items;
    bool m_closed = false;
};

// A future that holds value already.
template <typename Result>
std::future<Result> readyFuture(Result value)
{
    std::promise<Result> promise;
    promise.set_value(std::move(value));
    return promise.get_future();
}

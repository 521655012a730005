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
#include <QThreadPool>

#include <algorithm>
#include <deque>
#include <functional>
#include <future>
#include <memory>

// The number of documents drawn at once: jobs when above 0, else one per
// core this process may run on.
inline int documentJobs(int jobs)
{
    return jobs > 0 ? jobs : std::max(1, QThread::idealThreadCount());
}

template <typename Result>
class DocumentPool
{
public:
    // jobs as documentJobs() takes it; the caller keeps up to twice as many
    // documents under way so that no worker waits for it.
    explicit DocumentPool(int jobs) : m_jobs(documentJobs(jobs))
    {
        m_pool.setMaxThreadCount(m_jobs);
    }
    // Drops the work not yet begun and waits for the rest.
    ~DocumentPool()
    {
        m_pool.clear();
        m_pool.waitForDone();
    }
    DocumentPool(const DocumentPool &) = delete;
    DocumentPool &operator=(const DocumentPool &) = delete;

    int jobs() const { return m_jobs; }
    bool wantsMore() const { return int(m_waiting.size()) < (m_jobs == 1 ? 1 : 2 * m_jobs); }
    bool isEmpty() const { return m_waiting.empty(); }

    // Queues the next document's work.
    void add(std::function<Result()> work)
    {
        if (m_jobs == 1) {
            m_waiting.push_back(std::async(std::launch::deferred, std::move(work)));
            return;
        }
        auto task = std::make_shared<std::packaged_task<Result()>>(std::move(work));
        m_waiting.push_back(task->get_future());
        m_pool.start([task] { (*task)(); });
    }

    // The result of the oldest work added; the pool must not be empty.
    Result take()
    {
        std::future<Result> next = std::move(m_waiting.front());
        m_waiting.pop_front();
        return next.get();
    }

private:
    int m_jobs;
    QThreadPool m_pool;
    std::deque<std::future<Result>> m_waiting;
};

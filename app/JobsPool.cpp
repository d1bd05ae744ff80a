#include "app/JobsPool.h"

#include <QLoggingCategory>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <stdexcept>

#include <pthread.h>

namespace Pelor::Detail {

unsigned capHardwareThreads(unsigned reported)
{
    return std::clamp(reported, 1u, 16u);
}

int jobsPoolWorkerCount(int requested, const char* overrideText)
{
    const int hw = int(hardware_threads);
    int n = (requested > 0 && requested < hw) ? requested : hw;
    if (overrideText) {
        errno = 0;
        char* endp = nullptr;
        long v = std::strtol(overrideText, &endp, 10);
        bool parsed = endp != overrideText && errno != ERANGE;
        if (parsed && v > 0)
            n = int(std::min<long>(v, hw));
    }
    return n;
}

} // namespace Pelor::Detail

namespace {

// Initialised before the ordinary static objects of every other file, so that
// their initialisers may already read hardware_threads.
struct HardwareThreads {
    unsigned count = Pelor::Detail::capHardwareThreads(std::thread::hardware_concurrency());
};
__attribute__((init_priority(101))) const HardwareThreads g_hardwareThreads;

} // namespace

const unsigned& hardware_threads = g_hardwareThreads.count;

namespace {

const QLoggingCategory& mtCategory()
{
    static const QLoggingCategory* category = new QLoggingCategory("lib.mt");
    return *category;
}

// The process-wide pool, guarded by a spin lock as the pool is created on the
// first parallel call and destroyed by an exit handler.
std::atomic_flag g_poolLock = ATOMIC_FLAG_INIT;
JobsPool* g_pool = nullptr;
bool g_poolShutDown = false;

void lockPool()
{
    while (g_poolLock.test_and_set(std::memory_order_acquire)) {
        while (g_poolLock.test(std::memory_order_relaxed))
            std::this_thread::yield();
    }
}

void unlockPool()
{
    g_poolLock.clear(std::memory_order_release);
}

} // namespace

void mtLog(int level, const char* text)
{
    if (!text)
        text = "";
    const QLoggingCategory& cat = mtCategory();
    switch (level) {
    case 0:
    case 1:
        qCDebug(cat, "%s", text);
        break;
    case 2:
        qCInfo(cat, "%s", text);
        break;
    case 3:
        qCWarning(cat, "%s", text);
        break;
    case 4:
        qCCritical(cat, "%s", text);
        break;
    case 5:
        qCCritical(cat, "%s\n", text);
        throw std::logic_error(text);
    default:
        break;
    }
}

JobsPool& JobsPool::instance()
{
    lockPool();
    if (!g_pool && !g_poolShutDown) {
        try {
            g_pool = new JobsPool(0);
        } catch (...) {
            unlockPool();
            throw;
        }
        std::atexit(&JobsPool::shutdown_instance);
    }
    JobsPool* pool = g_pool;
    unlockPool();
    if (!pool)
        throw std::logic_error("JobsPool::instance() called after the pool was shut down");
    return *pool;
}

void JobsPool::shutdown_instance()
{
    lockPool();
    JobsPool* pool = g_pool;
    g_pool = nullptr;
    g_poolShutDown = true;
    unlockPool();
    delete pool;
}

JobsPool::JobsPool(int requested)
    : tasks(kRingSize)
    , groups(new GroupEntry[kGroupCount])
{
    const int n = Pelor::Detail::jobsPoolWorkerCount(requested, std::getenv("PELOR_OVERRIDE_THREADS"));
    threads.reserve(size_t(n));
    sleepers.reset(new WorkerSleep[size_t(n)]);
    idle.reserve(size_t(n));
    try {
        for (int i = 0; i < n; ++i) {
            threads.emplace_back([this, i] {
                std::string name = fmt::format("JobsPool #{:02d}", i);
                pthread_setname_np(pthread_self(), name.c_str());
                worker_main(i);
            });
            ++thread_count;
        }
    } catch (...) {
        shutdown();
        throw;
    }
}

JobsPool::~JobsPool()
{
    shutdown();
}

bool JobsPool::stopping()
{
    std::lock_guard<std::mutex> lock(mutex);
    return stop;
}

void JobsPool::shutdown()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        stop = true;
        stop_seen.store(true, std::memory_order_release);
    }
    cv_task.notify_all();
    cv_space.notify_all();
    cv_done.notify_all();
    for (int i = 0; i < thread_count; ++i)
        sleepers[i].cv.notify_all();
    for (std::thread& t : threads)
        if (t.joinable())
            t.join();
    threads.clear();
}

int JobsPool::claim_group(int taskCount)
{
    uint32_t c = 0;
    for (;;) {
        c = group_cursor.load(std::memory_order_relaxed);
        if (!group_cursor.compare_exchange_weak(c, (c + 1) % kGroupCount, std::memory_order_acq_rel))
            continue;
        bool expected = false;
        if (groups[c].busy.compare_exchange_strong(expected, true, std::memory_order_acq_rel))
            break;
    }
    std::lock_guard<std::mutex> lock(mutex);
    groups[c].error = nullptr;
    groups[c].pending = taskCount;
    groups[c].running = 0;
    return int(c);
}

int JobsPool::run_range(const RangeFn& fn, size_t begin, size_t end, size_t step)
{
    if (step == 0)
        throw std::invalid_argument("JobsPool::run_range() with step 0");
    const uint64_t n = end > begin ? (uint64_t(end - begin) + step - 1) / step : 0;
    if (n > uint64_t(INT_MAX))
        throw std::length_error("JobsPool::run_range() with too many tasks");
    const int group = claim_group(int(n));
    // One copy of the function serves every step of the group. The steps are
    // queued in runs under one lock, as many as the ring holds at a time.
    auto shared = std::make_shared<const RangeFn>(fn);
    size_t from = begin;
    while (from < end) {
        size_t queued = 0;
        int wakeList[16];
        int woken = 0;
        {
            std::unique_lock<std::mutex> lock(mutex);
            cv_space.wait(lock, [this] { return stop || count < uint32_t(kMaxQueued); });
            if (stop)
                break;
            while (from < end && count < uint32_t(kMaxQueued)) {
                TaskEntry& e = tasks[(head + count) % kRingSize];
                e.fn = nullptr;
                e.range = shared;
                e.from = from;
                e.to = from + std::min(step, end - from);
                e.group = group;
                from = e.to;
                ++count;
                ++queued;
            }
            woken = wake_idle(queued, wakeList);
        }
        notify_woken(wakeList, woken);
        cv_task.notify_one(); // a thread other than the workers may wait for tasks
    }
    return group;
}

int JobsPool::run_tasks(const Task* fns, int n)
{
    const int group = claim_group(std::max(n, 0));
    for (int i = 0; i < n; ++i)
        push(fns[i], group);
    return group;
}

bool JobsPool::try_push(Task& task, int group)
{
    if (count >= uint32_t(kMaxQueued))
        return false;
    TaskEntry& e = tasks[(head + count) % kRingSize];
    e.fn = std::move(task);
    e.range.reset();
    e.group = group;
    ++count;
    return true;
}

void JobsPool::push(Task task, int group)
{
    TaskEntry e;
    e.fn = std::move(task);
    e.group = group;
    push_entry(std::move(e));
}

void JobsPool::push_entry(TaskEntry entry)
{
    int wakeList[1];
    int woken = 0;
    {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            if (stop)
                return;
            if (count < uint32_t(kMaxQueued))
                break;
            cv_space.wait(lock, [this] { return stop || count < uint32_t(kMaxQueued); });
        }
        tasks[(head + count) % kRingSize] = std::move(entry);
        ++count;
        woken = wake_idle(1, wakeList);
    }
    // Woken after the mutex is released, so the worker does not block on it.
    notify_woken(wakeList, woken);
    cv_task.notify_one();
}

int JobsPool::wake_idle(size_t n, int* wakeList)
{
    int woken = 0;
    while (size_t(woken) < n && !idle.empty() && woken < 16) {
        const int i = idle.back();
        idle.pop_back();
        sleepers[i].woken = true;
        wakeList[woken++] = i;
    }
    return woken;
}

void JobsPool::notify_woken(const int* wakeList, int n)
{
    for (int k = 0; k < n; ++k)
        sleepers[wakeList[k]].cv.notify_one();
}

void JobsPool::worker_main(int index)
{
    WorkerSleep& sleep = sleepers[index];
    std::unique_lock<std::mutex> lock(mutex);
    while (!stop) {
        if (count > 0) {
            bool spaceFreed = false;
            TaskEntry task = take_task(spaceFreed);
            lock.unlock();
            if (spaceFreed)
                cv_space.notify_one();
            execute(task);
            lock.lock();
            continue;
        }
        sleep.woken = false;
        idle.push_back(index);
        sleep.cv.wait(lock, [&] { return sleep.woken || stop; });
        if (!sleep.woken)
            idle.erase(std::find(idle.begin(), idle.end(), index));
    }
}

void JobsPool::run_one_task(bool nowait)
{
    TaskEntry task;
    bool spaceFreed = false;
    {
        std::unique_lock<std::mutex> lock(mutex);
        if (count == 0) {
            if (nowait)
                return;
            cv_task.wait(lock, [this] { return count > 0 || stop; });
        }
        if (count == 0 || stop)
            return;
        task = take_task(spaceFreed);
    }
    if (spaceFreed)
        cv_space.notify_one();
    execute(task);
}

JobsPool::TaskEntry JobsPool::take_task(bool& spaceFreed)
{
    TaskEntry task = std::move(tasks[head]);
    tasks[head] = TaskEntry();
    ++groups[task.group].running;
    spaceFreed = count == uint32_t(kMaxQueued);
    head = (head + 1) % kRingSize;
    --count;
    return task;
}

void JobsPool::execute(TaskEntry& task)
{
    try {
        if (task.range)
            (*task.range)(task.from, task.to);
        else
            task.fn();
    } catch (...) {
        set_exception(task.group);
    }
    const int group = task.group;
    // The task's copy of the callable (and what it captured) goes before the
    // group is marked done, so the caller's objects are no longer referenced.
    task = TaskEntry();
    bool groupDone = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        GroupEntry& g = groups[group];
        --g.running;
        if (g.pending > 0)
            --g.pending;
        groupDone = g.running == 0 && (g.pending == 0 || stop);
    }
    // Waiters sleep until their group is done: only then are they woken.
    if (groupDone)
        cv_done.notify_all();
}

void JobsPool::set_exception(int group)
{
    std::exception_ptr e = std::current_exception();
    std::lock_guard<std::mutex> lock(mutex);
    if (!groups[group].error)
        groups[group].error = e;
}

void JobsPool::wait(int group)
{
    GroupEntry& g = groups[group];
    bool unfinished = false;
    for (;;) {
        std::unique_lock<std::mutex> lock(mutex);
        if (g.pending == 0)
            break;
        if (stop) {
            // Tasks of the group that a worker already runs still use the
            // caller's objects: wait for them, then report the unrun rest.
            cv_done.wait(lock, [&] { return g.running == 0; });
            unfinished = g.pending != 0;
            break;
        }
        if (count > 0) {
            lock.unlock();
            run_one_task(true);
        } else {
            cv_done.wait(lock, [&] { return g.pending == 0 || stop; });
        }
    }
    std::exception_ptr error;
    {
        std::lock_guard<std::mutex> lock(mutex);
        error = std::move(g.error);
        g.error = nullptr;
        g.pending = 0;
    }
    g.busy.store(false, std::memory_order_release);
    if (error)
        std::rethrow_exception(error);
    if (unfinished)
        throw std::runtime_error("JobsPool stopped before all tasks of a group ran");
}

void parallel_for(unsigned begin, unsigned end, const std::function<void(unsigned, unsigned)>& fn,
                  unsigned minChunk, unsigned maxWorkers)
{
    const unsigned workers = (maxWorkers >= 1 && maxWorkers <= hardware_threads) ? maxWorkers : hardware_threads;
    const unsigned m = std::max(minChunk, 1u);
    const unsigned range = end - begin;
    if (end <= begin || range <= m) {
        fn(begin, end);
        return;
    }
    unsigned count = minChunk >= 2 ? range / m : range;
    count = std::max(1u, std::min(count, workers));
    const unsigned chunk = std::max<unsigned>(1u, unsigned((uint64_t(range) + count - 1) / count));
    const unsigned n = unsigned((uint64_t(range) + chunk - 1) / chunk);
    if (n <= 1) {
        fn(begin, end);
        return;
    }
    JobsPool& pool = JobsPool::instance();
    const unsigned lastBegin = begin + (n - 1) * chunk;
    const int group = pool.run_range(
        [&fn](size_t from, size_t to) { fn(unsigned(from), unsigned(to)); }, begin, lastBegin, chunk);
    try {
        fn(lastBegin, end);
    } catch (...) {
        pool.set_exception(group);
    }
    pool.wait(group);
}

void parallel_invoke(const std::function<void()>* fns, int n)
{
    if (n < 1)
        return;
    if (n == 1) {
        fns[0]();
        return;
    }
    JobsPool& pool = JobsPool::instance();
    const int group = pool.run_tasks(fns, n - 1);
    try {
        fns[n - 1]();
    } catch (...) {
        pool.set_exception(group);
    }
    pool.wait(group);
}

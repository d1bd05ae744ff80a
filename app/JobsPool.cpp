#include "app/JobsPool.h"

#include <QLoggingCategory>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <pthread.h>
#include <sched.h>

namespace Pelor::Detail {

unsigned capHardwareThreads(unsigned reported)
{
    return std::clamp(reported, 1u, kMostWorkers);
}

unsigned affinityProcessors()
{
    // Machines of more than 1024 processors need a larger set than
    // cpu_set_t: it grows until the mask fits.
    for (int processors = CPU_SETSIZE; processors <= (1 << 16); processors *= 2) {
        cpu_set_t* set = CPU_ALLOC(size_t(processors));
        if (!set)
            return 0;
        const size_t size = CPU_ALLOC_SIZE(size_t(processors));
        CPU_ZERO_S(size, set);
        const int rc = sched_getaffinity(0, size, set);
        const int count = rc == 0 ? CPU_COUNT_S(size, set) : 0;
        const bool tooSmall = rc != 0 && errno == EINVAL;
        CPU_FREE(set);
        if (!tooSmall)
            return unsigned(std::max(count, 0));
    }
    return 0;
}

unsigned quotaCores(long long quota, long long period)
{
    if (quota <= 0 || period <= 0)
        return 0;
    const long long cores = quota / period + (quota % period != 0 ? 1 : 0);
    return unsigned(std::clamp<long long>(cores, 1, UINT_MAX));
}

namespace {

std::string fileText(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return in ? text.str() : std::string();
}

// A number at the start of the text (after blanks); false when there is
// none.
bool leadingNumber(const std::string& text, long long& value)
{
    errno = 0;
    char* end = nullptr;
    value = std::strtoll(text.c_str(), &end, 10);
    return end != text.c_str() && errno != ERANGE;
}

// The cores one group's folder allows: v2's "cpu.max" ("max 100000" for no
// limit, "150000 100000" for one and a half cores), v1's quota over period.
unsigned groupQuotaCores(const std::string& folder, bool v2)
{
    long long quota = 0, period = 0;
    if (v2) {
        std::istringstream line(fileText(folder + "/cpu.max"));
        std::string quotaText, periodText;
        line >> quotaText >> periodText;
        if (quotaText == "max" || !leadingNumber(quotaText, quota) || !leadingNumber(periodText, period))
            return 0;
    } else if (!leadingNumber(fileText(folder + "/cpu.cfs_quota_us"), quota) ||
               !leadingNumber(fileText(folder + "/cpu.cfs_period_us"), period)) {
        return 0;
    }
    return quotaCores(quota, period);
}

// A mounted control group hierarchy that carries the processor controller.
struct Hierarchy {
    std::string root;       // the hierarchy's folder seen at the mount point
    std::string mountPoint; // where it is mounted
    bool v2 = false;
};

std::vector<Hierarchy> cpuHierarchies(const std::string& mountinfo)
{
    std::vector<Hierarchy> found;
    std::istringstream lines(mountinfo);
    std::string line;
    while (std::getline(lines, line)) {
        // id parent device root mount-point options [optional...] - type source super-options
        std::istringstream fields(line);
        std::vector<std::string> f;
        for (std::string field; fields >> field;)
            f.push_back(field);
        const auto dash = std::find(f.begin(), f.end(), "-");
        if (f.size() < 5 || dash == f.end() || f.end() - dash < 4)
            continue;
        const std::string& type = dash[1];
        const std::string& superOptions = dash[3];
        bool cpu = false;
        std::istringstream options(superOptions);
        for (std::string option; std::getline(options, option, ',');)
            cpu = cpu || option == "cpu";
        if (type == "cgroup2" || (type == "cgroup" && cpu))
            found.push_back({f[3], f[4], type == "cgroup2"});
    }
    return found;
}

} // namespace

unsigned cgroupQuotaCores(const std::string& root)
{
    const std::string base = root.empty() || root.back() != '/' ? root : root.substr(0, root.size() - 1);
    const std::vector<Hierarchy> hierarchies = cpuHierarchies(fileText(base + "/proc/self/mountinfo"));
    unsigned cores = 0;
    std::istringstream lines(fileText(base + "/proc/self/cgroup"));
    std::string line;
    while (std::getline(lines, line)) {
        // hierarchy-id:controllers:path; v2's line is "0::path".
        const size_t first = line.find(':'), second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos)
            continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        std::string path = line.substr(second + 1);
        bool cpu = false;
        std::istringstream names(controllers);
        for (std::string name; std::getline(names, name, ',');)
            cpu = cpu || name == "cpu";
        const bool v2 = controllers.empty();
        if (!v2 && !cpu)
            continue;
        for (const Hierarchy& h : hierarchies) {
            if (h.v2 != v2)
                continue;
            // Inside a container the hierarchy's own folder may be mounted
            // as its root: the path then starts with it.
            std::string inside = path;
            if (h.root != "/" && inside.compare(0, h.root.size(), h.root) == 0 &&
                (inside.size() == h.root.size() || inside[h.root.size()] == '/'))
                inside = inside.substr(h.root.size());
            // From the group up to the mount point, every level's limit.
            for (;;) {
                const std::string folder = base + h.mountPoint + (inside == "/" ? "" : inside);
                if (const unsigned c = groupQuotaCores(folder, v2); c > 0)
                    cores = cores == 0 ? c : std::min(cores, c);
                const size_t slash = inside.find_last_of('/');
                if (inside.empty() || inside == "/" || slash == std::string::npos)
                    break;
                inside = slash == 0 ? "/" : inside.substr(0, slash);
            }
        }
    }
    return cores;
}

unsigned usableCores()
{
    unsigned cores = affinityProcessors();
    if (cores == 0)
        cores = std::thread::hardware_concurrency();
    if (const unsigned quota = cgroupQuotaCores("/"); quota > 0)
        cores = cores == 0 ? quota : std::min(cores, quota);
    return cores;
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

unsigned processPoolWorkers()
{
    // Read once, as the process-wide pool reads it when it starts.
    static const unsigned workers =
        unsigned(jobsPoolWorkerCount(0, std::getenv("PELOR_OVERRIDE_THREADS")));
    return workers;
}

} // namespace Pelor::Detail

namespace {

// Initialised before the ordinary static objects of every other file, so that
// their initialisers may already read hardware_threads.
struct HardwareThreads {
    unsigned count = Pelor::Detail::capHardwareThreads(Pelor::Detail::usableCores());
};
__attribute__((init_priority(101))) const HardwareThreads g_hardwareThreads;

} // namespace

const unsigned& hardware_threads = g_hardwareThreads.count;

namespace Pelor {

namespace {
// 0: no limit set, hardware_threads applies.
std::atomic<unsigned> g_workerLimit{0};
} // namespace

unsigned workerBound()
{
    const unsigned poolWorkers = Pelor::Detail::processPoolWorkers();
    const unsigned limit = g_workerLimit.load(std::memory_order_relaxed);
    return limit > 0 ? std::min(limit, poolWorkers) : poolWorkers;
}

WorkerLimit::WorkerLimit(unsigned workers) : previous_(g_workerLimit.exchange(std::max(workers, 1u))) {}

WorkerLimit::~WorkerLimit()
{
    g_workerLimit.store(previous_);
}

} // namespace Pelor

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
    // One copy of the function serves every step of the group, made before
    // the group is claimed: a copy that fails (a want of memory) leaves no
    // group claimed that nobody would wait for. The steps are queued in runs
    // under one lock, as many as the ring holds at a time.
    auto shared = std::make_shared<const RangeFn>(fn);
    const int group = claim_group(int(n));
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
    // The copies are made before the group is claimed and queued (moves
    // that cannot fail): a copy that fails (a want of memory) leaves nothing
    // queued, where the tasks queued before it would have run after the
    // caller had gone, on objects it no longer held.
    std::vector<Task> copies(fns, fns + std::max(n, 0));
    const int group = claim_group(std::max(n, 0));
    for (Task& task : copies)
        push(std::move(task), group);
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

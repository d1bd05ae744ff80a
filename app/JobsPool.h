#pragma once

// The process-wide job pool and its data-parallel entries.
//
// parallel_for cuts an index range into at most `workers` chunks, queues all
// but the last on the pool as one group, runs the last on the calling thread,
// then waits for the group, helping with queued work meanwhile, and rethrows
// the first exception any chunk raised. Because waiters run queued tasks, the
// entries may be called from inside a task (nested parallelism) and from any
// thread.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The cores the process may use, capped at 16 (and at least 1): the
// processors of its affinity mask (what `taskset` or a container's cpuset
// leave it), fewer where its control group's CPU quota allows fewer (cgroup
// v2 "cpu.max", v1 "cpu.cfs_quota_us" over "cpu.cfs_period_us", rounded up,
// the smallest along the group's path). Set during static initialisation
// before any other static object of the program is built. The job pool, the
// parallel loops and every other thread count of the program take it.
extern const unsigned& hardware_threads;

namespace Pelor {

// The worker bound of the program's parallel work: the process-wide job
// pool's worker count (hardware_threads, or fewer where
// PELOR_OVERRIDE_THREADS sets fewer), or fewer while a WorkerLimit lives.
// Work that spreads itself over the pool (the styles' loops, the deflate of
// the file formats) asks it, so that a test or a benchmark compares one
// worker with many; results never depend on it.
unsigned workerBound();

// Lowers the worker bound (at least 1) while the object lives; process-wide.
class WorkerLimit {
public:
    explicit WorkerLimit(unsigned workers);
    ~WorkerLimit();
    WorkerLimit(const WorkerLimit&) = delete;
    WorkerLimit& operator=(const WorkerLimit&) = delete;

private:
    unsigned previous_;
};

} // namespace Pelor

// Runs fn(from, to) over disjoint consecutive half-open sub-ranges covering
// [begin, end) and returns when all calls have returned. minChunk is the
// smallest useful chunk length (0 counts as 1); maxWorkers limits the number of
// chunks (0, or above hardware_threads, means hardware_threads).
void parallel_for(unsigned begin, unsigned end, const std::function<void(unsigned, unsigned)>& fn,
                  unsigned minChunk, unsigned maxWorkers);

// Runs the n callables (n >= 1) concurrently: the first n - 1 on the pool, the
// last on the calling thread. Rethrows the first exception raised by one.
void parallel_invoke(const std::function<void()>* fns, int n);

// The multithreading component's message routine: writes text into the logging
// category "lib.mt"; levels 0 and 1 as debug, 2 info, 3 warning, 4 critical.
// Level 5 is fatal: it is logged as critical and thrown as std::logic_error so
// that the process survives. Other levels are ignored.
void mtLog(int level, const char* text);

class JobsPool {
public:
    using Task = std::function<void()>;
    using RangeFn = std::function<void(size_t, size_t)>;

    static constexpr int kRingSize = 16384;
    static constexpr int kGroupCount = 16384;
    static constexpr int kMaxQueued = kRingSize - 1;

    // The process-wide pool (requested 0), created on the first call. Throws
    // std::logic_error once the pool has been shut down at process exit.
    static JobsPool& instance();

    // Starts the workers: `requested` when 0 < requested < hardware_threads,
    // else hardware_threads; a positive PELOR_OVERRIDE_THREADS replaces it
    // (capped at hardware_threads).
    explicit JobsPool(int requested);
    ~JobsPool();
    JobsPool(const JobsPool&) = delete;
    JobsPool& operator=(const JobsPool&) = delete;

    // Claims a group and queues fn over each step-sized sub-range of
    // [begin, end), the last cut at end. Returns the group index. Where a
    // copy of fn cannot be made (a want of memory) it throws with no group
    // claimed and nothing queued.
    int run_range(const RangeFn& fn, size_t begin, size_t end, size_t step);
    // Claims a group and queues a copy of each of the n callables; where
    // the copies cannot be made it throws with no group claimed and nothing
    // queued.
    int run_tasks(const Task* fns, int n);
    // Blocks until the group has no unfinished task, running queued tasks
    // meanwhile; frees the group and rethrows its first exception. When the
    // pool stopped before every task of the group ran, throws
    // std::runtime_error: unrun work is never reported as done.
    void wait(int group);
    // Records the exception being handled as the group's, unless it has one.
    void set_exception(int group);
    // Takes the oldest queued task and runs it; with nowait returns at once
    // when nothing is queued, else sleeps until a task comes or the pool stops.
    void run_one_task(bool nowait);
    // Queues a task, blocking while the ring is full; drops it when stopping.
    void push(Task task, int group);
    // Queues a task when the ring has room; the mutex must be held. The caller
    // wakes a worker (cv_task) once the mutex is released.
    bool try_push(Task& task, int group);

    // Stops and joins the workers (the destructor's work): queued tasks that
    // no worker took are dropped and their groups' waiters get an error.
    void shutdown();
    // Whether shutdown has begun.
    bool stopping();
    int threadCount() const { return thread_count; }

private:
    // A queued task: a callable of its own, or one step of a range whose
    // function all steps of the group share.
    struct TaskEntry {
        Task fn;
        std::shared_ptr<const RangeFn> range;
        size_t from = 0, to = 0;
        int group = 0;
    };
    void push_entry(TaskEntry entry);
    struct GroupEntry {
        int pending = 0;
        int running = 0; // tasks of the group taken and not yet finished
        std::exception_ptr error;
        std::atomic<bool> busy{false};
    };

    int claim_group(int taskCount);
    // Takes the oldest queued task; the mutex must be held and a task queued.
    TaskEntry take_task(bool& spaceFreed);
    // Runs a taken task and marks it finished in its group.
    void execute(TaskEntry& task);
    void worker_main(int index);
    // Marks up to n sleeping workers woken (mutex held) and returns how many;
    // their indices are in wake_list. notify_woken signals them afterwards.
    int wake_idle(size_t n, int* wakeList);
    void notify_woken(const int* wakeList, int n);
    static void shutdown_instance();

    std::vector<TaskEntry> tasks;
    std::unique_ptr<GroupEntry[]> groups;
    std::mutex mutex;
    std::atomic<uint32_t> group_cursor{0};
    uint32_t head = 0;
    uint32_t count = 0;
    bool stop = false;
    std::atomic<bool> stop_seen{false}; // stop, for the workers' loop test
    std::condition_variable cv_done;
    std::condition_variable cv_task;
    std::condition_variable cv_space;
    std::vector<std::thread> threads;
    int thread_count = 0;
    // Sleeping workers, each woken through its own condition variable so that
    // a queued task wakes exactly one of them.
    struct WorkerSleep {
        std::condition_variable cv;
        bool woken = false;
    };
    std::unique_ptr<WorkerSleep[]> sleepers;
    std::vector<int> idle;
};

namespace Pelor::Detail {
// The most workers a pool starts.
inline constexpr unsigned kMostWorkers = 16;
// The capped hardware thread count for a reported count (0 gives 1).
unsigned capHardwareThreads(unsigned reported);
// The processors in the calling thread's affinity mask; 0 when it cannot be
// read.
unsigned affinityProcessors();
// The whole cores a CPU quota of `quota` microseconds per `period` allows,
// rounded up (at least 1); 0 for no quota (a negative or unreadable quota, a
// period of 0).
unsigned quotaCores(long long quota, long long period);
// The smallest quota in cores of the process's control groups, v2 and v1,
// from each group up to its hierarchy's root; 0 when none is set. The files
// are read below `root` ("/" for the system's own: proc/self/cgroup,
// proc/self/mountinfo and the groups' folders under the mount points).
unsigned cgroupQuotaCores(const std::string& root);
// The cores the calling thread may use: its affinity count, at most the
// quota (the platform's thread count when the mask cannot be read).
unsigned usableCores();
// The worker count of a pool: requested, then the override text (may be null).
int jobsPoolWorkerCount(int requested, const char* overrideText);
// The process-wide pool's worker count (requested 0, the environment's
// override), read once.
unsigned processPoolWorkers();
} // namespace Pelor::Detail

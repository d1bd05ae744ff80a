#pragma once

// A background job that owns one worker thread. The object that does the
// work derives from WorkJobContext and supplies RunSync (new input, handed
// over on the caller's thread under the job lock), HasWork (asked by the
// worker under the lock) and DoWork (run by the worker without the lock).
// The worker reports to the receiver's slot with a blocking queued call
// (EmitToGUI): the slot runs on the receiver's thread while the worker
// waits, so that slot may read data on the worker's stack. The hand-over
// goes through standard locks, which order the worker's writes before the
// slot and the slot's before the worker's next step. A stop (on the
// receiver's thread) delivers a call in hand while it waits.
//
// GUI-side waits (stopping, waiting for idle) poll in 10 ms steps and
// process events in between, because the worker may be blocked in a queued
// call that only the GUI's event loop delivers. Every wait has a way out:
// stopping raises the job's cancel flag, which a DoWork that polls its
// progress record obeys, and WaitForIdle takes an optional cancel flag.
// Exceptions thrown by a job's HasWork or DoWork are caught on the worker
// and logged; the worker goes on with its next pass.

#include "datastorage/core/ProgressData.h"

#include <QEventLoop>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace Pelor::Document {

class WorkJobContext;
class WorkThread;

// Lives on the receiver's thread and serves the worker's calls there; it is
// told only by name (a queued call without arguments), so that nothing the
// worker wrote is read on the receiver's thread before the call lock orders
// it.
class WorkThreadRelay : public QObject {
    Q_OBJECT
public:
    explicit WorkThreadRelay(WorkThread* thread) : m_thread(thread) {}

public slots:
    void deliver();

private:
    WorkThread* m_thread;
};

// The worker: a standard thread (joined when stopped, so that everything it
// did is ordered before what follows the stop), running at the priority its
// start asks for where the system lets a thread lower its own.
class WorkThread {
public:
    explicit WorkThread(WorkJobContext* owner);
    ~WorkThread();
    WorkThread(const WorkThread&) = delete;
    WorkThread& operator=(const WorkThread&) = delete;

    bool isRunning() const { return m_running.load(); }
    // Whether the caller is the worker itself.
    bool isCurrent() const;

private:
    friend class WorkJobContext;
    friend class WorkThreadRelay;

    void start(QThread::Priority priority);
    // Joins a worker that has left its loop (or is about to).
    void join();
    void run();

    WorkJobContext* m_owner;
    std::thread m_worker;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_quit{false};
    std::atomic<bool> m_waiting{false};
    std::atomic<bool> m_pending{false};
    std::atomic<bool> m_enabled{false};
    std::atomic<bool> m_busy{false};
    std::mutex m_mutex;
    std::condition_variable m_condition;

    // The call to the receiver in hand: set by the worker, served on the
    // receiver's thread.
    std::mutex m_callMutex;
    std::condition_variable m_callServed;
    uint64_t m_callSerial = 0;
    bool m_callPending = false;
    int m_callTag = 0;
    const void* m_callData = nullptr;
    // Made on the receiver's thread by the first start and deleted there
    // after the worker stopped: the worker posts its calls to it.
    WorkThreadRelay* m_relay = nullptr;
    // Read on the receiver's thread only.
    QPointer<QObject> m_receiver;
    int m_slotIndex = -1;
};

class WorkJobContext {
public:
    WorkJobContext() = default;
    WorkJobContext(const WorkJobContext&) = delete;
    WorkJobContext& operator=(const WorkJobContext&) = delete;
    // Stops a running thread, then deletes it. A job class stops the thread
    // in its own destructor too: the worker calls the job's operations, which
    // are gone by the time this base destructor runs.
    virtual ~WorkJobContext();

    // Without a thread, or when the value is already set: nothing. Enabling
    // sets pending and wakes the worker; disabling wakes it and waits until
    // it is idle.
    virtual void SetEnabled(bool on);
    // New input, on the caller's thread, under the job lock.
    virtual void RunSync(const void* userData) = 0;
    // Whether there is work, asked by the worker under the lock.
    virtual bool HasWork() = 0;
    // The work, on the worker, without the lock.
    virtual void DoWork() = 0;

    // Creates the thread (first call: connected to the receiver's slot,
    // blocking queued) or changes its enabled flag; starts it when it is not
    // running.
    void StartThread(QObject* receiver, const char* slot, bool enabled, QThread::Priority priority);
    // Ends the run loop: quit set, enabled cleared, the job's cancel flag
    // raised, then waits (processing events) until the thread has stopped.
    // The thread object stays for a later StartThread.
    void StopThread();
    bool IsEnabled() const;
    // Whether the worker has work in hand or pending (see the rules in the
    // implementation).
    bool IsWorking() const;
    // Waits, processing events, until the worker is idle. Returns at once on
    // the worker itself. With a cancel flag that becomes true the wait ends
    // early and the result is false.
    bool WaitForIdle(QEventLoop::ProcessEventsFlags flags, const std::atomic<bool>* cancel = nullptr);
    // RunSync under the lock, then pending set and the worker woken. Nothing
    // without a thread or from inside RunSync.
    void RunLocked(const void* userData);
    // Calls the receiver's slot on its thread and waits until it has run
    // (at once on that thread itself); nothing without a thread.
    void EmitToGUI(int tag, const void* userData);
    // The job lock; null without a thread.
    std::mutex* GetMutex() const;

    DataStorage::ProgressData& Progress() { return m_progress; }
    WorkThread* Thread() const { return m_thread; }

private:
    friend class WorkThread;

    WorkThread* m_thread = nullptr;
    bool m_syncStep = false;
    DataStorage::ProgressData m_progress;
};

} // namespace Pelor::Document

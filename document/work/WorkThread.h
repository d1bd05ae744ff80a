#pragma once

// A background job that owns one worker thread. The object that does the
// work derives from WorkJobContext and supplies RunSync (new input, handed
// over on the caller's thread under the job lock), HasWork (asked by the
// worker under the lock) and DoWork (run by the worker without the lock).
// The worker reports through its signal SignalToGUI, connected with a
// blocking queued connection to the receiver: it stops until the receiver's
// slot has run, so that slot may read data on the worker's stack.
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
#include <QMutex>
#include <QPointer>
#include <QThread>
#include <QWaitCondition>

#include <atomic>

namespace Pelor::Document {

class WorkJobContext;

class WorkThread : public QThread {
    Q_OBJECT
public:
    explicit WorkThread(WorkJobContext* owner);
    ~WorkThread() override;

signals:
    void SignalToGUI(int tag, const void* userData);

protected:
    void run() override;

private:
    friend class WorkJobContext;

    WorkJobContext* m_owner;
    std::atomic<bool> m_quit{false};
    std::atomic<bool> m_waiting{false};
    std::atomic<bool> m_pending{false};
    std::atomic<bool> m_enabled{false};
    std::atomic<bool> m_busy{false};
    QMutex m_mutex;
    QWaitCondition m_condition;
};

class WorkJobContext {
public:
    WorkJobContext() = default;
    WorkJobContext(const WorkJobContext&) = delete;
    WorkJobContext& operator=(const WorkJobContext&) = delete;
    // Stops a running thread, then deletes it.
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
    // Emits the thread's SignalToGUI; nothing without a thread.
    void EmitToGUI(int tag, const void* userData);
    // The job lock; null without a thread.
    QMutex* GetMutex() const;

    DataStorage::ProgressData& Progress() { return m_progress; }
    WorkThread* Thread() const { return m_thread; }

private:
    friend class WorkThread;

    WorkThread* m_thread = nullptr;
    bool m_syncStep = false;
    DataStorage::ProgressData m_progress;
};

} // namespace Pelor::Document

/*
 * Drives a job object on its own thread: the worker asks HasWork under the job mutex, runs DoWork
 * without it and sleeps on a condition variable when nothing is left. The owner's side changes
 * state under the same mutex, raises m_pending and wakes the worker. Results travel back through
 * EmitToGUI, which blocks the worker until the relay has run the slot. The owner's waits therefore
 * process events, as a plain join could leave both threads waiting for each other.
 */
#include "document/work/WorkThread.h"

#include "app/MemoryFailure.h"
#include "document/core/Log.h"

#include <QMetaMethod>
#include <QCoreApplication>
#include <QMetaMethod>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Pelor::Document {

namespace WorkThreadDetail {
namespace {

// Lowers the calling thread's scheduling priority for the Qt priorities
// below normal (a thread may not raise its own without privileges).
void applyPriority(QThread::Priority priority)
{
    int nice = 0;
    switch (priority) {
    case QThread::IdlePriority:
        nice = 19;
        break;
    case QThread::LowestPriority:
        nice = 10;
        break;
    case QThread::LowPriority:
        nice = 5;
        break;
    default:
        return;
    }
    // On Linux a thread id given here changes the nice value of that thread alone, not of the
    // whole process.
    setpriority(PRIO_PROCESS, pid_t(syscall(SYS_gettid)), nice);
}

} // namespace
} // namespace WorkThreadDetail

WorkThread::WorkThread(WorkJobContext* owner) : m_owner(owner) {}

WorkThread::~WorkThread()
{
    join();
}

bool WorkThread::isCurrent() const
{
    return m_worker.joinable() && std::this_thread::get_id() == m_worker.get_id();
}

void WorkThread::start(QThread::Priority priority)
{
    // A finished thread stays joinable, and assigning over a joinable std::thread ends the
    // program.
    join();
    m_running.store(true);
    m_worker = std::thread([this, priority] {
        WorkThreadDetail::applyPriority(priority);
        run();
        m_running.store(false);
    });
}

void WorkThread::join()
{
    if (m_worker.joinable() && !isCurrent())
        m_worker.join();
}

void WorkThread::run()
{
    if (m_quit.load())
        return;
    std::unique_lock<std::mutex> lock(m_mutex, std::defer_lock);
    for (;;) {
        // Cleared before the lock is taken: RunLocked may hold it, and IsWorking asked during
        // RunSync reads m_busy to learn that the last job is over.
        m_busy.exchange(false);
        lock.lock();
        bool work = false;
        if (m_enabled.load()) {
            try {
                work = m_owner->HasWork();
            } catch (...) {
                qCCritical(logCategory())
                    << "Work thread: exception in HasWork:" << describeCurrentFailure().text.c_str();
            }
        }
        if (work) {
            m_busy.exchange(true);
            m_pending.exchange(false);
            lock.unlock();
            if (m_enabled.load()) {
                m_owner->m_progress.reset();
                // Stopping raises quit before the cancel flag, so a stop that
                // the reset may have cleared is still seen here.
                if (!m_quit.load()) {
                    try {
                        m_owner->DoWork();
                    } catch (...) {
                        qCCritical(logCategory())
                            << "Work thread: exception in DoWork:" << describeCurrentFailure().text.c_str();
                    }
                }
            }
        } else {
            // Read under the mutex that StopThread holds to raise it, so the wake-up cannot fall
            // between this test and the wait.
            if (m_quit.load()) {
                lock.unlock();
                return;
            }
            m_waiting.exchange(true);
            m_pending.exchange(false);
            m_condition.wait(lock);
            m_waiting.exchange(false);
            lock.unlock();
        }
        if (m_quit.load())
            return;
    }
}

WorkJobContext::~WorkJobContext()
{
    if (m_thread && m_thread->isRunning())
        StopThread();
    if (m_thread)
        delete m_thread->m_relay;
    delete m_thread;
}

// The receiver and slot are taken on the first call alone; later calls can change the enabled
// state and restart a stopped thread.
void WorkJobContext::StartThread(QObject* receiver, const char* slot, bool enabled, QThread::Priority priority)
{
    if (!m_thread) {
        m_thread = new WorkThread(this);
        m_thread->m_enabled.exchange(enabled);
        m_thread->m_receiver = receiver;
        m_thread->m_relay = new WorkThreadRelay(m_thread);
        if (receiver && slot && *slot) {
            // SLOT() puts one digit in front of the signature: "1done(int, const void*)" becomes
            // "done(int,const void*)", the form indexOfMethod compares with. If none matches, the
            // index is negative and results are not delivered.
            const QByteArray name = QMetaObject::normalizedSignature(slot + 1);
            m_thread->m_slotIndex = receiver->metaObject()->indexOfMethod(name.constData());
            if (m_thread->m_slotIndex < 0)
                qCCritical(logCategory()) << "Work thread: the receiver has no slot" << name;
        }
    } else if (m_thread->m_enabled.load() != enabled) {
        std::lock_guard<std::mutex> lock(m_thread->m_mutex);
        m_thread->m_enabled.exchange(enabled);
        if (enabled)
            m_thread->m_pending.exchange(true);
        m_thread->m_condition.notify_all();
    }
    if (!m_thread->isRunning()) {
        // run() returns at once while quit is set, so a restart after StopThread has to clear it
        // first.
        m_thread->m_quit.exchange(false);
        m_thread->start(priority);
    }
}

void WorkJobContext::StopThread()
{
    if (!m_thread)
        return;
    {
        std::lock_guard<std::mutex> lock(m_thread->m_mutex);
        m_thread->m_quit.exchange(true);
        m_thread->m_enabled.exchange(false);
        m_thread->m_condition.notify_all();
    }
    m_progress.setCanceled(true);
    // Called from the job itself, this just leaves the flags raised; the loop ends once DoWork
    // returns.
    if (m_thread->isCurrent())
        return;
    // The worker may be blocked in a call only this thread's event loop
    // delivers: events run while it finishes; then it is joined.
    while (m_thread->isRunning()) {
        QThread::msleep(2);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    m_thread->join();
}

void WorkJobContext::SetEnabled(bool on)
{
    if (!m_thread || m_thread->m_enabled.load() == on)
        return;
    {
        std::lock_guard<std::mutex> lock(m_thread->m_mutex);
        m_thread->m_enabled.exchange(on);
        if (on)
            m_thread->m_pending.exchange(true);
        m_thread->m_condition.notify_all();
    }
    if (!on)
        WaitForIdle(QEventLoop::ExcludeUserInputEvents);
}

bool WorkJobContext::IsEnabled() const
{
    return m_thread && m_thread->m_enabled.load();
}

bool WorkJobContext::IsWorking() const
{
    if (!m_thread || !m_thread->isRunning())
        return false;
    // m_pending covers the time between a wake-up call and the worker's actual waking, when
    // m_waiting is still true. During RunSync it is ignored: the worker cannot take the mutex then
    // to clear it, so a WaitForIdle from there would not end, and m_busy tells whether a job runs.
    if (!m_syncStep && m_thread->m_pending.load())
        return true;
    if (m_thread->m_waiting.load())
        return false;
    if (m_syncStep && !m_thread->m_busy.load())
        return false;
    return true;
}

bool WorkJobContext::WaitForIdle(QEventLoop::ProcessEventsFlags flags, const std::atomic<bool>* cancel)
{
    if (!m_thread || m_thread->isCurrent() || !m_thread->isRunning() || !IsWorking())
        return true;
    WorkThread* thread = m_thread;
    while (thread->isRunning() && IsWorking()) {
        if (cancel && cancel->load(std::memory_order_relaxed))
            return false;
        QThread::msleep(10);
        QCoreApplication::processEvents(flags);
    }
    return true;
}

void WorkJobContext::RunLocked(const void* userData)
{
    // The mutex is not recursive, so a call made from within RunSync is dropped without effect.
    if (!m_thread || m_syncStep)
        return;
    std::lock_guard<std::mutex> lock(m_thread->m_mutex);
    m_syncStep = true;
    try {
        RunSync(userData);
    } catch (...) {
        m_syncStep = false;
        throw;
    }
    m_syncStep = false;
    // Set before the mutex is released, so the worker cannot clear it without first asking HasWork
    // about what RunSync changed. If RunSync throws, the worker is not woken.
    m_thread->m_pending.exchange(true);
    m_thread->m_condition.notify_all();
}

void WorkJobContext::EmitToGUI(int tag, const void* userData)
{
    WorkThread* thread = m_thread;
    if (!thread)
        return;
    if (!thread->m_relay)
        return;
    // On the relay's own thread the slot is called directly, because waiting here for a queued
    // call would block the very loop that delivers it.
    if (QThread::currentThread() == thread->m_relay->thread()) {
        QObject* receiver = thread->m_receiver.data();
        if (receiver && thread->m_slotIndex >= 0)
            receiver->metaObject()->method(thread->m_slotIndex).invoke(receiver, Qt::DirectConnection, Q_ARG(int, tag),
                                                                       Q_ARG(const void*, userData));
        return;
    }
    uint64_t serial = 0;
    {
        // The call is posted under the call lock: what the posting allocates
        // is then ordered before the delivery, which takes the lock, and
        // before the event is freed after it.
        std::lock_guard<std::mutex> lock(thread->m_callMutex);
        serial = ++thread->m_callSerial;
        thread->m_callPending = true;
        thread->m_callTag = tag;
        thread->m_callData = userData;
        // Delivered on the receiver's thread through the relay, which lives
        // until the worker has stopped; the receiver is looked up there.
        QMetaObject::invokeMethod(thread->m_relay, "deliver", Qt::QueuedConnection);
    }
    // Just a pointer is passed, so the caller is held until the slot is done with it; a newer
    // serial also ends the wait.
    std::unique_lock<std::mutex> lock(thread->m_callMutex);
    thread->m_callServed.wait(lock, [&] { return !thread->m_callPending || thread->m_callSerial != serial; });
}

void WorkThreadRelay::deliver()
{
    uint64_t serial = 0;
    int tag = 0;
    const void* data = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_thread->m_callMutex);
        if (!m_thread->m_callPending)
            return;
        serial = m_thread->m_callSerial;
        tag = m_thread->m_callTag;
        data = m_thread->m_callData;
    }
    // If the receiver is gone the slot is skipped, but the call is still marked served below, or
    // the worker would wait forever. The call lock is not held while the slot runs.
    if (QObject* r = m_thread->m_receiver.data(); r && m_thread->m_slotIndex >= 0)
        r->metaObject()->method(m_thread->m_slotIndex).invoke(r, Qt::DirectConnection, Q_ARG(int, tag),
                                                               Q_ARG(const void*, data));
    std::lock_guard<std::mutex> lock(m_thread->m_callMutex);
    if (m_thread->m_callSerial == serial) {
        m_thread->m_callPending = false;
        m_thread->m_callServed.notify_all();
    }
}

std::mutex* WorkJobContext::GetMutex() const
{
    // Null until the first StartThread; a running DoWork can use it unchecked, as its thread
    // exists.
    return m_thread ? &m_thread->m_mutex : nullptr;
}

} // namespace Pelor::Document

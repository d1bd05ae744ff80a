#include "document/work/WorkThread.h"

#include "document/core/Log.h"

#include <QCoreApplication>

#include <exception>

namespace Pelor::Document {

WorkThread::WorkThread(WorkJobContext* owner) : m_owner(owner)
{
    moveToThread(this);
}

WorkThread::~WorkThread() = default;

void WorkThread::run()
{
    if (m_quit.load())
        return;
    for (;;) {
        m_busy.exchange(false);
        m_mutex.lock();
        bool work = false;
        if (m_enabled.load()) {
            try {
                work = m_owner->HasWork();
            } catch (const std::exception& e) {
                qCCritical(logCategory()) << "Work thread: exception in HasWork:" << e.what();
            } catch (...) {
                qCCritical(logCategory()) << "Work thread: exception in HasWork";
            }
        }
        if (work) {
            m_busy.exchange(true);
            m_pending.exchange(false);
            m_mutex.unlock();
            if (m_enabled.load()) {
                m_owner->m_progress.reset();
                // Stopping raises quit before the cancel flag, so a stop that
                // the reset may have cleared is still seen here.
                if (!m_quit.load()) {
                    try {
                        m_owner->DoWork();
                    } catch (const std::exception& e) {
                        qCCritical(logCategory()) << "Work thread: exception in DoWork:" << e.what();
                    } catch (...) {
                        qCCritical(logCategory()) << "Work thread: exception in DoWork";
                    }
                }
            }
        } else {
            if (m_quit.load()) {
                m_mutex.unlock();
                return;
            }
            m_waiting.exchange(true);
            m_pending.exchange(false);
            m_condition.wait(&m_mutex);
            m_waiting.exchange(false);
            m_mutex.unlock();
        }
        if (m_quit.load())
            return;
    }
}

WorkJobContext::~WorkJobContext()
{
    if (m_thread && m_thread->isRunning())
        StopThread();
    delete m_thread;
}

void WorkJobContext::StartThread(QObject* receiver, const char* slot, bool enabled, QThread::Priority priority)
{
    if (!m_thread) {
        m_thread = new WorkThread(this);
        m_thread->m_enabled.exchange(enabled);
        QObject::connect(m_thread, SIGNAL(SignalToGUI(int, const void*)), receiver, slot,
                         Qt::BlockingQueuedConnection);
    } else if (m_thread->m_enabled.load() != enabled) {
        QMutexLocker lock(&m_thread->m_mutex);
        m_thread->m_enabled.exchange(enabled);
        if (enabled)
            m_thread->m_pending.exchange(true);
        m_thread->m_condition.wakeAll();
    }
    if (!m_thread->isRunning()) {
        m_thread->m_quit.exchange(false);
        m_thread->start(priority);
    }
}

void WorkJobContext::StopThread()
{
    if (!m_thread)
        return;
    {
        QMutexLocker lock(&m_thread->m_mutex);
        m_thread->m_quit.exchange(true);
        m_thread->m_enabled.exchange(false);
        m_thread->m_condition.wakeAll();
    }
    m_progress.setCanceled(true);
    QPointer<WorkThread> thread(m_thread);
    while (thread && thread->isRunning()) {
        if (thread->wait(10))
            break;
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
}

void WorkJobContext::SetEnabled(bool on)
{
    if (!m_thread || m_thread->m_enabled.load() == on)
        return;
    {
        QMutexLocker lock(&m_thread->m_mutex);
        m_thread->m_enabled.exchange(on);
        if (on)
            m_thread->m_pending.exchange(true);
        m_thread->m_condition.wakeAll();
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
    if (!m_thread || QThread::currentThread() == m_thread || !m_thread->isRunning() || !IsWorking())
        return true;
    QPointer<WorkThread> thread(m_thread);
    while (thread && thread->isRunning() && IsWorking()) {
        if (cancel && cancel->load(std::memory_order_relaxed))
            return false;
        QThread::msleep(10);
        QCoreApplication::processEvents(flags);
    }
    return true;
}

void WorkJobContext::RunLocked(const void* userData)
{
    if (!m_thread || m_syncStep)
        return;
    QMutexLocker lock(&m_thread->m_mutex);
    m_syncStep = true;
    try {
        RunSync(userData);
    } catch (...) {
        m_syncStep = false;
        throw;
    }
    m_syncStep = false;
    m_thread->m_pending.exchange(true);
    m_thread->m_condition.wakeAll();
}

void WorkJobContext::EmitToGUI(int tag, const void* userData)
{
    if (m_thread)
        emit m_thread->SignalToGUI(tag, userData);
}

QMutex* WorkJobContext::GetMutex() const
{
    return m_thread ? &m_thread->m_mutex : nullptr;
}

} // namespace Pelor::Document

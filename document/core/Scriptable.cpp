// The releases of the shared objects that are also QObjects, kept out of
// line.

// The counted base sits after QObject, so the deletion goes through a base
// pointer 16 bytes into the object; the virtual destructor makes that sound,
// but GCC's free-nonheap-object check cannot see it.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wfree-nonheap-object"
#endif

#include "document/core/Scriptable.h"

#include "document/combiner/LayerCombinerFilter.h"
#include "document/workspace/WorkSpace.h"
#include "document/workspace/WorkSpaceFilter.h"

namespace Pelor::Document {

Scriptable::~Scriptable()
{
    if (m_alive)
        m_alive->store(false, std::memory_order_release);
}

BaseAutomationUI* Scriptable::CreateUI(Scriptable*)
{
    return nullptr;
}

void Scriptable::WriteParams(SettingsGroupRW&) const {}

void Scriptable::ReadParams(const SettingsGroupRO&) {}

Scriptable::AliveToken Scriptable::GetAliveToken() const
{
    if (!m_alive)
        m_alive = std::make_shared<std::atomic<bool>>(true);
    return m_alive;
}

void Scriptable::release() const noexcept
{
    RefCounted<>::release();
}

void LayerCombinerFilter::release() const noexcept
{
    RefCounted<>::release();
}

void WorkSpace::release() const noexcept
{
    RefCounted<>::release();
}

void WorkSpaceFilter::release() const noexcept
{
    RefCounted<>::release();
}

void WorkSpaceTool::release() const noexcept
{
    RefCounted<>::release();
}

} // namespace Pelor::Document

#include "dataview/gpu/TextureHeap.h"

#include "dataview/DataViewLog.h"

#include <QtGlobal>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <new>

namespace Pelor::GPU {

namespace TextureHeapDetail {
namespace {

std::atomic<bool> heapGone{false};

// Owns the process-wide heap; at exit it frees the buffers and marks the
// heap gone so that late callers get null instead of a dead object.
struct HeapOwner {
    TextureHeap heap;
    ~HeapOwner() { heapGone.store(true, std::memory_order_release); }
};

} // namespace
} // namespace TextureHeapDetail

TextureHeap::~TextureHeap()
{
    for (int i = SlotCount - 1; i >= 0; --i) {
        std::free(slots_[i].buffer);
        slots_[i] = Slot();
    }
}

TextureHeap* TextureHeap::Instance()
{
    using namespace TextureHeapDetail;
    if (heapGone.load(std::memory_order_acquire))
        return nullptr;
    static std::mutex creation;
    static std::atomic<HeapOwner*> owner{nullptr};
    if (HeapOwner* o = owner.load(std::memory_order_acquire))
        return &o->heap;
    std::lock_guard<std::mutex> lock(creation);
    static HeapOwner instance;
    owner.store(&instance, std::memory_order_release);
    return &instance.heap;
}

void* TextureHeap::Allocate(size_t size)
{
    TextureHeap* heap = Instance();
    if (!heap) {
        qCCritical(dataViewLog, "Heap is full\n");
        return nullptr;
    }
    return heap->allocate(size);
}

void TextureHeap::Release(void* buffer)
{
    if (TextureHeap* heap = Instance())
        heap->release(buffer);
}

void* TextureHeap::allocate(size_t size)
{
    // An empty request still gets a real buffer, so that null always means
    // refusal.
    const uint64_t want = size == 0 ? 1 : uint64_t(size);
    for (Slot& s : slots_)
        if (!s.inUse && s.buffer && s.capacity >= want) {
            s.inUse = true;
            return s.buffer;
        }
    auto replace = [&](Slot& s) -> void* {
        std::free(s.buffer);
        s.buffer = nullptr;
        s.capacity = 0;
        auto* p = static_cast<uint8_t*>(std::malloc(size_t(want)));
        if (!p) {
            qCCritical(dataViewLog, "Heap is full\n");
            return nullptr;
        }
        s.buffer = p;
        s.capacity = want;
        s.inUse = true;
        return p;
    };
    for (Slot& s : slots_)
        if (!s.buffer)
            return replace(s);
    Slot* smallest = nullptr;
    for (Slot& s : slots_)
        if (!s.inUse && (!smallest || s.capacity < smallest->capacity))
            smallest = &s;
    if (smallest)
        return replace(*smallest);
    // Every buffer is out: an unlock is missing somewhere. The upload is
    // refused; the caller skips it.
    qCCritical(dataViewLog, "Heap is full\n");
    Q_ASSERT_X(false, "TextureHeap::allocate", "Heap is full");
    return nullptr;
}

void TextureHeap::release(void* buffer)
{
    if (!buffer)
        return;
    for (Slot& s : slots_)
        if (s.buffer == buffer) {
            s.inUse = false;
            return;
        }
    qCCritical(dataViewLog, "Invalid heap pointer\n");
    Q_ASSERT_X(false, "TextureHeap::release", "Invalid heap pointer");
}

uint64_t TextureHeap::capacity(int slot) const
{
    return slot >= 0 && slot < SlotCount ? slots_[slot].capacity : 0;
}

const void* TextureHeap::buffer(int slot) const
{
    return slot >= 0 && slot < SlotCount ? slots_[slot].buffer : nullptr;
}

bool TextureHeap::inUse(int slot) const
{
    return slot >= 0 && slot < SlotCount && slots_[slot].inUse;
}

} // namespace Pelor::GPU

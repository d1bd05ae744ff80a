#pragma once

// The upload buffers of textures: four reusable slots that only grow, so a
// steady stream of uploads allocates nothing after warm-up. A lock takes one
// buffer and its unlock gives it back; at most four may be out at once.

#include <cstddef>
#include <cstdint>

namespace Pelor::GPU {

class TextureHeap {
public:
    static constexpr int SlotCount = 4;

    TextureHeap() = default;
    ~TextureHeap();
    TextureHeap(const TextureHeap&) = delete;
    TextureHeap& operator=(const TextureHeap&) = delete;

    // The process-wide heap, created on first use; null after its
    // destruction at process exit.
    static TextureHeap* Instance();
    // A buffer of at least size bytes from the process-wide heap, or null
    // (logged) when all four buffers are in use or the heap is gone.
    static void* Allocate(size_t size);
    // Gives a buffer of the process-wide heap back; an unknown pointer is
    // logged and ignored, a null pointer ignored.
    static void Release(void* buffer);

    // The same on this heap.
    void* allocate(size_t size);
    void release(void* buffer);

    // Slot state, for diagnostics and tests.
    uint64_t capacity(int slot) const;
    const void* buffer(int slot) const;
    bool inUse(int slot) const;

private:
    struct Slot {
        uint64_t capacity = 0;
        uint8_t* buffer = nullptr;
        bool inUse = false;
    };
    Slot slots_[SlotCount];
};

} // namespace Pelor::GPU

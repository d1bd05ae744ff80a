// Slabs of tile blocks and the per-thread carver that hands them out.

#include "datastorage/channels/TileSlabs.h"

#include "datastorage/channels/DataChannel.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define PELOR_SLAB_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PELOR_SLAB_ASAN 1
#endif
#endif
#ifdef PELOR_SLAB_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace Pelor::DataStorage {

namespace Detail {

// One allocation: this header, then the blocks, each 64-byte aligned.
struct TileSlab {
    // Blocks not given back yet, plus one while a thread carves from the slab.
    std::atomic<int32_t> live{0};
    int32_t blocks = 0;
    size_t blockBytes = 0;
    uint8_t* first = nullptr;
    void* memory = nullptr;
};

} // namespace Detail

// Named, not anonymous: a unity batch puts other files beside this one.
namespace TileSlabsDetail {

using Detail::TileSlab;

constexpr size_t kSlabBytes = 65536;
constexpr int kMaxBlocks = int(kSlabBytes / DataChannel::kTileElements);
constexpr size_t kHeaderBytes = 64;
static_assert(sizeof(TileSlab) <= kHeaderBytes);

std::atomic<int> slabCount{0};

// The address sanitizer sees a slab as one allocation; blocks not handed out
// are marked unaddressable, so that a use after a tile's end is reported.
void poison([[maybe_unused]] uint8_t* block, [[maybe_unused]] size_t bytes)
{
#ifdef PELOR_SLAB_ASAN
    ASAN_POISON_MEMORY_REGION(block, bytes);
#endif
}

void unpoison([[maybe_unused]] uint8_t* block, [[maybe_unused]] size_t bytes)
{
#ifdef PELOR_SLAB_ASAN
    ASAN_UNPOISON_MEMORY_REGION(block, bytes);
#endif
}

int sizeClass(int elementSize)
{
    switch (elementSize) {
    case 1: return 0;
    case 2: return 1;
    case 4: return 2;
    case 8: return 3;
    default: return -1;
    }
}

TileSlab* newSlab(int elementSize)
{
    const size_t blockBytes = size_t(elementSize) * DataChannel::kTileElements;
    const int blocks = int(kSlabBytes / blockBytes);
    void* memory = ::operator new(kHeaderBytes + size_t(blocks) * blockBytes + 63);
    const uintptr_t at = (reinterpret_cast<uintptr_t>(memory) + 63) & ~uintptr_t(63);
    auto* slab = new (reinterpret_cast<void*>(at)) TileSlab;
    slab->blocks = blocks;
    slab->blockBytes = blockBytes;
    slab->first = reinterpret_cast<uint8_t*>(at) + kHeaderBytes;
    slab->memory = memory;
    slab->live.store(blocks + 1, std::memory_order_relaxed);
    poison(slab->first, size_t(blocks) * blockBytes);
    slabCount.fetch_add(1, std::memory_order_relaxed);
    return slab;
}

void drop(TileSlab* slab, int count) noexcept
{
    if (slab->live.fetch_sub(count, std::memory_order_acq_rel) != count)
        return;
    void* memory = slab->memory;
    unpoison(slab->first, size_t(slab->blocks) * slab->blockBytes);
    slab->~TileSlab();
    ::operator delete(memory);
    slabCount.fetch_sub(1, std::memory_order_relaxed);
}

// A thread's current slab of one element size: the next fresh block, and
// the blocks given back to it meanwhile by this thread, handed out first.
// Plain members: a thread's carver starts as zeros, with no initialisation
// call on each use.
struct CurrentSlab {
    TileSlab* slab;
    int next;
    int spare;
    uint8_t* spares[kMaxBlocks];

    void letGo() noexcept
    {
        if (!slab)
            return;
        TileSlab* s = slab;
        const int unused = s->blocks - next + spare + 1;
        slab = nullptr;
        next = 0;
        spare = 0;
        drop(s, unused);
    }
};

// Trivially destructible, so that a tile freed while its thread ends still
// finds it; scopes end before their thread does.
struct Carver {
    int depth;
    CurrentSlab current[4];
};

thread_local Carver carver;

} // namespace TileSlabsDetail

using namespace TileSlabsDetail;

TileSlabScope::TileSlabScope()
{
    ++carver.depth;
}

TileSlabScope::~TileSlabScope()
{
    Carver& k = carver;
    if (--k.depth > 0)
        return;
    for (CurrentSlab& c : k.current)
        c.letGo();
}

namespace Detail {

uint8_t* takeTileBlock(int elementSize, TileSlab*& slab)
{
    slab = nullptr;
    Carver& k = carver;
    const int sc = sizeClass(elementSize);
    if (k.depth <= 0 || sc < 0)
        return nullptr;
    CurrentSlab& c = k.current[sc];
    uint8_t* block;
    if (c.spare > 0) {
        block = c.spares[--c.spare];
    } else {
        if (!c.slab || c.next == c.slab->blocks) {
            TileSlab* fresh = newSlab(elementSize);
            c.letGo();
            c.slab = fresh;
        }
        block = c.slab->first + size_t(c.next++) * c.slab->blockBytes;
    }
    unpoison(block, c.slab->blockBytes);
    slab = c.slab;
    return block;
}

void giveTileBlock(TileSlab* slab, uint8_t* block) noexcept
{
    poison(block, slab->blockBytes);
    Carver& k = carver;
    if (k.depth > 0) {
        const int sc = sizeClass(int(slab->blockBytes / DataChannel::kTileElements));
        CurrentSlab& c = k.current[sc];
        if (c.slab == slab && c.spare < kMaxBlocks) {
            c.spares[c.spare++] = block;
            return;
        }
    }
    drop(slab, 1);
}

int liveTileSlabs() noexcept
{
    return slabCount.load(std::memory_order_relaxed);
}

} // namespace Detail

} // namespace Pelor::DataStorage

#undef PELOR_SLAB_ASAN

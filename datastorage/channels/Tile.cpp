// The tile object: storage, references by kind with one combined count that
// decides freeing, and the uniformity state with its cached value.

#include "datastorage/channels/DataChannel.h"

#include "datastorage/channels/TileScan.h"
#include "datastorage/channels/TileSlabs.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

namespace Pelor::DataStorage {

namespace {

constexpr size_t kTileAlignment = 64;

// Every tile write scans its block for uniformity. Under the fuzzers' coverage
// instrumentation each element comparison of the scan was traced, which cost
// nearly half of a harness's time on large layers and guides no mutation.
#if defined(__clang__)
#define PELOR_TILE_SCAN __attribute__((no_sanitize("coverage")))
#else
#define PELOR_TILE_SCAN
#endif

template <class T>
PELOR_TILE_SCAN bool blockEquals(const uint8_t* data, int w, int h, const uint8_t* value)
{
    T ref;
    std::memcpy(&ref, value, sizeof ref);
    const T* p = reinterpret_cast<const T*>(data);
    if (w == 64) {
        const int n = 64 * h;
        for (int i = 0; i < n; ++i)
            if (p[i] != ref)
                return false;
        return true;
    }
    for (int y = 0; y < h; ++y, p += 64)
        for (int x = 0; x < w; ++x)
            if (p[x] != ref)
                return false;
    return true;
}

PELOR_TILE_SCAN bool blockEqualsBytes(const uint8_t* data, int size, int w, int h, const uint8_t* value)
{
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (std::memcmp(data + (size_t(y) * 64 + size_t(x)) * size_t(size), value, size_t(size)) != 0)
                return false;
    return true;
}

} // namespace

namespace Detail {

// Tile storage is aligned to 64 bytes and element offsets are multiples of
// the element size, so the word loads below are aligned for sizes 1, 2, 4, 8.
PELOR_TILE_SCAN bool blockEqualsValue(const uint8_t* block, int size, int w, int h, const uint8_t* value)
{
    if (w <= 0 || h <= 0)
        return true;
    switch (size) {
    case 1:
        return blockEquals<uint8_t>(block, w, h, value);
    case 2:
        return blockEquals<uint16_t>(block, w, h, value);
    case 4:
        return blockEquals<uint32_t>(block, w, h, value);
    case 8:
        return blockEquals<uint64_t>(block, w, h, value);
    default:
        return blockEqualsBytes(block, size, w, h, value);
    }
}

PELOR_TILE_SCAN bool runEqualsValue(const uint8_t* run, int size, int count, const uint8_t* value)
{
    if (count <= 0)
        return true;
    // Every element equals the value exactly when the first does and the run
    // equals itself shifted by one element.
    return std::memcmp(run, value, size_t(size)) == 0 &&
           std::memcmp(run + size, run, size_t(count - 1) * size_t(size)) == 0;
}

} // namespace Detail

using Detail::blockUniform;

DataChannel::Tile::Tile(int elementSize, bool slabAllowed) : elementSize_(uint8_t(elementSize))
{
    if (elementSize <= 0 || elementSize > 255)
        throw std::invalid_argument("DataChannel::Tile with unsupported element size");
    block_ = nullptr;
    slab_ = nullptr;
    data_ = slabAllowed ? Detail::takeTileBlock(elementSize, slab_) : nullptr;
    if (data_)
        return;
    // The storage is aligned inside a block of the allocator's own
    // alignment: an aligned allocation splits a larger block and frees the
    // pieces around it, which costs as much as the allocation again when a
    // plane makes thousands of tiles.
    const size_t bytes = size_t(elementSize) * kTileElements;
    block_ = ::operator new(bytes + kTileAlignment - 1);
    const auto at = reinterpret_cast<uintptr_t>(block_);
    data_ = static_cast<uint8_t*>(block_) + ((kTileAlignment - at % kTileAlignment) % kTileAlignment);
}

DataChannel::Tile::~Tile()
{
    void* block = block_;
    uint8_t* data = data_;
    block_ = nullptr;
    data_ = nullptr;
    if (slab_)
        Detail::giveTileBlock(slab_, data);
    else
        ::operator delete(block);
}

void DataChannel::Tile::addRef(int kind)
{
    total_.fetch_add(1, std::memory_order_relaxed);
    (kind == Writer ? writers_ : readers_).fetch_add(1, std::memory_order_relaxed);
}

void DataChannel::Tile::addOwner()
{
    total_.fetch_add(1, std::memory_order_relaxed);
    owners_.fetch_add(1, std::memory_order_relaxed);
}

void DataChannel::Tile::drop()
{
    delete this;
}

bool DataChannel::Tile::release(int kind)
{
    (kind == Writer ? writers_ : readers_).fetch_sub(1, std::memory_order_acq_rel);
    if (total_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        drop();
        return false;
    }
    return true;
}

bool DataChannel::Tile::releaseOwner()
{
    owners_.fetch_sub(1, std::memory_order_acq_rel);
    if (total_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        drop();
        return false;
    }
    return true;
}

void DataChannel::Tile::setUniformState(int state)
{
    if (state != Mixed && elementSize_ <= 4) {
        uint32_t v = 0;
        std::memcpy(&v, data_, elementSize_);
        value_.store(v, std::memory_order_relaxed);
    }
    state_.store(state, std::memory_order_release);
}

bool DataChannel::Tile::scanUniform(int elementSize)
{
    const int s = state();
    if (s == Mixed)
        return false;
    if (s == Uniform)
        return true;
    if (!blockUniform(data_, elementSize, 64, 64))
        return false;
    if (elementSize <= 4) {
        uint32_t v = 0;
        std::memcpy(&v, data_, size_t(elementSize));
        value_.store(v, std::memory_order_relaxed);
    }
    int expected = Unknown;
    state_.compare_exchange_strong(expected, Uniform, std::memory_order_acq_rel);
    return state() == Uniform;
}

int DataChannel::Tile::checkUniform()
{
    int s = state();
    if (s != Unknown)
        return s;
    addRef(Reader);
    const bool uniform = blockUniform(data_, elementSize_, 64, 64);
    if (uniform && elementSize_ <= 4) {
        uint32_t v = 0;
        std::memcpy(&v, data_, elementSize_);
        value_.store(v, std::memory_order_relaxed);
    }
    // Settle only an undecided state: a writer that took the tile meanwhile
    // has set it to 0, and that stands.
    int expected = Unknown;
    const bool settled =
        state_.compare_exchange_strong(expected, uniform ? Uniform : Mixed, std::memory_order_acq_rel);
    release(Reader);
    if (!settled)
        return expected == Uniform ? Uniform : Mixed;
    return uniform ? 3 : Mixed;
}

bool DataChannel::Tile::isRectUniform(int elementSize, const IRect& rect) const
{
    if (state() == Uniform)
        return true;
    if (rect.isEmpty())
        return true;
    const int x0 = rect.left & 63;
    const int y0 = rect.top & 63;
    const int w = std::min(rect.width(), 64 - x0);
    const int h = std::min(rect.height(), 64 - y0);
    return blockUniform(data_ + (size_t(y0) * 64 + size_t(x0)) * size_t(elementSize), elementSize, w, h);
}

void DataChannel::Tile::uniformValue(void* dst)
{
    if (elementSize_ <= 4) {
        const uint32_t v = value_.load(std::memory_order_relaxed);
        std::memcpy(dst, &v, elementSize_);
        return;
    }
    addRef(Reader);
    std::memcpy(dst, data_, elementSize_);
    release(Reader);
}

} // namespace Pelor::DataStorage

#undef PELOR_TILE_SCAN

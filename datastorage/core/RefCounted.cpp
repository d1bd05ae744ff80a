/*
 * Hands out the Tagged serial numbers from one atomic counter, without locking.
 */
#include "datastorage/core/RefCounted.h"

namespace Pelor {

namespace {
std::atomic<int32_t> tagCounter{0};
}

int Tagged::nextTag() noexcept
{
    return tagCounter.fetch_add(1, std::memory_order_relaxed) + 1;
}

} // namespace Pelor

#include "datastorage/blur/BlurStrips.h"

#include <stdexcept>

namespace Pelor::DataStorage {

void erodeBitRow(std::vector<bool>& dst, const std::vector<bool>& src, int count, int n)
{
    if (count <= 0)
        return;
    if (src.size() < size_t(count) || dst.size() < size_t(count))
        throw std::invalid_argument("erodeBitRow: bit row shorter than the count");

    // Every clear source bit clears up to n destination bits above it, then up
    // to n below it. A spread stops at the first destination bit already clear:
    // the source bit that cleared it spreads at least as far, so every
    // destination bit is cleared at most once per direction.
    for (int k = count - 1; k >= 0; --k) {
        const bool set = src[k];
        dst[k] = set;
        if (set || n <= 0)
            continue;
        for (int m = k + 1; m < count && m <= k + n && dst[m]; ++m)
            dst[m] = false;
    }
    if (n <= 0)
        return;
    for (int k = 0; k < count; ++k) {
        if (src[k])
            continue;
        for (int m = k - 1; m >= 0 && m >= k - n && dst[m]; --m)
            dst[m] = false;
    }
}

} // namespace Pelor::DataStorage

#include "fileformat/raw/DemosaicRows.h"

#include "app/JobsPool.h"

namespace Pelor::Document::FileFormat {

void runBands(int height, int band, const std::function<void(int, int)>& pass)
{
    const unsigned bands = unsigned((height + band - 1) / band);
    parallel_for(0, bands, [&](unsigned from, unsigned to) {
        for (unsigned b = from; b < to; ++b)
            pass(int(b) * band, std::min(height, int(b + 1) * band));
    }, 1, 0);
}

} // namespace Pelor::Document::FileFormat

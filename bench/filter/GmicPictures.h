#pragma once

// An 8-bit RGBA picture (rows without gaps) as the one planar float image of
// three channels that G'MIC's commands take, for the benchmarks that run
// G'MIC in-process beside a style.

#include <gmic.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Pelor::Bench {

inline void loadIntoGmic(gmic_list<float>& images, const std::vector<uint8_t>& rgba, int w, int h)
{
    images.assign(1);
    gmic_image<float>& image = images[0];
    image.assign(unsigned(w), unsigned(h), 1, 3);
    const size_t plane = size_t(w) * size_t(h);
    for (size_t i = 0; i < plane; ++i)
        for (size_t c = 0; c < 3; ++c)
            image._data[c * plane + i] = float(rgba[i * 4 + c]);
}

} // namespace Pelor::Bench

// Catmull-Rom rescale: four source rows interpolated along x, the four
// results along y, in single precision; each source row's interpolation
// along x is formed once per worker and reused.

#include "filter/styles/stencil/ScalingFloat.h"

#include "datastorage/core/ProgressData.h"
#include "filter/styles/stencil/StencilJobs.h"

#include <algorithm>
#include <cstddef>
#include <vector>

using Pelor::DataStorage::ProgressData;
using Pelor::DataStorage::ProgressStage;

namespace Stencil {

namespace {

// Gives p1 at t = 0 and p2 at t = 1. The result may leave the range of its inputs: 0, 1, 1, 0 at t
// = 0.5 gives 1.125, and nothing clamps it.
inline float catmullRom(float p0, float p1, float p2, float p3, float t)
{
    return p1 + 0.5f * t * (p2 - p0) + t * t * (p0 - 2.5f * p1 + 2.0f * p2 - 0.5f * p3) +
           t * t * t * (-0.5f * p0 + 1.5f * p1 - 1.5f * p2 + 0.5f * p3);
}

// The integer part of a non-negative position, kept inside 0..last.
inline int cell(float v, int last)
{
    // Limiting v before the conversion keeps the integer in range. A negative or NaN position
    // gives 0.
    const int i = v > 0.0f ? int(std::min(v, float(last))) : 0;
    // Needed because float(last) can round up: 16777219 becomes 16777220.
    return std::min(i, last);
}

} // namespace

// src and dst must be separate buffers, since workers read source rows while others write results.
void ScalingFloat(int srcWidth, int srcHeight, const float* src, int dstWidth, int dstHeight, float* dst,
                  ProgressData* progress)
{
    if (dstWidth <= 0 || dstHeight <= 0 || !dst)
        return;
    ProgressStage stage(progress);
    if (progress)
        progress->setTotal(dstHeight);
    if (srcWidth <= 0 || srcHeight <= 0 || !src) {
        std::fill(dst, dst + size_t(dstWidth) * size_t(dstHeight), 0.0f);
        return;
    }
    // Positions are index times ratio with no half-pixel shift, so destination 0 falls on source
    // 0. Scaling 4 to 8 puts column 5 at 2.5: cell 2, fraction 0.5, source columns 1, 2, 3, 3.
    const double rx = double(srcWidth) / double(dstWidth);
    const double ry = double(srcHeight) / double(dstHeight);
    const int lastX = srcWidth - 1;
    const int lastY = srcHeight - 1;
    forRanges(unsigned(dstHeight), 1, [&](unsigned from, unsigned to) {
        // The column table, fractions and row cache belong to one call of this lambda, so workers
        // share nothing writable but dst, where each fills its own rows.
        std::vector<int> cols(size_t(dstWidth) * 4);
        std::vector<float> fracs(static_cast<size_t>(dstWidth));
        for (int j = 0; j < dstWidth; ++j) {
            const float x = float(rx * double(j));
            const int ix = cell(x, lastX);
            fracs[size_t(j)] = x - float(ix);
            int* c = &cols[size_t(j) * 4];
            c[0] = std::max(ix - 1, 0);
            c[1] = ix;
            c[2] = std::min(ix + 1, lastX);
            c[3] = std::min(ix + 2, lastX);
        }
        // The horizontal interpolation of a source row depends only on the
        // row, so the four rows in use are kept and reused by the following
        // destination rows.
        std::vector<float> cached[4];
        // Names the source row held by each slot; -1 matches no row. A row is computed only when
        // no slot has it, so no two slots hold the same one.
        int cachedRow[4] = {-1, -1, -1, -1};
        for (auto& slot : cached)
            slot.resize(size_t(dstWidth));
        const float* across[4];
        for (unsigned i = from; i < to; ++i) {
            const float y = float(ry * double(i));
            const int iy = cell(y, lastY);
            const float fy = y - float(iy);
            const int rows[4] = {std::max(iy - 1, 0), iy, std::min(iy + 1, lastY), std::min(iy + 2, lastY)};
            bool needed[4] = {false, false, false, false};
            // All four lookups must finish before any slot is overwritten, or a row still needed
            // could be lost. When iy goes from 4 to 5, rows 4, 5 and 6 are found and only row 7 is
            // computed, in the slot that held row 3.
            for (int k = 0; k < 4; ++k) {
                across[k] = nullptr;
                for (int s = 0; s < 4; ++s)
                    if (cachedRow[s] == rows[k]) {
                        across[k] = cached[s].data();
                        needed[s] = true;
                    }
            }
            for (int k = 0; k < 4; ++k) {
                if (across[k])
                    continue;
                int s = 0;
                // A free slot always exists: the row sought is in none of them, so at most three
                // are marked as needed.
                while (needed[s])
                    ++s;
                needed[s] = true;
                cachedRow[s] = rows[k];
                const float* row = src + size_t(rows[k]) * size_t(srcWidth);
                float* out = cached[s].data();
                for (int j = 0; j < dstWidth; ++j) {
                    const int* c = &cols[size_t(j) * 4];
                    out[j] = catmullRom(row[c[0]], row[c[1]], row[c[2]], row[c[3]], fracs[size_t(j)]);
                }
                // Clamping repeats rows at the edges. At iy = 0 the rows are 0, 0, 1, 2, and the
                // first two share one result.
                for (int m = k; m < 4; ++m)
                    if (rows[m] == rows[k])
                        across[m] = out;
            }
            float* out = dst + size_t(i) * size_t(dstWidth);
            // The pointers in across stay valid because the slots are never resized after setup.
            for (int j = 0; j < dstWidth; ++j)
                out[j] = catmullRom(across[0][j], across[1][j], across[2][j], across[3][j], fy);
            if (rowDone(progress))
                return;
        }
    });
}

} // namespace Stencil

// The DCT basis of the lossy tile codec and the light of the cache rebuild.

#include "fileformat/native/PelorConstantTables.h"

#include <bit>
#include <cmath>
#include <cstdint>

namespace Pelor::Document::FileFormat {

namespace {

struct DctTables {
    DctMatrix16 basis{};
    DctMatrix16 transposed{};

    DctTables()
    {
        for (int x = 0; x < 16; ++x) {
            for (int u = 0; u < 16; ++u) {
                float value = 0.25f;
                if (u > 0)
                    value = float(std::cos(double((2 * x + 1) * u) * M_PI * 0.03125) * 0.3535533845424652);
                basis[size_t(x)][size_t(u)] = value;
                transposed[size_t(u)][size_t(x)] = value;
            }
        }
    }
};

// Filled at start-up by the initialiser below, before any document is
// opened; being a function-local constant, it also serves a caller that runs
// during static initialisation.
const DctTables& dctTables()
{
    static const DctTables tables;
    return tables;
}

[[maybe_unused]] const DctTables& kFilledAtStart = dctTables();

} // namespace

const DctMatrix16& DctBasis16() { return dctTables().basis; }

const DctMatrix16& DctBasis16T() { return dctTables().transposed; }

const std::array<float, 3>& BumpLightDirection()
{
    static const std::array<float, 3> light = {std::bit_cast<float>(uint32_t(0xBECC735Fu)),
                                               std::bit_cast<float>(uint32_t(0xBF310F3Cu)),
                                               std::bit_cast<float>(uint32_t(0x3F1A108Du))};
    return light;
}

} // namespace Pelor::Document::FileFormat

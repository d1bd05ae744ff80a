// Rows moved through the band writer and reader: every pixel of planes
// whose sides cut bands and tiles anywhere (one row, one pixel short of a
// tile, one past), rows given top-down and bottom-up, 8-bit (whole pixels
// split in one pass, and again on the scalar loop) and 16-bit samples,
// pictures whose first rows are flat, and rows read back through the band
// reader. The oracle is the source buffer itself, read back through
// getData.

#include "fileformat/core/RowStrips.h"

#include "datastorage/planes/PlaneTransfer.h"
#include "datastorage/simd/SimdLevel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

namespace DS = Pelor::DataStorage;
using Pelor::Document::FileFormat::RowStripReader;
using Pelor::Document::FileFormat::RowStripWriter;
using Pelor::IRect;
using Pelor::ISize;

struct StripCase {
    int width, height;
    int type;       // -1 or -2
    bool bottomUp;  // rows given from the last to the first
    int flatRows;   // leading rows of zeros
    bool scalar;
};

class RowBands : public ::testing::TestWithParam<StripCase> {};

TEST_P(RowBands, RowsLandOnTheirPixels)
{
    const StripCase c = GetParam();
    std::unique_ptr<DS::Simd::ScalarOnlyScope> scalarOnly;
    if (c.scalar)
        scalarOnly = std::make_unique<DS::Simd::ScalarOnlyScope>();
    DS::PixelPlane plane(DS::ChannelSet(0x1C), c.type, ISize(c.width, c.height));
    const DS::PixelFormat format = plane.pixelFormat(DS::ChannelSet(0x1C));
    const size_t rowBytes = size_t(c.width) * size_t(format.pixelSize());
    std::vector<uint8_t> source(rowBytes * size_t(c.height));
    std::mt19937 rng(unsigned(c.width * 131 + c.height));
    for (size_t i = size_t(c.flatRows) * rowBytes; i < source.size(); ++i)
        source[i] = uint8_t(rng());
    {
        RowStripWriter rows(plane, format, c.width);
        for (int k = 0; k < c.height; ++k) {
            const int y = c.bottomUp ? c.height - 1 - k : k;
            std::memcpy(rows.Row(y), source.data() + size_t(y) * rowBytes, rowBytes);
        }
    }
    std::vector<uint8_t> back(source.size(), 0xA5);
    DS::getData(plane, plane.rect(), back.data(), unsigned(rowBytes), format);
    for (int y = 0; y < c.height; ++y)
        ASSERT_EQ(0, std::memcmp(back.data() + size_t(y) * rowBytes, source.data() + size_t(y) * rowBytes, rowBytes))
            << "row " << y;

    RowStripReader reader(plane, format, c.width);
    for (int k = 0; k < c.height; ++k) {
        const int y = c.bottomUp ? c.height - 1 - k : k;
        ASSERT_EQ(0, std::memcmp(reader.Row(y), source.data() + size_t(y) * rowBytes, rowBytes)) << "row " << y;
    }
}

INSTANTIATE_TEST_SUITE_P(
    SidesTypesOrders, RowBands,
    ::testing::Values(StripCase{1, 1, -1, false, 0, false}, StripCase{17, 15, -1, false, 0, false},
                      StripCase{130, 17, -1, true, 0, false}, StripCase{64, 64, -1, false, 0, false},
                      StripCase{100, 65, -1, true, 0, false}, StripCase{257, 130, -1, false, 0, false},
                      StripCase{257, 130, -1, true, 0, true}, StripCase{65, 33, -2, false, 0, false},
                      StripCase{129, 79, -2, true, 0, false}, StripCase{200, 130, -1, false, 64, false},
                      StripCase{200, 100, -1, true, 40, false}, StripCase{200, 130, -2, true, 64, false}));

} // namespace

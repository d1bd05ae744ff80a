// Rows stored into the tiles on a thread of their own while the caller
// makes the next (the JPEG reader's pipe), also run under ThreadSanitizer:
// at 1, 2 and 8 workers every pixel is the source's and every tile is what
// the caller's own row writer leaves (the same uniform tiles), for planes
// whose sides cut groups, bands and tiles anywhere; a pipe abandoned part
// way stores the rows given; rows out of order are refused.

#include "fileformat/core/RowStrips.h"

#include "app/JobsPool.h"
#include "datastorage/planes/PlaneTransfer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <stdexcept>
#include <vector>

namespace {

namespace DS = Pelor::DataStorage;
using Pelor::Document::FileFormat::RowStripPipe;
using Pelor::Document::FileFormat::RowStripWriter;
using Pelor::ISize;

struct PipeCase {
    int width, height;
    int type;     // -1 or -2
    int flatRows; // leading rows of zeros (uniform tiles)
};

// The source rows: flat first, then random bytes.
std::vector<uint8_t> sourceRows(const PipeCase& c, size_t rowBytes)
{
    std::vector<uint8_t> source(rowBytes * size_t(c.height));
    std::mt19937 rng(unsigned(c.width * 31 + c.height));
    for (size_t i = size_t(c.flatRows) * rowBytes; i < source.size(); ++i)
        source[i] = uint8_t(rng());
    return source;
}

TEST(RowStripPipe, TheTilesAreTheRowWritersAtEveryWorkerCount)
{
    const PipeCase cases[] = {{1, 1, -1, 0},    {40, 16, -1, 0},   {130, 17, -1, 0}, {257, 130, -1, 64},
                              {100, 65, -2, 0}, {65, 200, -1, 100}};
    for (const PipeCase& c : cases) {
        DS::PixelPlane expected(DS::ChannelSet(0x1C), c.type, ISize(c.width, c.height));
        const DS::PixelFormat format = expected.pixelFormat(DS::ChannelSet(0x1C));
        const size_t rowBytes = size_t(c.width) * size_t(format.pixelSize());
        const std::vector<uint8_t> source = sourceRows(c, rowBytes);
        {
            RowStripWriter rows(expected, format, c.width);
            for (int y = 0; y < c.height; ++y)
                std::memcpy(rows.Row(y), source.data() + size_t(y) * rowBytes, rowBytes);
        }
        for (const unsigned workers : {1u, 2u, 8u}) {
            SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << ", type " << c.type << ", "
                                            << workers << " workers");
            const Pelor::WorkerLimit limit(workers);
            DS::PixelPlane plane(DS::ChannelSet(0x1C), c.type, ISize(c.width, c.height));
            {
                RowStripPipe rows(plane, format, c.width);
                for (int y = 0; y < c.height; ++y)
                    std::memcpy(rows.Row(y), source.data() + size_t(y) * rowBytes, rowBytes);
                rows.Flush();
            }
            std::vector<uint8_t> back(source.size(), 0xA5);
            DS::getData(plane, plane.rect(), back.data(), unsigned(rowBytes), format);
            EXPECT_EQ(back, source);
            for (int id : {2, 3, 4}) {
                const DS::DataChannel& a = *plane.channel(id);
                const DS::DataChannel& b = *expected.channel(id);
                const int tiles = a.sizeInTiles().w * a.sizeInTiles().h;
                for (int t = 0; t < tiles; ++t)
                    EXPECT_EQ(a.isTileUniform(t), b.isTileUniform(t)) << "channel " << id << ", tile " << t;
            }
        }
    }
}

TEST(RowStripPipe, APipeLeftPartWayStoresTheRowsGivenAndRowsComeInOrder)
{
    const PipeCase c{90, 150, -1, 0};
    for (const unsigned workers : {1u, 2u, 8u}) {
        const Pelor::WorkerLimit limit(workers);
        DS::PixelPlane plane(DS::ChannelSet(0x1C), c.type, ISize(c.width, c.height));
        const DS::PixelFormat format = plane.pixelFormat(DS::ChannelSet(0x1C));
        const size_t rowBytes = size_t(c.width) * size_t(format.pixelSize());
        const std::vector<uint8_t> source = sourceRows(c, rowBytes);
        const int given = 71; // a decoder that stopped in the second band
        {
            RowStripPipe rows(plane, format, c.width);
            for (int y = 0; y < given; ++y)
                std::memcpy(rows.Row(y), source.data() + size_t(y) * rowBytes, rowBytes);
            EXPECT_THROW(rows.Row(given + 1), std::logic_error) << workers << " workers";
            EXPECT_THROW(rows.Row(0), std::logic_error) << workers << " workers";
        }
        std::vector<uint8_t> back(source.size(), 0xA5);
        DS::getData(plane, plane.rect(), back.data(), unsigned(rowBytes), format);
        EXPECT_EQ(0, std::memcmp(back.data(), source.data(), size_t(given) * rowBytes)) << workers << " workers";
        const std::vector<uint8_t> zeros(rowBytes * size_t(c.height - given), 0);
        EXPECT_EQ(0, std::memcmp(back.data() + size_t(given) * rowBytes, zeros.data(), zeros.size()))
            << "rows never given stay as the plane was made, " << workers << " workers";
    }
}

} // namespace

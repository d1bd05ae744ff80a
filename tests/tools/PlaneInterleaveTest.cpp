// The host emulator's conversion between separate planes and interleaved
// pixels, against the layout written out index by index, with the vector
// kernel and with the scalar loops.

#include "tools/hostemu/PlaneInterleave.h"

#include "datastorage/simd/SimdLevel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

using namespace Pelor::HostEmu;
namespace Simd = Pelor::DataStorage::Simd;

namespace {

struct Layout {
    int planes;
    int sampleBytes;
};

class PlaneInterleave : public ::testing::TestWithParam<std::tuple<Layout, bool>> {};

TEST_P(PlaneInterleave, MatchesTheLayoutAndInvertsExactly)
{
    const auto [layout, scalar] = GetParam();
    // Held by pointer so that the scope exists in the scalar cases alone and still lasts to the
    // end of the body, over both conversions.
    std::unique_ptr<Simd::ScalarOnlyScope> scope;
    if (scalar)
        scope = std::make_unique<Simd::ScalarOnlyScope>();
    // The fixed seed gives the same bytes at every run, so a failure can be repeated.
    std::mt19937 random(7);
    const size_t s = size_t(layout.sampleBytes);
    // Counts around the vector width, at unaligned starts.
    for (int count : {0, 1, 15, 16, 17, 31, 32, 33, 47, 64, 100, 1000}) {
        for (int start : {0, 1, 5}) {
            std::vector<std::vector<unsigned char>> planes(size_t(layout.planes));
            std::vector<const unsigned char*> in;
            for (auto& p : planes) {
                // The extra byte keeps the vector from being empty at count 0 and start 0, so
                // data() is a real pointer there too.
                p.resize((size_t(start) + size_t(count)) * s + 1);
                for (auto& b : p)
                    b = uint8_t(random());
                // The start counts samples, not bytes: start 5 of 2-byte samples lies 10 bytes in.
                in.push_back(p.data() + size_t(start) * s);
            }
            // One guard byte before the pixels and two after; 16 pixels of three 2-byte planes
            // fill bytes 1 to 96 of 99.
            std::vector<unsigned char> row(size_t(count) * size_t(layout.planes) * s + 3, 0xA5);
            interleavePlanes(row.data() + 1, in.data(), layout.planes, count, layout.sampleBytes);

            // Filled like the row, so that comparing the whole vectors also checks the guard
            // bytes.
            std::vector<unsigned char> expected(row.size(), 0xA5);
            for (int x = 0; x < count; ++x)
                for (int p = 0; p < layout.planes; ++p)
                    for (size_t b = 0; b < s; ++b)
                        expected[1 + (size_t(x) * size_t(layout.planes) + size_t(p)) * s + b] =
                            in[size_t(p)][size_t(x) * s + b];
            // Fatal, since the way back below takes this row as its input.
            ASSERT_EQ(row, expected) << "count " << count << " start " << start;

            std::vector<std::vector<unsigned char>> back(planes.size(), std::vector<unsigned char>(size_t(count) * s + 2, 0x5A));
            std::vector<unsigned char*> out;
            for (auto& p : back)
                out.push_back(p.data() + 1);
            deinterleavePlanes(out.data(), row.data() + 1, layout.planes, count, layout.sampleBytes);
            for (size_t p = 0; p < planes.size(); ++p) {
                // At count 0 this holds trivially, and the two guards are what is tested.
                EXPECT_TRUE(std::equal(in[p], in[p] + size_t(count) * s, out[p])) << "plane " << p << " count " << count;
                EXPECT_EQ(back[p].front(), 0x5A);
                EXPECT_EQ(back[p].back(), 0x5A) << "written past the end";
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, PlaneInterleave,
                         ::testing::Combine(::testing::Values(Layout{3, 1}, Layout{1, 1}, Layout{4, 1}, Layout{2, 1},
                                                              Layout{3, 2}, Layout{4, 4}, Layout{1, 2}, Layout{1, 4}),
                                            ::testing::Bool()),
                         [](const auto& info) {
                             const Layout l = std::get<0>(info.param);
                             // Layout{3, 2} gives "3x16Vector" or "3x16Scalar"; GoogleTest needs
                             // these names unique and free of punctuation.
                             return std::to_string(l.planes) + "x" + std::to_string(8 * l.sampleBytes) +
                                    (std::get<1>(info.param) ? "Scalar" : "Vector");
                         });

} // namespace

// The stencil filter as the calculation thread and the preview thread run
// it at the same time, both spreading their stages over the one job pool:
// each gets the picture a single worker makes, and a progress record shared
// with a polling reader sees a consistent run. Also run under the thread
// sanitizer.

#include "filter/styles/StencilParams.h"
#include "filter/styles/stencil/StencilFilter.h"
#include "filter/styles/stencil/StencilJobs.h"

#include "datastorage/core/ProgressData.h"

#include "StencilTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace StencilConcurrencyTestFile {

using namespace StencilTest;
using Pelor::IRect;
using Pelor::ISize;

namespace {

std::vector<uint8_t> picture(int w, int h)
{
    std::vector<uint8_t> img = randomBytes(size_t(w * h * 4), 11);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                uint8_t& v = img[size_t(y * w + x) * 4 + size_t(c)];
                v = uint8_t(std::clamp(120 + 100 * std::sin(x * 0.13 + c) * std::cos(y * 0.09) + (v % 16), 0.0, 255.0));
            }
    return img;
}

} // namespace

TEST(StencilConcurrency, TwoCallersShareThePool)
{
    const int w = 72, h = 54;
    const std::vector<uint8_t> src = picture(w, h);
    StencilParams hatch;
    hatch.hatching = 1;
    hatch.cross = 1;
    hatch.colorize = 1;
    StencilParams pop;
    pop.popArt = 1;
    struct Job {
        StencilParams params;
        ISize image;
    } jobs[] = {{hatch, ISize(w, h)}, {pop, ISize(3000, 2000)}};

    std::vector<uint8_t> expected[2];
    {
        Stencil::WorkerLimit one(1);
        for (int j = 0; j < 2; ++j) {
            expected[j].assign(src.size(), 0);
            ASSERT_TRUE(Stencil::FilterCore(src.data(), expected[j].data(), IRect(0, 0, w, h), jobs[j].image, rgba(),
                                            jobs[j].params, nullptr, nullptr));
        }
    }
    for (int round = 0; round < 3; ++round) {
        std::vector<uint8_t> out[2] = {std::vector<uint8_t>(src.size()), std::vector<uint8_t>(src.size())};
        bool ok[2] = {false, false};
        Pelor::DataStorage::ProgressData progress[2];
        std::atomic<bool> running{true};
        std::thread poller([&] {
            double last = 0;
            while (running)
                for (auto& p : progress) {
                    const double v = p.value();
                    EXPECT_GE(v, 0.0);
                    EXPECT_LE(v, 1.0 + 1e-9);
                    last = v;
                }
            (void)last;
        });
        std::thread callers[2];
        for (int j = 0; j < 2; ++j)
            callers[j] = std::thread([&, j] {
                ok[j] = Stencil::FilterCore(src.data(), out[j].data(), IRect(0, 0, w, h), jobs[j].image, rgba(),
                                            jobs[j].params, nullptr, &progress[j]);
            });
        for (auto& t : callers)
            t.join();
        running = false;
        poller.join();
        for (int j = 0; j < 2; ++j) {
            EXPECT_TRUE(ok[j]);
            EXPECT_EQ(out[j], expected[j]) << "job " << j << " round " << round;
        }
    }
}

} // namespace StencilConcurrencyTestFile

// Every style paints the same bytes whatever number of workers its passes
// get and however finely they are cut: the reference is one worker with the
// default work grain (small pictures then run every pass on the calling
// thread, as before the passes were spread), the others cut the work into
// pieces of 64 samples and give them to one, three and eight workers. Also
// run under the thread sanitizer and as on machines with 1, 14 and 64
// hardware threads.

#include "filter/styles/common/StyleJobs.h"

#include "HardPictures.h"
#include "PaintingRuns.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace Pelor;

class PaintingWorkers : public ::testing::TestWithParam<int32_t> {};

TEST_P(PaintingWorkers, ResultDoesNotDependOnWorkersOrGrain)
{
    const int32_t style = GetParam();
    for (const HardPictures::Picture& picture :
         {HardPictures::scene(150, 110), HardPictures::denseDarkDetail(120, 90)}) {
        const int w = picture.width, h = picture.height;
        std::vector<uint8_t> reference(picture.rgba.size());
        {
            Styles::WorkerLimit one(1);
            ASSERT_TRUE(PaintingRuns::paint(style, picture.rgba.data(), reference.data(), w, h));
        }
        Styles::WorkGrain fine(64);
        for (const unsigned workers : {1u, 3u, 8u}) {
            Styles::WorkerLimit limit(workers);
            std::vector<uint8_t> out(picture.rgba.size());
            ASSERT_TRUE(PaintingRuns::paint(style, picture.rgba.data(), out.data(), w, h));
            EXPECT_EQ(out, reference) << PaintingRuns::shortName(style) << " on " << picture.name << ", " << workers
                                      << " workers";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(AllStyles, PaintingWorkers, ::testing::Range(0, Filter::kStyleCount),
                         [](const ::testing::TestParamInfo<int32_t>& info) {
                             return std::string(PaintingRuns::shortName(info.param));
                         });

} // namespace

// Colour-converted copies on many threads at once: each call splits its work
// over the job pool, and several calls share one source and one processing.
// Every result must equal the one a lone call gives.

#include "cmm/planes/PlaneConversion.h"

#include "cmm/manager/ManagerProfile.h"
#include "datastorage/planes/PixelPlane.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "tests/datastorage/planes/PlaneTestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace PlaneConversionConcurrencyTestFile {

using namespace Pelor;
using namespace Pelor::DataStorage;
using namespace Pelor::DataStorage::ChannelId;
using Pelor::DataStorage::Test::readAll;

namespace {

std::vector<std::vector<uint8_t>> contentOf(const PixelPlane& plane)
{
    std::vector<std::vector<uint8_t>> channels;
    for (int id : {Red, Green, Blue, Alpha})
        channels.push_back(readAll(*plane.channel(id)).bytes);
    return channels;
}

} // namespace

TEST(PlaneConversionConcurrency, SharedSourceAndProcessingGiveTheLoneResult)
{
    cManagerCMM_Profile* manager = cManagerCMM_Profile::Instance();
    PixelPlane src(ChannelSet::of({Gray, Alpha}), ElementType::UInt8, ISize(300, 260),
                   manager->GetProfile(QStringLiteral("*Gray_2.2")));
    std::mt19937 rng(3);
    Pelor::DataStorage::Test::randomizePlane(src, rng);
    const uint8_t grey = 90;
    src.channelForWrite(Gray)->fillRect(IRect(64, 64, 192, 192), &grey);
    const ChannelSet rgba = ChannelSet::of({Red, Green, Blue, Alpha});
    const auto srgb = manager->GetProfile(QStringLiteral("*sRGB"));

    // Placements whose bands share source tiles, and one aligned.
    const IPoint places[] = {IPoint(0, 0), IPoint(17, 33), IPoint(-40, 70)};
    std::vector<std::vector<std::vector<uint8_t>>> lone;
    for (const IPoint& at : places) {
        PixelPlane dst(rgba, ElementType::UInt8, ISize(280, 300), srgb);
        copyConverted(dst, src, src.rect(), at);
        lone.push_back(contentOf(dst));
    }
    std::vector<std::thread> threads;
    std::vector<int> mismatches(12, 0);
    for (int t = 0; t < 12; ++t)
        threads.emplace_back([&, t] {
            const int which = t % 3;
            PixelPlane dst(rgba, ElementType::UInt8, ISize(280, 300), srgb);
            copyConverted(dst, src, src.rect(), places[which]);
            mismatches[size_t(t)] = contentOf(dst) == lone[size_t(which)] ? 0 : 1;
        });
    for (auto& th : threads)
        th.join();
    for (int t = 0; t < 12; ++t)
        EXPECT_EQ(mismatches[size_t(t)], 0) << "thread " << t;
}

} // namespace PlaneConversionConcurrencyTestFile

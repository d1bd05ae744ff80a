// The gouache display: the canvas converted with the table-driven Lab
// conversion into the red, green and blue bytes of the work buffer (alpha
// untouched) and handed to the receiver through the owner's working result.

#include "datastorage/planes/PixelPlane.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "filter/styles/gouache/GouacheCallback.h"
#include "filter/styles/points/PointsColor.h"
#include "filter/window/DataUtils.h"
#include "tests/common/TestApplication.h"

#include <QObject>

#include <gtest/gtest.h>

#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace GouacheCallbackTestFile {

using Pelor::IRect;
using Pelor::ISize;
using Pelor::DataStorage::rgba8Format;

namespace {

class Receiver : public QObject {
    Q_OBJECT
public:
    explicit Receiver(Pelor::DataUtils& d) : data(d) {}
    Pelor::DataUtils& data;
    std::vector<std::vector<uint8_t>> shown;
public slots:
    void OnShow()
    {
        const ISize size = data.workingResult.size();
        std::vector<uint8_t> px(size_t(size.w) * size_t(size.h) * 4);
        Pelor::DataStorage::getData(data.workingResult, IRect(size), px.data(), unsigned(size.w) * 4, rgba8Format);
        shown.push_back(std::move(px));
    }
};

} // namespace

TEST(GouacheCallback, ShowsTheCanvasAsRgbWithTheBuffersAlpha)
{
    Pelor::Test::coreApplication();
    const int W = 5, H = 3;
    const std::vector<float> L = {100, 0, 50, 75, 20, 60, 30, 90, 45, 10, 55, 65, 85, 5, 40};
    const std::vector<float> a = {0, 0, 40, -30, 10, 3, -60, 20, 0, 70, -10, 5, 2.9f, 0, -80};
    const std::vector<float> b = {0, 0, -20, 60, -40, 0, 10, 80, 30, -5, -70, 15, 0, 0, 45};
    std::vector<uint8_t> work(size_t(W * H * 4));
    for (size_t i = 0; i < work.size(); ++i)
        work[i] = uint8_t(7 * i);
    const std::vector<uint8_t> before = work;

    Pelor::DataUtils owner;
    owner.workingResult = Pelor::DataStorage::PixelPlane(rgba8Format, ISize(W, H));
    Receiver receiver(owner);
    Pelor::GouacheCallback callback(&owner, work.data(), W, H, rgba8Format);
    ASSERT_TRUE(callback.connectReceiver(&receiver));
    callback.showGouacheCanvas(W, H, L.data(), a.data(), b.data());

    const Points::LabTables tables;
    for (int i = 0; i < W * H; ++i) {
        uint8_t r, g, bl;
        Points::labToRgb(tables, L[size_t(i)], a[size_t(i)], b[size_t(i)], r, g, bl);
        EXPECT_EQ(work[4 * size_t(i)], r) << i;
        EXPECT_EQ(work[4 * size_t(i) + 1], g) << i;
        EXPECT_EQ(work[4 * size_t(i) + 2], bl) << i;
        EXPECT_EQ(work[4 * size_t(i) + 3], before[4 * size_t(i) + 3]) << i;
    }
    EXPECT_EQ(work[0], 255) << "L 100 is white";
    ASSERT_EQ(receiver.shown.size(), 1u);
    EXPECT_EQ(receiver.shown[0], work);

    // Without an owner the buffer is written but nothing is shown.
    std::vector<uint8_t> other(work.size(), 0);
    Pelor::GouacheCallback alone(nullptr, other.data(), W, H, rgba8Format);
    alone.connectReceiver(&receiver);
    alone.showGouacheCanvas(W, H, L.data(), a.data(), b.data());
    EXPECT_EQ(receiver.shown.size(), 1u);
    for (size_t i = 0; i < other.size(); ++i)
        EXPECT_EQ(other[i], i % 4 == 3 ? 0 : work[i]);
}

} // namespace GouacheCallbackTestFile

#include "GouacheCallbackTest.moc"

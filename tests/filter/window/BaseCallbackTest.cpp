// Intermediate pictures of a filter reach the receiver's OnShow() after the
// work buffer has been written into the owner's working result; a worker
// thread waits until the receiver has taken each picture.

#include "datastorage/planes/PlaneTransfer.h"
#include "filter/window/BaseCallback.h"
#include "filter/window/DataUtils.h"

#include <QCoreApplication>
#include <QThread>

#include "tests/common/TestApplication.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace BaseCallbackTestFile {

using namespace Pelor;
using namespace Pelor::DataStorage;

namespace {

const PixelFormat kRgba({ChannelId::Red, ChannelId::Green, ChannelId::Blue, ChannelId::Alpha}, ElementType::UInt8);

QCoreApplication& app()
{
    return Pelor::Test::coreApplication();
}

class Receiver : public QObject {
    Q_OBJECT
public:
    explicit Receiver(DataUtils& d) : data(d) {}
    DataUtils& data;
    std::vector<int> seen; // the red sample of pixel (0, 0) at each call
    std::vector<bool> onOwnThread;
public slots:
    void OnShow()
    {
        std::vector<uint8_t> px(4);
        getData(data.workingResult, IRect(0, 0, 1, 1), px.data(), 0, kRgba);
        seen.push_back(px[0]);
        onOwnThread.push_back(QThread::currentThread() == thread());
    }
};

} // namespace

TEST(BaseCallback, WorkerWaitsUntilTheReceiverHasTakenEachPicture)
{
    app();
    DataUtils data;
    data.workingResult = PixelPlane(kRgba, ISize(3, 2));
    Receiver receiver(data);
    std::vector<uint8_t> buffer(3 * 2 * 4, 0);
    BaseCallback callback(&data, buffer.data(), 3, 2, kRgba);
    ASSERT_TRUE(callback.connectReceiver(&receiver));

    std::atomic<bool> done{false};
    std::vector<size_t> seenAfterShow;
    std::thread worker([&] {
        for (int k = 1; k <= 3; ++k) {
            buffer[0] = uint8_t(k * 10);
            callback.ShowBuffer();
            // The blocking connection returns only after OnShow ran.
            seenAfterShow.push_back(receiver.seen.size());
        }
        done = true;
    });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    worker.join();
    EXPECT_EQ(receiver.seen, (std::vector<int>{10, 20, 30}));
    EXPECT_EQ(seenAfterShow, (std::vector<size_t>{1, 2, 3}));
    EXPECT_EQ(receiver.onOwnThread, (std::vector<bool>{true, true, true}));
}

TEST(BaseCallback, ReceiverOnTheCallingThreadIsCalledDirectly)
{
    app();
    DataUtils data;
    data.workingResult = PixelPlane(kRgba, ISize(1, 1));
    Receiver receiver(data);
    std::vector<uint8_t> buffer{7, 0, 0, 255};
    BaseCallback callback(&data, buffer.data(), 1, 1, kRgba);
    ASSERT_TRUE(callback.connectReceiver(&receiver));
    callback.ShowBuffer(); // would never return through a blocking connection
    EXPECT_EQ(receiver.seen, std::vector<int>{7});
}

TEST(BaseCallback, WithoutOwnerOrReceiverNothingHappens)
{
    app();
    DataUtils data;
    data.workingResult = PixelPlane(kRgba, ISize(1, 1));
    Receiver receiver(data);
    std::vector<uint8_t> buffer{9, 9, 9, 9};
    BaseCallback orphan(nullptr, buffer.data(), 1, 1, kRgba);
    ASSERT_TRUE(orphan.connectReceiver(&receiver));
    orphan.ShowBuffer();
    EXPECT_TRUE(receiver.seen.empty());

    BaseCallback unconnected(&data, buffer.data(), 1, 1, kRgba);
    EXPECT_FALSE(unconnected.connectReceiver(nullptr));
    QObject noSlot;
    EXPECT_FALSE(unconnected.connectReceiver(&noSlot));
    unconnected.ShowBuffer(); // writes the owner's result, no receiver
    std::vector<uint8_t> px(4);
    getData(data.workingResult, IRect(0, 0, 1, 1), px.data(), 0, kRgba);
    EXPECT_EQ(px[0], 9);
}

} // namespace BaseCallbackTestFile

#include "BaseCallbackTest.moc"

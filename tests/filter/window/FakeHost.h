#pragma once

// A host for the painting window in memory: its document is a plane given
// by the test, its loader hands that plane over on its own thread (or fails
// when told to), and what the window saves is kept for the test to read.
// The same host serves the window's tests and its benchmarks. A test may
// hold a load at its start by taking the host's load gate.

#include "datastorage/planes/PixelFormat.h"
#include "datastorage/planes/PixelPlane.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "datastorage/pyramids/DataPyramid.h"
#include "filter/window/DataUtils.h"
#include "filter/window/PluginHost.h"

#include <QImage>
#include <QPointer>

#include <atomic>
#include <cstring>
#include <cstdint>
#include <mutex>
#include <vector>

namespace Pelor::Test {

inline const DataStorage::PixelFormat& rgbaFormat()
{
    using namespace DataStorage;
    static const PixelFormat format({ChannelId::Red, ChannelId::Green, ChannelId::Blue, ChannelId::Alpha},
                                    ElementType::UInt8);
    return format;
}

// An 8-bit RGBA plane of an image.
inline DataStorage::PixelPlane planeOfImage(const QImage& image)
{
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    DataStorage::PixelPlane plane(rgbaFormat(), ISize(rgba.width(), rgba.height()));
    std::vector<uint8_t> bytes(size_t(rgba.width()) * size_t(rgba.height()) * 4);
    for (int y = 0; y < rgba.height(); ++y)
        std::memcpy(&bytes[size_t(y) * size_t(rgba.width()) * 4], rgba.constScanLine(y), size_t(rgba.width()) * 4);
    DataStorage::setData(plane, plane.rect(), bytes.data(), unsigned(rgba.width()) * 4, rgbaFormat());
    return plane;
}

inline std::vector<uint8_t> rgbaBytes(const DataStorage::PixelPlane& plane)
{
    std::vector<uint8_t> bytes(size_t(plane.width()) * size_t(plane.height()) * 4);
    DataStorage::getData(plane, plane.rect(), bytes.data(), unsigned(plane.width()) * 4, rgbaFormat());
    return bytes;
}

class FakeLoader : public HostLoader {
public:
    FakeLoader(QObject* parent, const DataStorage::PixelPlane& image, bool fail, std::mutex* gate)
        : HostLoader(parent)
        , image_(image)
        , fail_(fail)
        , gate_(gate)
    {
    }

protected:
    void run() override
    {
        if (gate_) {
            gate_->lock();
            gate_->unlock();
        }
        if (fail_ || progress().isCanceled()) {
            setResult(false);
            return;
        }
        plane() = image_;
        progress().stepBy(1);
        setResult(true);
    }

private:
    DataStorage::PixelPlane image_;
    bool fail_;
    std::mutex* gate_;
};

class FakeHost : public PluginHost {
public:
    explicit FakeHost(const DataStorage::PixelPlane& image, QString title = QStringLiteral("/photos/photo.final.png"))
        : image(image)
        , title(std::move(title))
    {
    }

    ISize imageSize() override { return image.size(); }
    QString documentTitle() override { return title; }
    HostLoader* createLoader(QObject* parent) override
    {
        lastLoader = new FakeLoader(parent, image, failLoad, &loadGate);
        return lastLoader;
    }
    bool saveResult(DataUtils& data) override
    {
        ++saves;
        if (failSave)
            return false;
        saved = DataStorage::PixelPlane(data.resultPyramid);
        return true;
    }

    DataStorage::PixelPlane image;
    QString title;
    bool failLoad = false;
    bool failSave = false;
    int saves = 0;
    DataStorage::PixelPlane saved;
    // Taken by a test, it holds every load at its start.
    std::mutex loadGate;
    QPointer<HostLoader> lastLoader;
};

} // namespace Pelor::Test

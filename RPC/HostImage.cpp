#include "RPC/HostImage.h"

#include "RPC/GlueMain.h"
#include "RPC/HostCalls.h"
#include "RPC/HostPlane.h"
#include "RPC/RpcErrors.h"
#include "app/PelorApplication.h"
#include "cmm/manager/ManagerProfile.h"
#include "cmm/planes/PlaneConversion.h"
#include "datastorage/resample/RescaleBSpline.h"
#include "datastorage/resample/RescaleLanczos.h"
#include "filter/window/DataUtils.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <algorithm>
#include <cmath>

namespace Pelor::Glue {

using namespace Pelor::DataStorage;

namespace {

constexpr double kDefaultMegaPixels = 6.0;
constexpr double kMegaPixel = 1048576.0;
constexpr uint32_t kLevelIds = 0x3fffe; // ids 1..17

// Documents the transfer takes on: no side above 300,000 pixels, at most 2^30
// pixels.
bool acceptableSize(const IRect& image)
{
    if (image.width() <= 300000 && image.height() <= 300000 && image.area() <= (int64_t(1) << 30))
        return true;
    qCCritical(hostPluginLogCategory(), "Host image of %d x %d pixels refused\n", image.width(), image.height());
    return false;
}

CMM::cProfile::ptr_t workingRgbProfile()
{
    cManagerCMM_Profile* manager = cManagerCMM_Profile::Instance();
    return manager ? manager->GetProfile(manager->WorkingProfileName(ColorSpace_RGB)) : CMM::cProfile::ptr_t();
}

// The cubic rescale of the plane's sample type; false for any other type.
bool rescaleCubic(const PixelPlane& from, PixelPlane& to, ProgressData* progress)
{
    switch (from.commonType()) {
    case ElementType::UInt8:
        rescaleBSpline<unsigned char, PixelPlane, PixelPlane>(&from, &to, progress, false);
        return true;
    case ElementType::UInt16:
        rescaleBSpline<unsigned short, PixelPlane, PixelPlane>(&from, &to, progress, false);
        return true;
    case ElementType::Float:
        rescaleBSpline<float, PixelPlane, PixelPlane>(&from, &to, progress, false);
        return true;
    default:
        return false;
    }
}

// The Lanczos rescale of the target's sample type, float results clamped to
// 0..1; false for any other type.
bool rescaleLanczosTo(const DataPyramid& from, PixelPlane& to)
{
    switch (to.commonType()) {
    case ElementType::UInt8:
        rescaleLanczos<unsigned char, DataPyramid, PixelPlane>(&from, &to, nullptr, false);
        return true;
    case ElementType::UInt16:
        rescaleLanczos<unsigned short, DataPyramid, PixelPlane>(&from, &to, nullptr, false);
        return true;
    case ElementType::Float:
        rescaleLanczos<float, DataPyramid, PixelPlane>(&from, &to, nullptr, true);
        return true;
    default:
        return false;
    }
}

bool canceled(const ProgressData* progress)
{
    return progress && progress->isCanceled();
}

void countStep(ProgressData* progress)
{
    if (progress)
        progress->step();
}

} // namespace

double hostMaxMegaPixels()
{
    auto* app = qobject_cast<PelorApplication*>(QCoreApplication::instance());
    if (!app)
        return kDefaultMegaPixels;
    const QVariant value = app->settingsGroup(QString()).value(QStringLiteral("MaxMegaPixels"), kDefaultMegaPixels);
    bool ok = false;
    const double limit = value.toDouble(&ok);
    // The preferences offer 1 to 16 megapixels; a larger stored limit is
    // taken as 16.
    if (ok && std::isfinite(limit) && limit > 0)
        return std::min(limit, 16.0);
    qWarning("MaxMegaPixels = \"%s\" is not a positive number: %g is used\n", qUtf8Printable(value.toString()),
             kDefaultMegaPixels);
    return kDefaultMegaPixels;
}

ISize scaledHostSize(const ISize& size, double limitMegaPixels)
{
    const double megaPixels = double(size.w) * double(size.h) / kMegaPixel;
    if (!(megaPixels > limitMegaPixels) || !(limitMegaPixels > 0))
        return size;
    const double f = std::sqrt(limitMegaPixels / megaPixels);
    auto side = [f](int n) { return int(std::max<long>(1, std::lround(double(n) * f))); };
    return ISize(side(size.w), side(size.h));
}

bool loadPixelPlane(PixelPlane& plane, const IRect& rect, bool withAlpha)
{
    const PixelFormat format = hostPixelFormat(withAlpha);
    if (format.isEmpty())
        return false;
    const IRect image = hostImageRect();
    const IRect r = rect.isEmpty() ? rect : rect.intersected(image);
    if (r.isEmpty() || !acceptableSize(r))
        return false;
    PixelPlane loaded(format, r.size(), hostDocumentProfile());
    plane.swap(loaded);
    for (int k = 0; k < format.count(); ++k) {
        const int id = format.id(k);
        if (!loadPlane(*plane.channelForWrite(id), id, r))
            return false;
    }
    return true;
}

bool putPixelPlane(const PixelPlane& plane, const IRect& rect)
{
    for (int id = 1; id < PixelPlane::kSlots; ++id)
        if (const DataChannel* channel = plane.channel(id))
            if (!putChannel(*channel, id, rect))
                return false;
    return true;
}

bool loadFromHost(PixelPlane& plane, ProgressData* progress)
{
    return loadFromHost(plane, progress, hostMaxMegaPixels());
}

bool loadFromHost(PixelPlane& plane, ProgressData* progress, double limit)
{
    const IRect image = hostImageRect();
    const double megaPixels = double(image.width()) * double(image.height()) / kMegaPixel;
    const bool scale = megaPixels > limit;
    const ProgressStage stage(progress);
    StageWeights weights;
    weights.add(QStringLiteral("load"), 4);
    weights.add(QStringLiteral("scale"), scale ? 3 : 0);
    weights.add(QStringLiteral("srgb"), 2);

    if (progress) {
        progress->nextStage(weights.share(QStringLiteral("load")));
        progress->setTotal(1);
    }
    if (!loadPixelPlane(plane, image, true))
        return false;
    if (canceled(progress))
        return false;
    countStep(progress);

    if (scale) {
        qWarning("loadFromHost(): scale processing...\n");
        PixelPlane scaled(plane.pixelFormat(kPlaneChannels), scaledHostSize(image.size(), limit), plane.profile());
        if (progress)
            progress->nextStage(weights.share(QStringLiteral("scale")));
        if (!rescaleCubic(plane, scaled, progress) || canceled(progress))
            return false;
        plane.swap(scaled);
    }

    // 8-bit RGB without a profile, or already in the working profile, is what
    // the filter works on.
    const CMM::cProfile::ptr_t working = workingRgbProfile();
    if (plane.commonType() == ElementType::UInt8 &&
        plane.presentChannels(kColorChannels) == ChannelSet::of({ChannelId::Red, ChannelId::Green, ChannelId::Blue}) &&
        (!plane.profile() || plane.profile() == working))
        return true;

    qWarning("converting to sRGB/8...\n");
    PixelPlane converted(ChannelSet::of({ChannelId::Red, ChannelId::Green, ChannelId::Blue, ChannelId::Alpha}),
                         ElementType::UInt8, plane.size(), working);
    if (progress) {
        progress->nextStage(weights.share(QStringLiteral("srgb")));
        progress->setTotal(1);
    }
    copyConverted(converted, plane, plane.rect(), IPoint());
    if (canceled(progress))
        return false;
    countStep(progress);
    plane.swap(converted);
    return true;
}

bool loadFromHostToPyramid(DataUtils& data, ProgressData* progress)
{
    PixelPlane plane;
    if (!loadFromHost(plane, progress))
        return false;
    data.sourcePyramid.assign(plane);
    return true;
}

bool saveToHost(DataUtils& data)
{
    const IRect image = hostImageRect();
    const PixelFormat format = hostPixelFormat(true);
    // A mode without a pixel format has nothing to write into: a failure,
    // not a success with nothing written.
    bool ok = !format.isEmpty() && acceptableSize(image);
    if (ok) {
        PixelPlane hostPlane(format, image.size(), hostDocumentProfile());
        const DataPyramid& result = data.resultPyramid;
        if (result.size() == image.size()) {
            copyConverted(hostPlane, result, IRect(image.size()), IPoint());
        } else {
            qWarning("saveToHost(): scale processing...\n");
            PixelPlane scaled(result.isEmpty() ? PixelFormat() : result.level(0).pixelFormat(kLevelIds), image.size(),
                              result.profile());
            if (!rescaleLanczosTo(result, scaled))
                return false;
            copyConverted(hostPlane, scaled, scaled.rect(), IPoint());
        }
        ok = putPixelPlane(hostPlane, image);
    }
    if (!ok)
        qCCritical(hostPluginLogCategory(), "saveToHost(): the result could not be written to the host\n");
    return ok;
}

HostLoadThread::HostLoadThread(QObject* parent) : HostLoader(parent), limit_(hostMaxMegaPixels())
{
    // The profile manager, a QObject, belongs to this thread, not the loader.
    cManagerCMM_Profile::Instance();
    // Queued to the creating thread: the report runs there once run() is over.
    connect(this, &QThread::finished, this, &HostLoadThread::endOnChannelFailure);
}

HostLoadThread::~HostLoadThread()
{
    qWarning("~HostLoadThread() exec");
    if (isRunning()) {
        progress().setCanceled(true);
        wait();
    }
}

void HostLoadThread::run()
{
    bool ok = false;
    try {
        ok = loadFromHost(plane(), &progress(), limit_);
    } catch (const RPC::channel_error&) {
        // Only the slave loop's way out may follow: reported on the GUI thread.
        channelFailure_ = std::current_exception();
    } catch (const std::exception& e) {
        qCCritical(hostPluginLogCategory(), "Loading the host image failed: %s\n", e.what());
    } catch (...) {
        qCCritical(hostPluginLogCategory(), "Loading the host image failed: unknown exception\n");
    }
    setResult(ok);
}

void HostLoadThread::endOnChannelFailure()
{
    if (!channelFailure_)
        return;
    try {
        std::rethrow_exception(channelFailure_);
    } catch (...) {
        slave_exception_handler();
    }
}

ISize ChannelHost::imageSize()
{
    return hostImageRect().size();
}

QString ChannelHost::documentTitle()
{
    return hostDocumentTitle();
}

HostLoader* ChannelHost::createLoader(QObject* parent)
{
    return new HostLoadThread(parent);
}

bool ChannelHost::saveResult(DataUtils& data)
{
    // Called from the window's OK: a failure of the save itself (memory for
    // the host-sized plane, a conversion) fails the save, so the painting
    // stays in the window; a broken channel still ends the run as the slave
    // loop does.
    try {
        return saveToHost(data);
    } catch (const RPC::channel_error&) {
        throw;
    } catch (const std::exception& e) {
        qCCritical(hostPluginLogCategory(), "saveToHost(): %s\n", e.what());
    } catch (...) {
        qCCritical(hostPluginLogCategory(), "saveToHost(): unknown exception\n");
    }
    return false;
}

} // namespace Pelor::Glue

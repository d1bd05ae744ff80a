#include "RPC/HostImage.h"

#include "RPC/GlueAPI.h"
#include "RPC/GlueMain.h"
#include "RPC/HostCalls.h"
#include "RPC/HostPlane.h"
#include "RPC/RpcErrors.h"
#include "app/MemoryFailure.h"
#include "app/PelorApplication.h"
#include "app/VisibleText.h"
#include "cmm/manager/ManagerProfile.h"
#include "cmm/planes/PlaneConversion.h"
#include "cmm/profile/ProfileMatch.h"
#include "datastorage/core/ImageLimits.h"
#include "datastorage/planes/PixelFormat.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "datastorage/resample/RescaleBSpline.h"
#include "datastorage/resample/RescaleLanczos.h"
#include "filter/window/DataUtils.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>
#include <vector>

namespace Pelor::Glue {

using namespace Pelor::DataStorage;

namespace {

// The transform options of the way back into the host's profile: the
// default intent and flags, black-point compensation to the black the
// reading took for that profile (CMM::ReturnBlack), so that colours the run
// leaves as they were go back as they came (a press profile's table reaches
// a lighter black than its inks at 100 %, which the reading took).
sXFormOptions writeBackOptions()
{
    sXFormOptions options;
    if (cManagerCMM_Profile* manager = cManagerCMM_Profile::Instance())
        options.flags = manager->XFormManager()->defaultFlags() | CMM::ReturnBlack;
    return options;
}

constexpr double kDefaultMegaPixels = 6.0;
constexpr double kMegaPixel = 1048576.0;

// Documents the transfer takes on: no side above 300,000 pixels, at most 2^30
// pixels.
bool acceptableSize(const IRect& image)
{
    if (imageSizeAccepted(image.width(), image.height()))
        return true;
    qCCritical(hostPluginLogCategory(), "Host image of %d x %d pixels refused\n", image.width(), image.height());
    return false;
}

CMM::cProfile::ptr_t workingRgbProfile()
{
    cManagerCMM_Profile* manager = cManagerCMM_Profile::Instance();
    return manager ? manager->GetProfile(manager->WorkingProfileName(ColorSpace_RGB)) : CMM::cProfile::ptr_t();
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

// The rows of host image a large load or save moves at a time: whole strips
// (so that no fetch of the channel brings rows twice), enough for the job
// pool's workers to share (eight rows of tiles), and no more than about
// 32 MiB of 8-bit RGBA samples. The strips are those of the record the
// host's call published (the caller of a load or save has one).
int bandRows(int width)
{
    const FilterRecord* record = currentFilterRecord();
    const int64_t strip = record ? rowsPerStrip(*record) : 64;
    const int64_t wanted = (8 * 64 + strip - 1) / strip;
    const int64_t fit = (int64_t(32) << 20) / (4 * std::max<int64_t>(1, width) * strip);
    return int(strip * std::max<int64_t>(1, std::min(wanted, fit)));
}

// Whether the host plane of a channel holds one value over the whole image,
// read a strip of rows at a time, and that value (of `type`).
bool uniformHostPlane(int id, const IRect& image, int rows, int type, unsigned char (&value)[4])
{
    const size_t bytes = size_t(elementTypeSize(type));
    for (int top = image.top; top < image.bottom; top += rows) {
        DataChannel strip(ISize(1, 1), type);
        unsigned char v[4] = {};
        if (!loadPlane(strip, id, IRect(image.left, top, image.right, std::min(image.bottom, top + rows))) ||
            !strip.isUniform(v) || (top > image.top && std::memcmp(v, value, bytes) != 0))
            return false;
        std::memcpy(value, v, bytes);
    }
    return true;
}

// The colour samples of a band's fully transparent pixels set to white (the
// type's largest value), before the rescale mixes them with their visible
// neighbours: their stored colour (mostly black) is no colour of the
// picture, and the painting takes such pixels as white paper.
template <typename T>
void whitenTransparentSamplesOf(PixelPlane& band, const PixelFormat& read)
{
    const int w = band.width(), h = band.height();
    const size_t count = size_t(w) * size_t(h);
    std::vector<T> alpha(count), samples(count);
    getData(*band.channel(ChannelId::Alpha), band.rect(), alpha.data(), unsigned(w * sizeof(T)),
            CopyThreads::Caller);
    if (std::find(alpha.begin(), alpha.end(), T(0)) == alpha.end())
        return;
    const T white = std::is_floating_point_v<T> ? T(1) : std::numeric_limits<T>::max();
    for (int k = 0; k < read.count(); ++k) {
        const int id = read.id(k);
        if (id == ChannelId::Alpha)
            continue;
        DataChannel* channel = band.channelForWrite(id);
        getData(*channel, band.rect(), samples.data(), unsigned(w * sizeof(T)), CopyThreads::Caller);
        for (size_t i = 0; i < count; ++i)
            if (alpha[i] == T(0))
                samples[i] = white;
        setData(*channel, band.rect(), samples.data(), unsigned(w * sizeof(T)), CopyThreads::Caller);
    }
}

void whitenTransparentSamples(PixelPlane& band, const PixelFormat& read)
{
    if (!read.hasChannel(ChannelId::Alpha))
        return;
    switch (read.commonType()) {
    case ElementType::UInt8:
        whitenTransparentSamplesOf<unsigned char>(band, read);
        break;
    case ElementType::UInt16:
        whitenTransparentSamplesOf<unsigned short>(band, read);
        break;
    case ElementType::Float:
        whitenTransparentSamplesOf<float>(band, read);
        break;
    default:
        break;
    }
}

// What loadPixelPlane and the cubic rescale to `size` give, without ever
// holding the host image whole: its rows come a strip at a time and go once
// the rescale has read them (rescaleBSplineFromRows). The transparency is
// read first alone when the host holds it, to know whether it holds one
// value, which the rescale then leaves out as it leaves out a uniform
// channel of a whole image.
bool loadScaledPixelPlane(PixelPlane& plane, const IRect& image, const ISize& size, ProgressData* progress)
{
    const PixelFormat format = hostPixelFormat(true);
    if (format.isEmpty() || !acceptableSize(image))
        return false;
    const int type = format.commonType();
    const int rows = bandRows(image.width());
    PixelPlane scaled(format, size, hostDocumentProfile());
    ChannelSet fetched;
    for (int k = 0; k < format.count(); ++k) {
        const int id = format.id(k);
        unsigned char value[4] = {};
        if (!hostHasPlane(id))
            scaled.channelForWrite(id)->fillRectMax(scaled.rect());
        else if (id == ChannelId::Alpha && uniformHostPlane(id, image, rows, type, value))
            scaled.channelForWrite(id)->fillRect(scaled.rect(), value);
        else
            fetched.insert(id);
    }
    const PixelFormat read(fetched, type);
    const RowFetch fetch = [&](int top, int bottom, PixelPlane& band) {
        const IRect strip(image.left, image.top + top, image.right, image.top + bottom);
        for (int k = 0; k < read.count(); ++k)
            if (!loadPlane(*band.channelForWrite(read.id(k)), read.id(k), strip))
                return false;
        whitenTransparentSamples(band, read);
        return !canceled(progress);
    };
    bool ok = false;
    switch (type) {
    case ElementType::UInt8:
        ok = rescaleBSplineFromRows<unsigned char>(image.size(), read, fetch, rows, scaled, progress, false);
        break;
    case ElementType::UInt16:
        ok = rescaleBSplineFromRows<unsigned short>(image.size(), read, fetch, rows, scaled, progress, false);
        break;
    case ElementType::Float:
        ok = rescaleBSplineFromRows<float>(image.size(), read, fetch, rows, scaled, progress, false);
        break;
    default:
        return false;
    }
    if (!ok)
        return false;
    plane.swap(scaled);
    return true;
}

// Where the painting's steps changed the transparency: the result's alpha
// against the alpha of the image the painting was made from, both at the
// working size, one byte a pixel (1 where they differ), with its width. Every
// pixel counts as changed when nothing tells (no loaded image of the
// result's size, or one without transparency).
struct CoverageChanges {
    int width = 0, height = 0;
    std::vector<unsigned char> changed;
};

CoverageChanges coverageChanges(const DataUtils& data)
{
    CoverageChanges c;
    const PixelPlane result(data.resultPyramid), loaded(data.sourcePyramid);
    c.width = result.width();
    c.height = result.height();
    const size_t count = size_t(c.width) * size_t(c.height);
    c.changed.assign(count, 1);
    if (loaded.size() != result.size() || !loaded.hasChannel(ChannelId::Alpha) ||
        !result.hasChannel(ChannelId::Alpha) || count == 0)
        return c;
    const PixelFormat alpha8(ChannelSet::of({ChannelId::Alpha}), ElementType::UInt8);
    std::vector<unsigned char> before(count), after(count);
    getData(loaded, loaded.rect(), before.data(), unsigned(c.width), alpha8);
    getData(result, result.rect(), after.data(), unsigned(c.width), alpha8);
    for (size_t i = 0; i < count; ++i)
        c.changed[i] = before[i] != after[i];
    return c;
}

// The working-size pixels each host pixel of an axis is made from: itself
// when the sizes agree, else the Lanczos rescale's seven taps (clamped to the
// image).
std::vector<std::pair<int, int>> footprints(int workingSize, int hostSize)
{
    std::vector<std::pair<int, int>> spans(size_t(std::max(0, hostSize)));
    if (workingSize < 1)
        return spans;
    if (workingSize == hostSize) {
        for (int i = 0; i < hostSize; ++i)
            spans[size_t(i)] = {i, i};
        return spans;
    }
    std::vector<LanczosTaps> taps;
    lanczosWeights(taps, workingSize, hostSize);
    for (int i = 0; i < hostSize; ++i)
        spans[size_t(i)] = {std::clamp(taps[size_t(i)].base - 3, 0, workingSize - 1),
                            std::clamp(taps[size_t(i)].base + 3, 0, workingSize - 1)};
    return spans;
}

// The host's own transparency back where the painting left it as it was.
// The image the program paints holds the host's alpha at 8 bits and, when
// larger than the limit, scaled down; the rescale back up (or the 8-bit
// step) would give the host an alpha near its own but softened at every
// edge (fully transparent pixels beside one turned faintly visible, opaque
// ones translucent). A host pixel none of whose working pixels the steps
// changed the alpha of (a frame, a signature) takes the host's alpha bit for
// bit; one they changed keeps the result's. `band` (the host's format) holds
// host rows `rows`.
class HostCoverage {
public:
    HostCoverage(const DataUtils& data, const IRect& image)
        : changes_(coverageChanges(data))
        , columns_(footprints(changes_.width, image.width()))
        , rows_(footprints(changes_.height, image.height()))
        , image_(image)
    {
    }

    bool restore(PixelPlane& band, const IRect& rows) const
    {
        // A document without transparency has none to keep.
        if (!band.hasChannel(ChannelId::Alpha) || changes_.width == 0 || !hostHasPlane(ChannelId::Alpha))
            return true;
        const std::vector<unsigned char> keep = kept(rows);
        if (std::find(keep.begin(), keep.end(), 1) == keep.end())
            return true;
        // The alpha goes to the host as floating point, which carries every
        // host sample exactly both ways (k / 255, h / 32768, the float): the
        // host's own where kept, elsewhere the sample the band's alpha is
        // written as.
        const int hostType = band.channelType(ChannelId::Alpha);
        const size_t bytes = size_t(elementTypeSize(hostType));
        const int w = rows.width();
        DataChannel out(band.size(), ElementType::Float);
        for (int top = 0; top < rows.height(); top += 256) {
            const int h = std::min(rows.height() - top, 256);
            const size_t count = size_t(w) * size_t(h);
            const IRect inBand(0, top, w, top + h);
            std::vector<unsigned char> program(count * bytes), host(count * bytes);
            std::vector<float> alpha(count), own(count);
            getData(*band.channel(ChannelId::Alpha), inBand, program.data(), unsigned(size_t(w) * bytes),
                    CopyThreads::Caller);
            if (!programToHostRow(host.data(), program.data(), hostType, hostType, int(count)) ||
                !hostToProgramRow(alpha.data(), host.data(), ElementType::Float, hostType, int(count)))
                return false;
            const unsigned char* k = keep.data() + size_t(top) * size_t(w);
            if (std::find(k, k + count, 1) != k + count) {
                DataChannel hostAlpha(ISize(w, h), ElementType::Float);
                if (!loadPlane(hostAlpha, ChannelId::Alpha, IRect(rows.left, rows.top + top, rows.right, rows.top + top + h)))
                    return false;
                getData(hostAlpha, hostAlpha.rect(), own.data(), unsigned(w) * 4, CopyThreads::Caller);
                for (size_t i = 0; i < count; ++i)
                    if (k[i])
                        alpha[i] = own[i];
            }
            setData(out, inBand, alpha.data(), unsigned(w) * 4, CopyThreads::Caller);
        }
        band.setChannel(ChannelId::Alpha, out);
        return true;
    }

private:
    // One byte a pixel of the host rows: 1 where no working pixel the pixel
    // is made from had its alpha changed.
    std::vector<unsigned char> kept(const IRect& rows) const
    {
        const int w = rows.width(), h = rows.height();
        std::vector<unsigned char> keep(size_t(w) * size_t(h), 0);
        // Prefix counts of the working columns changed in any of the working
        // rows lo..hi, for the last such rows.
        std::vector<int> touched(size_t(changes_.width) + 1, 0);
        std::pair<int, int> counted(-1, -1);
        for (int y = 0; y < h; ++y) {
            const std::pair<int, int> span = rows_[size_t(rows.top - image_.top + y)];
            if (span != counted) {
                for (int x = 0; x < changes_.width; ++x) {
                    bool hit = false;
                    for (int r = span.first; r <= span.second && !hit; ++r)
                        hit = changes_.changed[size_t(r) * size_t(changes_.width) + size_t(x)] != 0;
                    touched[size_t(x) + 1] = touched[size_t(x)] + int(hit);
                }
                counted = span;
            }
            for (int x = 0; x < w; ++x) {
                const auto [left, right] = columns_[size_t(rows.left - image_.left + x)];
                keep[size_t(y) * size_t(w) + size_t(x)] = touched[size_t(right) + 1] == touched[size_t(left)];
            }
        }
        return keep;
    }

    CoverageChanges changes_;
    std::vector<std::pair<int, int>> columns_, rows_;
    IRect image_;
};

// The result scaled to the host image's size with the Lanczos rescale and
// written band by band: each band of rows is converted into the host's
// format and profile, takes the host's transparency where the painting left
// it, and is written, so that nothing of the host image's size is held.
bool putScaledResult(const DataPyramid& result, const IRect& image, const PixelFormat& format,
                     const HostCoverage& coverage)
{
    const PixelPlane source(result);
    const CMM::cProfile::ptr_t profile = hostDocumentProfile();
    const RowSink put = [&](int top, const PixelPlane& band) {
        PixelPlane hostBand(format, band.size(), profile);
        copyConverted(hostBand, band, band.rect(), IPoint(), writeBackOptions());
        const IRect rows(image.left, image.top + top, image.right, image.top + top + band.height());
        return coverage.restore(hostBand, rows) && putPixelPlane(hostBand, rows);
    };
    const int rows = bandRows(image.width());
    switch (source.commonType()) {
    case ElementType::UInt8:
        return rescaleLanczosToRows<unsigned char>(source, image.size(), rows, put, nullptr, false);
    case ElementType::UInt16:
        return rescaleLanczosToRows<unsigned short>(source, image.size(), rows, put, nullptr, false);
    case ElementType::Float:
        return rescaleLanczosToRows<float>(source, image.size(), rows, put, nullptr, true);
    default:
        return false;
    }
}

// A pixel the host holds fully transparent keeps a colour that is no colour
// of the picture (mostly black); painted as it stands, it would bleed into
// the visible pixels beside it (a dark rim around a shape on a transparent
// page). The style paints such pixels as white paper, as it paints an
// opaque document laid on white; their transparency goes back with the
// painting. `plane` is the 8-bit RGB plane the filter works on.
void whitenTransparentPixels(PixelPlane& plane)
{
    const DataChannel* alpha = plane.channel(ChannelId::Alpha);
    if (!alpha || IsAlphaUniformlyOpaque(*alpha, false))
        return;
    const int w = plane.width();
    std::vector<unsigned char> rows;
    for (int top = 0; top < plane.height(); top += 64) {
        const IRect band(0, top, w, std::min(plane.height(), top + 64));
        rows.resize(size_t(w) * size_t(band.height()) * 4);
        getData(plane, band, rows.data(), unsigned(w) * 4, rgba8Format);
        bool changed = false;
        for (size_t i = 0; i < rows.size(); i += 4)
            if (rows[i + 3] == 0 && (rows[i] & rows[i + 1] & rows[i + 2]) != 255) {
                rows[i] = rows[i + 1] = rows[i + 2] = 255;
                changed = true;
            }
        if (changed)
            setData(plane, band, rows.data(), unsigned(w) * 4, rgba8Format);
    }
}

} // namespace

QString hostImageRefusal(const ISize& size)
{
    if (size.w < 1 || size.h < 1 || imageSizeAccepted(size.w, size.h))
        return QString();
    return imageLimitText(size.w, size.h, QCoreApplication::translate("QObject", "the filter paints")) +
           QLatin1Char(' ') + QCoreApplication::translate("QObject", "The image is left as it was.");
}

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
    qWarning("MaxMegaPixels = \"%s\" is not a positive number: %g is used\n",
             qUtf8Printable(visibleText(value.toString())),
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

    if (!scale) {
        if (progress) {
            progress->nextStage(weights.share(QStringLiteral("load")));
            progress->setTotal(1);
        }
        if (!loadPixelPlane(plane, image, true))
            return false;
        if (canceled(progress))
            return false;
        countStep(progress);
    } else {
        qWarning("loadFromHost(): scale processing...\n");
        const ISize size = scaledHostSize(image.size(), limit);
        qWarning("loadFromHost(): the host image of %d x %d pixels (%.1f megapixels) is painted at %d x %d "
                 "(MaxMegaPixels %g), read a strip of rows at a time\n",
                 image.width(), image.height(), megaPixels, size.w, size.h, limit);
        if (progress)
            progress->nextStage(weights.share(QStringLiteral("load")) + weights.share(QStringLiteral("scale")));
        if (!loadScaledPixelPlane(plane, image, size, progress) || canceled(progress))
            return false;
    }

    // 8-bit RGB without a profile, or already in the working profile, is what
    // the filter works on.
    const CMM::cProfile::ptr_t working = workingRgbProfile();
    if (plane.commonType() == ElementType::UInt8 &&
        plane.presentChannels(kColorChannels) == ChannelSet::of({ChannelId::Red, ChannelId::Green, ChannelId::Blue}) &&
        (!plane.profile() || CMM::SameProfile(plane.profile().get(), working.get()))) {
        whitenTransparentPixels(plane);
        return true;
    }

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
    whitenTransparentPixels(plane);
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
        const DataPyramid& result = data.resultPyramid;
        const HostCoverage coverage(data, image);
        if (result.size() == image.size()) {
            PixelPlane hostPlane(format, image.size(), hostDocumentProfile());
            copyConverted(hostPlane, result, IRect(image.size()), IPoint(), writeBackOptions());
            ok = coverage.restore(hostPlane, image) && putPixelPlane(hostPlane, image);
        } else {
            qWarning("saveToHost(): scale processing...\n");
            ok = !result.isEmpty() && putScaledResult(result, image, format, coverage);
        }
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
    } catch (...) {
        // The window tells why ("Error loading image data from host
        // application" and these words).
        setFailure(QString::fromStdString(describeCurrentFailure().text));
        qCCritical(hostPluginLogCategory(), "Loading the host image failed: %s\n", qUtf8Printable(failure()));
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
    // a band, a conversion) fails the save, told in words, so the painting
    // stays in the window; a broken channel still ends the run as the slave
    // loop does.
    saveFailure_.clear();
    try {
        return saveToHost(data);
    } catch (const RPC::channel_error&) {
        throw;
    } catch (...) {
        saveFailure_ = QString::fromStdString(describeCurrentFailure().text);
    }
    qCCritical(hostPluginLogCategory(), "saveToHost(): %s\n", qUtf8Printable(saveFailure_));
    return false;
}

QString ChannelHost::saveFailure() const
{
    return saveFailure_;
}

} // namespace Pelor::Glue

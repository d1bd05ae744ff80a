#include "fileformat/raw/RawDevelopSteps.h"

#include "app/JobsPool.h"
#include "datastorage/core/ProgressData.h"
#include "datastorage/processing/TileDrivers.h"
#include "datastorage/resample/RescaleBicubic.h"
#include "fileformat/core/FileFormatBase.h"
#include "fileformat/core/FileFormatError.h"
#include "fileformat/core/ImageLimits.h"

#include <cmath>

namespace Pelor::Document::FileFormat {

namespace {

using namespace DataStorage;

constexpr uint32_t kColorChannels = 0x1FFE;
constexpr uint32_t kAllChannels = 0x7FFFFFFE;

// Rows of a tile part: a part a whole tile wide arrives as one long row.
int partStride(const int size[2])
{
    return size[1] == 1 ? size[0] : 64;
}

// Runs the operation from one channel into another over the whole plane
// area, one tile row per job, counting one progress step per tile row.
void runOverChannel(BaseDataProcessing& op, DataChannel* dst, const DataChannel* src, const ISize& size,
                    ProgressData* progress)
{
    const unsigned tileRows = unsigned((size.h + 63) / 64);
    parallel_for(0, tileRows, [&](unsigned from, unsigned to) {
        for (unsigned row = from; row < to; ++row) {
            ProgressData* p = progress;
            CheckCanceled(p);
            const int top = int(row) * 64;
            ProcessingTarget target{dst, Region(IRect(0, top, size.w, std::min(size.h, top + 64))), false, 0};
            runDataProcessing1(&op, target, {src, IPoint()}, nullptr);
            if (progress)
                progress->step();
        }
    }, 1, 0);
}

// A new plane with every channel of the source, of the given element type,
// without a profile.
PixelPlane planeLike(const PixelPlane& source, int type)
{
    return PixelPlane(source.presentChannels(ChannelSet(kAllChannels)), type, source.size());
}

// Opens a nested range whose steps are the tile rows of every channel.
void startSteps(ProgressData* progress, const PixelPlane& plane, size_t channels)
{
    if (progress)
        progress->setTotal(int(channels) * ((plane.height() + 63) / 64));
}

void fillAlpha(PixelPlane& plane)
{
    if (DataChannel* alpha = plane.channelForOverwrite(ChannelId::Alpha))
        alpha->fillRectMax(plane.rect());
}

void multiply(PixelPlane& plane, const float multipliers[4], bool inverse)
{
    const std::vector<int> ids = colorChannelIds(plane);
    if (ids.size() > 4)
        return;
    for (size_t j = 0; j < ids.size(); ++j) {
        ProcessingWhiteBalance op(inverse ? 1.0f / multipliers[j] : multipliers[j]);
        DataChannel* channel = plane.channelForWrite(ids[j]);
        runOverChannel(op, channel, channel, plane.size(), nullptr);
    }
}

} // namespace

std::vector<int> colorChannelIds(const PixelPlane& plane)
{
    std::vector<int> ids;
    const ChannelSet present = plane.presentChannels(ChannelSet(kColorChannels));
    for (int id = 1; id <= 12; ++id)
        if (present.contains(id))
            ids.push_back(id);
    return ids;
}

template <int Input>
void ProcessingLinearize<Input>::process(void* dst, const void* s1, const int size[2], int)
{
    using In = std::conditional_t<Input == -2, uint16_t, float>;
    auto* out = static_cast<float*>(dst);
    const auto* in = static_cast<const In*>(s1);
    const int stride = partStride(size);
    const float* t = table->data();
    const size_t last = table->size() - 1;
    for (int y = 0; y < size[1]; ++y)
        for (int x = 0; x < size[0]; ++x) {
            const In v = in[y * stride + x];
            size_t index;
            if constexpr (Input == -2) {
                index = std::min(size_t(v), last);
            } else {
                // Negative and NaN samples take entry 0.
                index = v >= 1.0f ? (v < float(last) ? size_t(v) : last) : 0;
            }
            const float d = t[index] - black;
            out[y * stride + x] = d > 0.0f ? d : 0.0f;
        }
}

template class ProcessingLinearize<-2>;
template class ProcessingLinearize<-3>;

void ProcessingWhiteBalance::process(void* dst, const void* s1, const int size[2], int)
{
    auto* out = static_cast<float*>(dst);
    const auto* in = static_cast<const float*>(s1);
    const int stride = partStride(size);
    for (int y = 0; y < size[1]; ++y)
        for (int x = 0; x < size[0]; ++x)
            out[y * stride + x] = in[y * stride + x] * factor;
}

void ProcessingToneCurve::process(void* dst, const void* s1, const int size[2], int)
{
    auto* out = static_cast<float*>(dst);
    const auto* in = static_cast<const float*>(s1);
    const int stride = partStride(size);
    for (int y = 0; y < size[1]; ++y)
        for (int x = 0; x < size[0]; ++x) {
            float c = in[y * stride + x];
            c = c < 0.0f ? 0.0f : (c > 1.0f ? 1.0f : c);
            out[y * stride + x] = table->Interpolate(c);
        }
}

ProcessingGamma::ProcessingGamma(const raw_1d_function& encoding) : table(4096)
{
    table.Fill(encoding);
}

void ProcessingGamma::process(void* dst, const void* s1, const int size[2], int)
{
    auto* out = static_cast<uint16_t*>(dst);
    const auto* in = static_cast<const float*>(s1);
    const int stride = partStride(size);
    for (int y = 0; y < size[1]; ++y)
        for (int x = 0; x < size[0]; ++x) {
            const float v = table.Interpolate(in[y * stride + x]);
            out[y * stride + x] = v < 0.0f ? 0 : uint16_t(65535.0f * (v < 1.0f ? v : 1.0f));
        }
}

void BuildLinearizeTable(RawDevelopState& s)
{
    if (s.whiteLevel == 0) {
        qCCritical(logCategory(), "BuildLinearizeTable: white level 0");
        throwFormatError("Damaged file!");
    }
    s.linearizeTable.assign(65536, 0.0f);
    const float scale = 1.0f / float(s.whiteLevel);
    const size_t c = std::min<size_t>(s.linearizeCurve.size(), 65536);
    for (size_t i = 0; i < 65536; ++i) {
        if (c == 0)
            s.linearizeTable[i] = float(i) * scale;
        else
            s.linearizeTable[i] = float(s.linearizeCurve[std::min(i, c - 1)]) * scale;
    }
}

void BuildToneCurveTable(RawDevelopState& s)
{
    s.toneCurveTable.Fill(*s.toneCurveFunction);
}

void Linearize(RawDevelopState& s, PixelPlane& plane, ProgressData* progress)
{
    const int type = plane.commonType();
    if (type != ElementType::UInt16 && type != ElementType::Float)
        return;
    if (s.linearizeTable.size() != 65536)
        BuildLinearizeTable(s);
    PixelPlane out = planeLike(plane, ElementType::Float);
    const std::vector<int> ids = colorChannelIds(plane);
    ProgressStage stage(progress);
    startSteps(progress, plane, ids.size());
    for (size_t j = 0; j < ids.size(); ++j) {
        const float black = j < s.blackLevels.size() ? float(s.blackLevels[j]) / float(s.whiteLevel) : 0.0f;
        DataChannel* dst = out.channelForOverwrite(ids[j]);
        const DataChannel* src = plane.channel(ids[j]);
        if (type == ElementType::UInt16) {
            ProcessingLinearize<-2> op(&s.linearizeTable, black);
            runOverChannel(op, dst, src, plane.size(), progress);
        } else {
            ProcessingLinearize<-3> op(&s.linearizeTable, black);
            runOverChannel(op, dst, src, plane.size(), progress);
        }
    }
    plane.swap(out);
}

void ApplyWhiteBalance(PixelPlane& plane, const float multipliers[4], ProgressData*)
{
    multiply(plane, multipliers, false);
}

void RemoveWhiteBalance(PixelPlane& plane, const float multipliers[4], ProgressData*)
{
    multiply(plane, multipliers, true);
}

void SetToneCurve(PixelPlane& plane, const raw_1d_table& table, ProgressData* progress)
{
    // In place: each channel is written over (a channel shared with a copy
    // of the plane is copied tile by tile as it is written), so the step
    // needs no second plane beside the first.
    const std::vector<int> ids = colorChannelIds(plane);
    ProgressStage stage(progress);
    startSteps(progress, plane, ids.size());
    ProcessingToneCurve op(&table);
    for (int id : ids) {
        DataChannel* channel = plane.channelForWrite(id);
        runOverChannel(op, channel, channel, plane.size(), progress);
    }
    const ChannelSet others = plane.presentChannels(ChannelSet(kAllChannels & ~kColorChannels & ~(1u << ChannelId::Alpha)));
    for (int id = 1; id <= 30; ++id)
        if (others.contains(id)) {
            plane.removeChannel(id);
            plane.addChannel(id, ElementType::Float);
        }
    fillAlpha(plane);
}

void SetGamma(PixelPlane& plane, const raw_1d_function& encoding, ProgressData* progress)
{
    PixelPlane out = planeLike(plane, ElementType::UInt16);
    const std::vector<int> ids = colorChannelIds(plane);
    ProgressStage stage(progress);
    startSteps(progress, plane, ids.size());
    ProcessingGamma op(encoding);
    for (int id : ids)
        runOverChannel(op, out.channelForOverwrite(id), plane.channel(id), plane.size(), progress);
    fillAlpha(out);
    plane.swap(out);
}

void ScalePlane(PixelPlane& plane, float factorX, float factorY, ProgressData* progress)
{
    const float w = factorX * float(plane.width()) + 0.5f;
    const float h = factorY * float(plane.height()) + 0.5f;
    if (!(w >= 1.0f && h >= 1.0f && w <= float(kMaxImageSide) && h <= float(kMaxImageSide)) ||
        !imageSizeAccepted(int64_t(w), int64_t(h))) {
        qCCritical(logCategory(), "ScalePlane: scaled size out of range");
        throwFormatError("Damaged file!");
    }
    const ISize size{int(w), int(h)};
    PixelPlane out(plane.presentChannels(ChannelSet(kDocumentChannels)), plane.commonType(), size, plane.profile());
    for (int id = 1; id <= 17; ++id) {
        if (!out.hasChannel(id))
            continue;
        ProgressStage stage(progress);
        rescaleBicubicRect(out.channelForOverwrite(id), plane.channel(id), out.rect(), plane.rect(), progress);
        CheckCanceled(progress);
    }
    plane.swap(out);
}

} // namespace Pelor::Document::FileFormat

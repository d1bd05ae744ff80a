#include "document/adjustments/LUT3D.h"

#include "datastorage/planes/PlaneCopy.h"
#include "datastorage/processing/RegionPixelLoop.h"
#include "document/adjustments/AdjustmentSupport.h"
#include "document/adjustments/LUT3DLibrary.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>

namespace Pelor::Document {

using namespace DataStorage;
using namespace AdjustmentDetail;

// ---- The table ----

void cLUT_1D3_3D::Resize1D(int size)
{
    Size1D = size;
    Valid1D = false;
    if (size <= 0) {
        for (auto& curve : Lut1D)
            curve.clear();
        return;
    }
    Lut1D[0].resize(size_t(size));
    // A one-entry ramp is 0: the readers overwrite it.
    const float last = size > 1 ? float(size - 1) : 1.0f;
    for (int i = 0; i < size; ++i)
        Lut1D[0][size_t(i)] = float(i) / last;
    Lut1D[1] = Lut1D[0];
    Lut1D[2] = Lut1D[0];
}

void cLUT_1D3_3D::Resize3D(int n)
{
    Valid3D = false;
    if (n < 0 || n > kMax3D)
        n = 0;
    if (n != Grid3D.grid.n || Grid3D.dims != 3) {
        ClutTable fresh(n, 3, 3);
        Grid3D.swap(fresh);
    }
    if (n == 0)
        return;
    const float last = n > 1 ? float(n - 1) : 1.0f;
    float* v = Grid3D.data.data();
    for (int r = 0; r < n; ++r)
        for (int g = 0; g < n; ++g)
            for (int b = 0; b < n; ++b) {
                *v++ = float(r) / last;
                *v++ = float(g) / last;
                *v++ = float(b) / last;
            }
}

namespace LUT3DDetail {
namespace {

// One curve at x (domain applied): linear between entries, the first entry
// at or below 0 (and for NaN), the last at or above 1.
float lookupCurve(const std::vector<float>& curve, int size, float x)
{
    const int last = size < 2 ? 0 : size - 1;
    if (curve.size() <= size_t(last))
        return x; // a curve shorter than its size is never applied
    if (!(x > 0.0f))
        x = 0.0f;
    if (!(x < 1.0f))
        return curve[size_t(last)];
    const float t = x * float(last);
    const int i = std::min(int(t), last);
    if (i < last)
        return curve[size_t(i)] + (curve[size_t(i) + 1] - curve[size_t(i)]) * (t - float(i));
    return curve[size_t(last)];
}

} // namespace
} // namespace LUT3DDetail

void cLUT_1D3_3D::Evaluate(const float in[3], float out[3], bool trilinear) const
{
    float v[3] = {in[0], in[1], in[2]};
    if (UsedTables & 1) {
        if (Domain1D)
            for (int k = 0; k < 3; ++k)
                v[k] = v[k] * Scale1D[k] + Offset1D[k];
        if (Valid1D)
            for (int k = 0; k < 3; ++k)
                v[k] = LUT3DDetail::lookupCurve(Lut1D[k], Size1D, v[k]);
    }
    if (UsedTables & 2) {
        if (Domain3D)
            for (int k = 0; k < 3; ++k)
                v[k] = v[k] * Scale3D[k] + Offset3D[k];
        const size_t needed = size_t(3) * size_t(Grid3D.grid.n) * size_t(Grid3D.grid.n) * size_t(Grid3D.grid.n);
        if (Valid3D && Grid3D.grid.c == 3 && Grid3D.grid.n > 0 && Grid3D.data.size() >= needed) {
            // The grid clamps its coordinates to 0..1 and reads NaN as 0.
            float r[3];
            if (trilinear)
                ClutGrid::interpolateTrilinear(Grid3D.grid, v, r, Grid3D.data.data());
            else
                ClutGrid::interpolateTetrahedral(Grid3D.grid, v, r, Grid3D.data.data());
            v[0] = r[0], v[1] = r[1], v[2] = r[2];
        }
    }
    out[0] = v[0], out[1] = v[1], out[2] = v[2];
}

// ---- Application to planes ----

namespace LUT3DDetail {
namespace {

template <class T>
float toUnit(T v)
{
    if constexpr (std::is_same_v<T, uint8_t>)
        return float(v) / 255.0f;
    else if constexpr (std::is_same_v<T, uint16_t>)
        return float(v) / 65535.0f;
    else
        return float(v);
}

// Rounded half away from zero and saturated; NaN gives 0.
template <class T>
T fromUnit(float x)
{
    if constexpr (std::is_integral_v<T>) {
        constexpr float full = std::is_same_v<T, uint8_t> ? 255.0f : 65535.0f;
        const float s = x * full;
        if (!(s > 0.0f))
            return T(0);
        if (s >= full)
            return T(full);
        return T(int(s + 0.5f));
    } else {
        if (!(x > 0.0f))
            return T(0);
        return T(x < 1.0f ? x : 1.0f);
    }
}

template <class T>
class LutPixelLoop : public tRegionPixelLoop<LutPixelLoop<T>> {
public:
    LutPixelLoop(const PixelPlane& src, PixelPlane& dst, const cLUT_1D3_3D& table, bool trilinear)
        : table_(table), trilinear_(trilinear)
    {
        this->setBounds(dst.size());
        for (int id : {ChannelId::Red, ChannelId::Green, ChannelId::Blue}) {
            this->addInput(src.channel(id));
            this->addOutput(dst.channelForWrite(id));
        }
        ok_ = this->inputCount() == 3 && this->outputCount() == 3;
    }

    bool ok() const { return ok_; }

    void processPixel(int i)
    {
        float c[3] = {toUnit(this->template inData<T>(0)[i]), toUnit(this->template inData<T>(1)[i]),
                      toUnit(this->template inData<T>(2)[i])};
        table_.Evaluate(c, c, trilinear_);
        this->template outData<T>(0)[i] = fromUnit<T>(c[0]);
        this->template outData<T>(1)[i] = fromUnit<T>(c[1]);
        this->template outData<T>(2)[i] = fromUnit<T>(c[2]);
    }

private:
    const cLUT_1D3_3D& table_;
    bool trilinear_;
    bool ok_ = false;
};

template <class T>
void runLut(const Region& region, ProgressData* progress, const PixelPlane& src, PixelPlane& dst,
            const cLUT_1D3_3D& table, bool trilinear)
{
    for (int id : {ChannelId::Red, ChannelId::Green, ChannelId::Blue})
        if (!src.hasChannel(id) || !dst.hasChannel(id) || src.channelType(id) != dst.channelType(id))
            return;
    LutPixelLoop<T> loop(src, dst, table, trilinear);
    if (loop.ok())
        loop.run(region, progress);
}

} // namespace
} // namespace LUT3DDetail

void LUT3DProcessing::Dispatch(int elementType, const Region& region, ProgressData* progress, const PixelPlane& src,
                               PixelPlane& dst, const cLUT_1D3_3D& table, bool trilinear)
{
    using namespace LUT3DDetail;
    switch (elementType) {
    case ElementType::UInt8:
        runLut<uint8_t>(region, progress, src, dst, table, trilinear);
        break;
    case ElementType::UInt16:
        runLut<uint16_t>(region, progress, src, dst, table, trilinear);
        break;
    case ElementType::Float:
        runLut<float>(region, progress, src, dst, table, trilinear);
        break;
    case ElementType::Double:
        runLut<double>(region, progress, src, dst, table, trilinear);
        break;
    default:
        break;
    }
}

bool LUT3DProcessing::ApplyToRects(const cLUT_1D3_3D::ptr_t& table, bool trilinear, const PixelPlane& src,
                                   PixelPlane& dst, const Region& region, ProgressData* progress)
{
    if (region.isEmpty())
        return true;
    ProgressStage stage(progress);
    if (table && table->IsValid()) {
        if (&src != &dst && dst.hasChannel(ChannelId::Alpha) && src.hasChannel(ChannelId::Alpha))
            copyRegion(dst, region, *src.channel(ChannelId::Alpha), ChannelId::Alpha, IPoint());
        Dispatch(dst.channelType(ChannelId::Red), region, progress, src, dst, *table, trilinear);
        return !(progress && progress->isCanceled());
    }
    if (&src != &dst)
        for (int id = 1; id < 32; ++id)
            if (src.hasChannel(id) && dst.hasChannel(id))
                copyRegion(dst, region, *src.channel(id), id, IPoint());
    return true;
}

// ---- The adjustment ----

void Adjustment_LUT3D::sParams::swap(sParams& other)
{
    Name.swap(other.Name);
    Title.swap(other.Title);
    Copyright.swap(other.Copyright);
    CreatedBy.swap(other.CreatedBy);
    Comments.swap(other.Comments);
    TextData.swap(other.TextData);
    std::swap(Revision, other.Revision);
    Table.swap(other.Table);
    std::swap(Trilinear, other.Trilinear);
}

void Adjustment_LUT3D::WriteParams(SettingsGroupRW& group) const
{
    SettingsGroupRW own(group, "LUT3D");
    own.setValue("Name", params.Name);
}

void Adjustment_LUT3D::ReadParams(const SettingsGroupRO& group)
{
    const SettingsGroupRO own(group, "LUT3D");
    params.Name = own.value("Name", QString()).toString();
    params.Revision = 0;
}

bool Adjustment_LUT3D::IsEqual(const Adjustment* other) const
{
    const auto* o = dynamic_cast<const Adjustment_LUT3D*>(other);
    return o && o->params.Name == params.Name && o->params.Revision == params.Revision &&
           o->params.Trilinear == params.Trilinear;
}

void Adjustment_LUT3D::AdjustWorkingFormat(ChannelSet* channels, int*, CMM::cProfile::ptr_t* profile) const
{
    if (!channels || (channels->bits() & kColorIds) == kRgbIds)
        return;
    const uint32_t alpha = channels->bits() & (1u << ChannelId::Alpha);
    *channels = ChannelSet(kRgbIds | alpha);
    if (profile)
        *profile = CMM::cProfile::ptr_t();
}

void Adjustment_LUT3D::Apply(const PixelPlane& src, PixelPlane& dst, const ChannelRegions& request, int,
                             ProgressData* progress, AdjustmentCache*) const
{
    ProgressStage stage(progress);
    const uint32_t asked = request.flags().bits();
    if (!(asked & kColorIds))
        return;
    // The library fills a copy: the adjustment may be shown by the panel on
    // the GUI thread while this runs on a render thread.
    sParams local = params;
    const bool loaded = LUT3DLibrary::LoadTable(local);
    if (loaded && local.Table && local.Table->IsValid()) {
        if (&src != &dst && (asked & (1u << ChannelId::Alpha)) && src.hasChannel(ChannelId::Alpha) &&
            dst.hasChannel(ChannelId::Alpha)) {
            const Region& alpha = request.region(ChannelId::Alpha);
            if (!alpha.isEmpty())
                copyRegion(dst, alpha, *src.channel(ChannelId::Alpha), ChannelId::Alpha, IPoint());
        }
        const Region region = UniteRequestRegions(request);
        LUT3DProcessing::Dispatch(dst.channelType(ChannelId::Red), region, progress, src, dst, *local.Table,
                                  local.Trilinear);
        return;
    }
    copyUnchanged(src, dst, asked, request);
}

} // namespace Pelor::Document

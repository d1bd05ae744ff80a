#include "document/combiner/LayerCombinerFilter.h"

#include "app/SettingsGroup.h"
#include "datastorage/channels/DataChannel.h"
#include "datastorage/planes/PixelPlane.h"
#include "datastorage/processing/TileDrivers.h"
#include "document/core/Log.h"

namespace Pelor::Document {

using namespace DataStorage;

LayerCombinerFilter::LayerCombinerFilter() : QObject(nullptr) {}

LayerCombinerFilter::LayerCombinerFilter(const LayerCombinerFilter& other)
    : QObject(nullptr), RefCounted<MultiThreadedLocks>(), ThisLayer(other.ThisLayer),
      UnderlyingLayer(other.UnderlyingLayer)
{
}

bool LayerCombinerFilter::IsEqual(const LayerCombinerFilter& other) const
{
    return ThisLayer == other.ThisLayer && UnderlyingLayer == other.UnderlyingLayer;
}

void WriteBlendIfRange(SettingsGroupRW& group, const BlendIfRange& range)
{
    group.setValue(QStringLiteral("MinBeg"), int(range.MinBeg));
    group.setValue(QStringLiteral("MinEnd"), int(range.MinEnd));
    group.setValue(QStringLiteral("MaxBeg"), int(range.MaxBeg));
    group.setValue(QStringLiteral("MaxEnd"), int(range.MaxEnd));
}

void LayerCombinerFilter::WriteParams(SettingsGroupRW& group) const
{
    SettingsGroupRW filter(group, QStringLiteral("CombinerFilter"));
    SettingsGroupRW thisLayer(filter, QStringLiteral("ThisLayer"));
    WriteBlendIfRange(thisLayer, ThisLayer);
    SettingsGroupRW underlying(filter, QStringLiteral("UnderlyingLayer"));
    WriteBlendIfRange(underlying, UnderlyingLayer);
}

namespace {

enum class Tested { None, Single, Rgb, Cmyk };

// The pass's operation for the coverage's element type, or null.
template <template <int> class Op>
BaseDataProcessing::ptr_t makeOp(int type, const BlendIfRange& range)
{
    auto make = [&](auto* op) {
        op->setRange(range);
        return BaseDataProcessing::ptr_t(op);
    };
    switch (type) {
    case ElementType::UInt8:
        return make(new Op<ElementType::UInt8>());
    case ElementType::UInt16:
        return make(new Op<ElementType::UInt16>());
    case ElementType::Float:
        return make(new Op<ElementType::Float>());
    default:
        return nullptr;
    }
}

void runPass(const BlendIfRange& range, Tested tested, int id, DataChannel& coverage, const Region& region,
             const PixelPlane& plane, const IPoint& offset)
{
    const int type = coverage.elementType();
    static constexpr int kRgb[3] = {ChannelId::Red, ChannelId::Green, ChannelId::Blue};
    static constexpr int kCmyk[4] = {ChannelId::Cyan, ChannelId::Magenta, ChannelId::Yellow, ChannelId::Black};
    const int* ids = tested == Tested::Rgb ? kRgb : tested == Tested::Cmyk ? kCmyk : &id;
    const int count = tested == Tested::Rgb ? 3 : tested == Tested::Cmyk ? 4 : 1;
    for (int k = 0; k < count; ++k) {
        if (plane.channelType(ids[k]) != type) {
            qCCritical(logCategory, "Blend If: channel %d missing or not of the coverage's type %d", ids[k], type);
            return;
        }
    }
    ProcessingTarget target{&coverage, region};
    const ProcessingSource c{&coverage, IPoint()};
    auto in = [&](int k) { return ProcessingSource{plane.channel(ids[k]), offset}; };
    switch (tested) {
    case Tested::Single:
        if (auto op = makeOp<Detail::DP_BlendIf>(type, range))
            runDataProcessing2(op.get(), target, c, in(0), nullptr);
        break;
    case Tested::Rgb:
        if (auto op = makeOp<Detail::DP_BlendIf_RGB>(type, range))
            runDataProcessing4(op.get(), target, c, in(0), in(1), in(2), nullptr);
        break;
    case Tested::Cmyk:
        if (auto op = makeOp<Detail::DP_BlendIf_CMYK>(type, range))
            runDataProcessing5(op.get(), target, c, in(0), in(1), in(2), in(3), nullptr);
        break;
    case Tested::None:
        break;
    }
}

} // namespace

void LayerCombinerFilter::Apply(DataChannel& coverage, const Region& region, const PixelPlane& layer,
                                const IPoint* layerOffset, const PixelPlane& underlying,
                                const IPoint* underlyingOffset) const
{
    Tested tested = Tested::None;
    int id = 0;
    switch (layer.presentChannels(kColorChannels).bits()) {
    case 0x2u:
        tested = Tested::Single;
        id = ChannelId::Gray;
        break;
    case 0xE00u:
        tested = Tested::Single;
        id = ChannelId::L;
        break;
    case 0x1Cu:
        tested = Tested::Rgb;
        break;
    case 0x1E0u:
        tested = Tested::Cmyk;
        break;
    default:
        return;
    }
    if (!ThisLayer.isIdentity())
        runPass(ThisLayer, tested, id, coverage, region, layer, layerOffset ? *layerOffset : IPoint());
    if (!UnderlyingLayer.isIdentity())
        runPass(UnderlyingLayer, tested, id, coverage, region, underlying,
                underlyingOffset ? *underlyingOffset : IPoint());
}

} // namespace Pelor::Document

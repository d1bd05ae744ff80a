#include "document/effects/LayerEffect.h"

#include "app/SettingsGroup.h"

namespace Pelor::Document {

void LayerEffect::WriteParams(SettingsGroupRW& group) const
{
    group.setValue(QStringLiteral("Disabled"), QVariant(disabled));
}

void LayerEffect::ReadParams(const SettingsGroupRO& group)
{
    disabled = group.value(QStringLiteral("Disabled"), QVariant(false)).toBool();
}

bool LayerEffect::IsEqual(const QObject*) const
{
    return true;
}

void LayerEffect::ExpandRegion(const IRect&, DataStorage::ChannelSet, DataStorage::ChannelRegions&) const {}

IRect LayerEffect::EffectBounds(const IRect& outputRect, float) const
{
    return outputRect;
}

void LayerEffect::Render(DataStorage::ChannelRegions&, const DataStorage::DataChannel&, DataStorage::PixelPlane&, IRect&,
                         int*, float, Buffers*) const
{
}

int LayerEffect::OrderOf(int type)
{
    static constexpr int kOrder[12] = {12, 5, 1, 8, 6, 2, 7, 9, 11, 10, 4, 3};
    return unsigned(type) < 12u ? kOrder[type] : -1;
}

bool LayerEffect::IsMultiInstanceType(int type)
{
    return unsigned(type) <= 10u && ((1166u >> unsigned(type)) & 1u);
}

} // namespace Pelor::Document

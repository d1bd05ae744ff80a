// The layer combiner: its fields, settings and blend entry, and the 54-entry
// table of blend functions indexed by mode id - 1.

#include "document/combiner/LayerCombiner.h"

#include "app/SettingsGroup.h"
#include "datastorage/planes/PixelPlane.h"
#include "datastorage/processing/BaseDataProcessing.h"
#include "document/combiner/BlendModeCatalogue.h"

#include <array>
#include <cmath>

namespace Pelor::Document {

namespace {

constexpr std::array<BlendFunction, 54> makeTable()
{
    std::array<BlendFunction, 54> t{};
    for (auto& f : t)
        f = &CmbFn_Normal;
    t[1 - 1] = nullptr;
    t[3 - 1] = &CmbFn_Dissolve;
    t[10 - 1] = &CmbFn_Darken;
    t[11 - 1] = &CmbFn_Multiply;
    t[12 - 1] = &CmbFn_ColorBurn;
    t[13 - 1] = &CmbFn_LinearBurn;
    t[14 - 1] = &CmbFn_DarkerColor;
    t[20 - 1] = &CmbFn_Lighten;
    t[21 - 1] = &CmbFn_Screen;
    t[22 - 1] = &CmbFn_ColorDodge;
    t[23 - 1] = &CmbFn_LinearDodge;
    t[24 - 1] = &CmbFn_LighterColor;
    t[30 - 1] = &CmbFn_Overlay;
    t[31 - 1] = &CmbFn_SoftLight;
    t[32 - 1] = &CmbFn_HardLight;
    t[33 - 1] = &CmbFn_LinearLight;
    t[34 - 1] = &CmbFn_VividLight;
    t[35 - 1] = &CmbFn_PinLight;
    t[36 - 1] = &CmbFn_HardMix;
    t[40 - 1] = &CmbFn_Difference;
    t[41 - 1] = &CmbFn_Exclusion;
    t[42 - 1] = &CmbFn_Subtract;
    t[43 - 1] = &CmbFn_Divide;
    t[51 - 1] = &CmbFn_Hue;
    t[52 - 1] = &BlendSaturation;
    t[53 - 1] = &BlendColor;
    t[54 - 1] = &BlendLuminosity;
    return t;
}

const std::array<BlendFunction, 54> kTable = makeTable();

} // namespace

BlendFunction LayerCombiner::GetBlendFunction(int id)
{
    if (id < 1 || id > 54)
        return &CmbFn_Normal;
    return kTable[size_t(id - 1)];
}

LayerCombiner::LayerCombiner() = default;

LayerCombiner::LayerCombiner(const LayerCombiner& other)
    : Scriptable(other), m_opacity(other.m_opacity), m_fillOpacity(other.m_fillOpacity), m_mode(other.m_mode),
      m_blendFunction(other.m_blendFunction)
{
}

bool LayerCombiner::IsEqual(const LayerCombiner& other) const
{
    return m_mode == other.m_mode && m_opacity == other.m_opacity && m_fillOpacity == other.m_fillOpacity;
}

void LayerCombiner::SetOpacity(float value)
{
    m_opacity = DataStorage::clampOpacity(value);
}

void LayerCombiner::SetFillOpacity(float value)
{
    m_fillOpacity = DataStorage::clampOpacity(value);
}

void LayerCombiner::SetMode(int id)
{
    if (id == m_mode)
        return;
    m_mode = id;
    m_blendFunction = GetBlendFunction(id);
}

void LayerCombiner::WriteParams(SettingsGroupRW& group) const
{
    SettingsGroupRW combiner(group, QStringLiteral("Combiner"));
    combiner.setValue(QStringLiteral("Mode"), QVariant(BlendModeKey(m_mode)));
    combiner.setValue(QStringLiteral("OpacityCoeff"), QVariant(m_opacity));
    combiner.setValue(QStringLiteral("FillOpacity"), QVariant(m_fillOpacity));
}

namespace {

// A stored opacity as read: clamped to 0..1 before narrowing, so that no
// double outside float's range is converted; a value that is not a finite
// number takes the default 1.
float readOpacity(const SettingsGroupRO& group, const QString& key)
{
    bool ok = false;
    const double v = group.value(key, 1.0).toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return 1.0f;
    return v <= 0.0 ? 0.0f : v >= 1.0 ? 1.0f : float(v);
}

} // namespace

void LayerCombiner::ReadParams(const SettingsGroupRO& group)
{
    const SettingsGroupRO combiner(group, QStringLiteral("Combiner"));
    SetMode(BlendModeFromKey(combiner.value(QStringLiteral("Mode"), QStringLiteral("Normal")).toString()));
    m_opacity = readOpacity(combiner, QStringLiteral("OpacityCoeff"));
    m_fillOpacity = readOpacity(combiner, QStringLiteral("FillOpacity"));
}

void LayerCombiner::Blend(DataStorage::PixelPlane& dst, const DataStorage::Region& region,
                          const DataStorage::ChannelSet* channels, const DataStorage::PixelPlane& source,
                          const DataStorage::DataChannel* sourceAlpha, float opacity, const IPoint* sourceOffset,
                          bool alphaAtSourceOffset, BlendBuffers* buffers, bool applyCombinerOpacity) const
{
    if (!m_blendFunction)
        return;
    const float effective = DataStorage::clampOpacity(opacity * (applyCombinerOpacity ? m_opacity : 1.0f));
    if (effective == 0.0f)
        return;
    // dst is its own backdrop. Its alpha object stays valid while the function
    // writes: a channel that dst alone holds is written in place, a shared one
    // is replaced in dst's slot by a copy while its other holder keeps it.
    const DataStorage::DataChannel* backdropAlpha = dst.channel(DataStorage::ChannelId::Alpha);
    const IPoint alphaAt = alphaAtSourceOffset && sourceOffset ? *sourceOffset : IPoint();
    m_blendFunction(dst, region, channels, dst, backdropAlpha, source, effective, sourceAlpha, sourceOffset,
                    &alphaAt, buffers);
}

} // namespace Pelor::Document

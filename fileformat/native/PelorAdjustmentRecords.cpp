// The adjustment-layer record: the common header, uint32 the stored code of
// the adjustment's kind, then the common sub-blocks (mask, vector mask) and
// the parameters sub-block 34, listed for every adjustment layer.
//
// Stored codes are not the kinds' type ids: type ids 0 to 15 are stored as
// 1, 2, 4, 10, 5, 3, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16. A layer without an
// adjustment is stored with code 0. After code 15 a uint32 16 belongs to
// the header when it is there; this writer always puts it there.
//
// Sub-block 34 holds the parameters in a fixed layout per kind, written
// field by field (bools as uint32 0 or 1, read as true when not zero):
//   levels       uint32 n, n x (uint32 channel, 5 floats), ascending channel
//   curves       uint32 n, n x (uint32 channel, uint8 spline mode, uint32 p,
//                uint32 m, p x (float x, float y), m x float), ascending
//   brightness   double brightness, double contrast
//   vibrance     double vibrance, double saturation
//   hue/sat      uint32 colorize, 3 colorize floats, 7 ranges x 7 floats
//                (212 bytes; an older block of 196 bytes has the ranges alone)
//   balance      uint32 preserve luminosity, 9 int32
//   invert       nothing (size 0)
//   threshold    int32; posterize int32 levels, int32 second value
//   black/white  coloration, hue, saturation, 6 mixer floats
//   photo filter int32 density, int32 filter index, uint32 is filter,
//                uint32 preserve luminosity, uint32 colour 0xAARRGGBB (read
//                back opaque)
//   solid map    uint32 use alpha, float smoothness, gradient stops record
//   noise map    uint32 model, uint32 seed, uint32 transparency, 6 channel
//                bounds (max before min), float roughness; dithering is not
//                stored
//   selective    uint32 relative, 9 ranges x (cyan, magenta, yellow, black)
//   exposure     floats exposition, offset, gamma
//   3D LUT       UTF-16 table name, uint32 entries of each 1D curve, uint32
//                grid points per axis n, the three curves (red, green,
//                blue), then the 3 n^3 grid values (blue fastest); both
//                sizes 0 and no tables for an empty name or no table
//
// A 3D lookup table read back is marked valid for the stages it has and
// applies as stored (the stages' validity and domains are not stored);
// sizes of 4097 curve entries or 257 grid points and above are not
// restored (the name stays), nor is a table whose values the block cannot
// hold ("Read beyond of file!"); values that are no finite number take the
// identity's. When the table library knows the name, its table wins over
// the stored one; otherwise the stored one is registered under the name
// (names that are not one path component stay with the layer only).
//
// Reading holds the values to what the kinds' settings readers keep: a
// value that is not a finite number takes the field's default (a levels
// entry with one is skipped, as is one with a gamma not above 0), values
// are clamped to the panels' ranges, levels and curves entries naming no
// colour channel are skipped, and a curve keeps its points and samples up
// to the first one outside 0..1 (points also while x increases). Counts of
// levels and curves entries, points and samples that the bytes left cannot
// hold are "Damaged file!"; a block shorter than its layout is "Read beyond
// of file!". Either fails the document read.

#include "fileformat/native/PelorLayerRecords.h"

#include "document/adjustments/AdjustmentKinds.h"
#include "document/adjustments/ColorAdjustments.h"
#include "document/adjustments/ColorFilters.h"
#include "document/adjustments/CurvesLevels.h"
#include "document/adjustments/GradientMaps.h"
#include "document/adjustments/HueSaturation.h"
#include "document/adjustments/LUT3D.h"
#include "document/adjustments/LUT3DLibrary.h"
#include "document/adjustments/PixelAdjustments.h"
#include "document/adjustments/SelectiveColor.h"
#include "document/adjustments/TonalAdjustments.h"
#include "document/layers/AdjustLayer.h"
#include "fileformat/core/FileFormatError.h"
#include "fileformat/native/PelorColorRecords.h"

#include <algorithm>
#include <cmath>

namespace Pelor::Document::FileFormat {

namespace {

constexpr uint32_t kStoredCodes[16] = {1, 2, 4, 10, 5, 3, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16};

// The type id of a stored code; -1 for a code outside 1 to 16.
int typeOfStoredCode(uint32_t code)
{
    for (int type = 0; type < 16; ++type)
        if (kStoredCodes[type] == code)
            return type;
    return -1;
}

// The adjustment of a kind with its defaults; none for a code outside the
// table or a kind this build does not make.
Adjustment::ptr_t createAdjustment(int type)
{
    return Adjustment::ptr_t(type >= 0 ? CreateAdjustment(type) : nullptr);
}


// ---- Parameter layouts ----

constexpr float kAdjustPi = 3.14159265f;
// The largest channel id a levels or curves entry may name.
constexpr uint32_t kAdjustLastChannel = 12;

int64_t adjustWriteBool(PelorFileStruct& out, bool value)
{
    return out.WriteU32(value ? 1u : 0u);
}

bool adjustReadBool(BlockFileStruct& view)
{
    return view.ReadU32() != 0;
}

// A stored value clamped to lo..hi; one that is not finite: the fallback.
float adjustClamped(float value, float fallback, float lo, float hi)
{
    return std::isfinite(value) ? std::clamp(value, lo, hi) : fallback;
}

double adjustClamped(double value, double fallback, double lo, double hi)
{
    return std::isfinite(value) ? std::clamp(value, lo, hi) : fallback;
}

int32_t adjustClampedInt(uint32_t stored, int32_t lo, int32_t hi)
{
    return std::clamp(int32_t(stored), lo, hi);
}

// Entries of `width` bytes each that must fit in what is left of the view;
// `what` names them in the refusal ("levels entries").
void adjustCheckCount(BlockFileStruct& view, uint64_t count, uint64_t width, const char* what, bool atLeast = false)
{
    if (count > uint64_t(std::max<int64_t>(view.Remaining(), 0)) / width)
        damaged(view.CountBeyondEnd(count, int64_t(width), QString::fromLatin1(what), atLeast));
}

int64_t writeLevelsParams(PelorFileStruct& out, const Adjustment_Levels& a)
{
    int64_t bytes = out.WriteU32(uint32_t(a.levels.size()));
    for (const auto& [id, p] : a.levels) {
        bytes += out.WriteU32(uint32_t(id));
        bytes += out.WriteFloat(p.SrcDark);
        bytes += out.WriteFloat(p.SrcLight);
        bytes += out.WriteFloat(p.Gamma);
        bytes += out.WriteFloat(p.DstDark);
        bytes += out.WriteFloat(p.DstLight);
    }
    return bytes;
}

int64_t writeCurvesParams(PelorFileStruct& out, const Adjustment_Curves& a)
{
    int64_t bytes = out.WriteU32(uint32_t(a.curves.size()));
    for (const auto& [id, curve] : a.curves) {
        bytes += out.WriteU32(uint32_t(id));
        bytes += out.WriteU8(curve.SplineMode ? 1 : 0);
        bytes += out.WriteU32(uint32_t(curve.Points.size()));
        bytes += out.WriteU32(uint32_t(curve.Samples.size()));
        for (const CurveSpline::Point& point : curve.Points) {
            bytes += out.WriteFloat(point.X);
            bytes += out.WriteFloat(point.Y);
        }
        bytes += out.WriteFloatArray(curve.Samples.data(), int64_t(curve.Samples.size()));
    }
    return bytes;
}

int64_t writeHueSaturationParams(PelorFileStruct& out, const HueSaturationParams& p)
{
    int64_t bytes = adjustWriteBool(out, p.Colorize);
    bytes += out.WriteFloat(p.HueColorize);
    bytes += out.WriteFloat(p.SaturationColorize);
    bytes += out.WriteFloat(p.LightnessColorize);
    for (const HueRange& r : p.ranges)
        for (float v : {r.Hue, r.Saturation, r.Lightness, r.pH0, r.pH1, r.pH2, r.pH3})
            bytes += out.WriteFloat(v);
    return bytes;
}

int64_t writeColorBalanceParams(PelorFileStruct& out, const sColorBalanceParams& p)
{
    int64_t bytes = adjustWriteBool(out, p.Preserve_Luminocity);
    for (int32_t v : {p.Shadows_Cyan_Red, p.Shadows_Magenta_Green, p.Shadows_Yellow_Blue, p.Midtones_Cyan_Red,
                      p.Midtones_Magenta_Green, p.Midtones_Yellow_Blue, p.Highlights_Cyan_Red,
                      p.Highlights_Magenta_Green, p.Highlights_Yellow_Blue})
        bytes += out.WriteU32(uint32_t(v));
    return bytes;
}

int64_t writeBlackAndWhiteParams(PelorFileStruct& out, const Adjustment_BlackAndWhite::sParams& p)
{
    int64_t bytes = out.WriteFloat(p.coloration);
    bytes += out.WriteFloat(p.hue);
    bytes += out.WriteFloat(p.saturation);
    return bytes + out.WriteFloatArray(p.weights, 6);
}

int64_t writePhotoFilterParams(PelorFileStruct& out, const sPhotoFilterParams& p)
{
    int64_t bytes = out.WriteU32(uint32_t(p.coef_lightness));
    bytes += out.WriteU32(uint32_t(p.filterColor));
    bytes += adjustWriteBool(out, p._IsFilter);
    bytes += adjustWriteBool(out, p.preserve_luminosity);
    return bytes + out.WriteU32(uint32_t(p.color1.rgba()));
}

int64_t writeNoiseMapParams(PelorFileStruct& out, const Adjustment_GradientMapNoise::sParams& p)
{
    int64_t bytes = out.WriteU32(p.ColorModelType);
    bytes += out.WriteU32(uint32_t(p.Seed));
    bytes += adjustWriteBool(out, p.UseTransparency);
    for (float v : {p.Channel1Max, p.Channel1Min, p.Channel2Max, p.Channel2Min, p.Channel3Max, p.Channel3Min,
                    p.Roughness})
        bytes += out.WriteFloat(v);
    return bytes;
}

int64_t writeSelectiveColorParams(PelorFileStruct& out, const Adjustment_SelectiveColor::sParams& p)
{
    int64_t bytes = adjustWriteBool(out, p.relative);
    for (const auto& r : p.ranges)
        for (float v : {r.cyan, r.magenta, r.yellow, r.black})
            bytes += out.WriteFloat(v);
    return bytes;
}

void readLevelsParams(BlockFileStruct& view, Adjustment_Levels& a)
{
    const uint32_t n = view.ReadU32();
    adjustCheckCount(view, n, 24, "levels entries");
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t id = view.ReadU32();
        float v[5];
        for (float& f : v)
            f = view.ReadFloat();
        // As the settings reader: an entry with a value that is no finite
        // number or a gamma not above 0 is left out, as is one naming no
        // colour channel.
        if (id > kAdjustLastChannel || !std::all_of(v, v + 5, [](float f) { return std::isfinite(f); }) ||
            !(v[2] > 0.0f))
            continue;
        Adjustment_Levels::sChannelParams p;
        p.SrcDark = std::clamp(v[0], 0.0f, 1.0f);
        p.SrcLight = std::clamp(v[1], 0.0f, 1.0f);
        p.Gamma = std::min(v[2], Adjustment_Levels::kMaxGamma);
        p.DstDark = std::clamp(v[3], 0.0f, 1.0f);
        p.DstLight = std::clamp(v[4], 0.0f, 1.0f);
        a.levels[int(id)] = p;
    }
}

bool adjustUnit(float v)
{
    return v >= 0.0f && v <= 1.0f;
}

void readCurvesParams(BlockFileStruct& view, Adjustment_Curves& a)
{
    const uint32_t n = view.ReadU32();
    adjustCheckCount(view, n, 13, "curves entries", true);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t id = view.ReadU32();
        CurveSpline curve;
        curve.SplineMode = view.ReadU8() != 0;
        const uint32_t p = view.ReadU32();
        const uint32_t m = view.ReadU32();
        adjustCheckCount(view, uint64_t(p) * 2 + m, 4, "curve points and samples");
        // Every stored point and sample is read, so that the next entry
        // follows; kept are those before the first one the settings reader
        // would stop at, at most its largest count.
        bool keep = true;
        for (uint32_t k = 0; k < p; ++k) {
            const float x = view.ReadFloat();
            const float y = view.ReadFloat();
            keep = keep && adjustUnit(x) && adjustUnit(y) && (curve.Points.empty() || x > curve.Points.back().X) &&
                   curve.Points.size() < size_t(kMaxCurveEntries);
            if (keep)
                curve.Points.push_back({x, y});
        }
        keep = true;
        for (uint32_t k = 0; k < m; ++k) {
            const float v = view.ReadFloat();
            keep = keep && adjustUnit(v) && curve.Samples.size() < size_t(kMaxCurveEntries);
            if (keep)
                curve.Samples.push_back(v);
        }
        if (id <= kAdjustLastChannel)
            a.curves[int(id)] = std::move(curve);
    }
}

void readHueRange(BlockFileStruct& view, HueRange& r)
{
    // A value that is no finite number keeps the field, as in the settings
    // reader.
    r.Hue = adjustClamped(view.ReadFloat(), r.Hue, -kAdjustPi, kAdjustPi);
    r.Saturation = adjustClamped(view.ReadFloat(), r.Saturation, -1.0f, 1.0f);
    r.Lightness = adjustClamped(view.ReadFloat(), r.Lightness, -1.0f, 1.0f);
    r.pH0 = adjustClamped(view.ReadFloat(), r.pH0, -kAdjustPi, kAdjustPi);
    r.pH1 = adjustClamped(view.ReadFloat(), r.pH1, -kAdjustPi, kAdjustPi);
    r.pH2 = adjustClamped(view.ReadFloat(), r.pH2, -kAdjustPi, kAdjustPi);
    r.pH3 = adjustClamped(view.ReadFloat(), r.pH3, -kAdjustPi, kAdjustPi);
}

void readHueSaturationParams(BlockFileStruct& view, HueSaturationParams& p)
{
    // Blocks shorter than 197 bytes are the older layout: the ranges alone,
    // colorize off with its defaults.
    if (view.Size() < 197) {
        p.Colorize = false;
        p.HueColorize = 0.0f;
        p.SaturationColorize = 0.25f;
        p.LightnessColorize = 0.0f;
        for (HueRange& r : p.ranges)
            readHueRange(view, r);
        return;
    }
    p.Colorize = adjustReadBool(view);
    p.HueColorize = adjustClamped(view.ReadFloat(), p.HueColorize, 0.0f, 3.6f);
    p.SaturationColorize = adjustClamped(view.ReadFloat(), p.SaturationColorize, 0.0f, 1.0f);
    p.LightnessColorize = adjustClamped(view.ReadFloat(), p.LightnessColorize, -1.0f, 1.0f);
    for (HueRange& r : p.ranges)
        readHueRange(view, r);
}

void readColorBalanceParams(BlockFileStruct& view, sColorBalanceParams& p)
{
    p.Preserve_Luminocity = adjustReadBool(view);
    for (int32_t* v : {&p.Shadows_Cyan_Red, &p.Shadows_Magenta_Green, &p.Shadows_Yellow_Blue, &p.Midtones_Cyan_Red,
                       &p.Midtones_Magenta_Green, &p.Midtones_Yellow_Blue, &p.Highlights_Cyan_Red,
                       &p.Highlights_Magenta_Green, &p.Highlights_Yellow_Blue})
        *v = adjustClampedInt(view.ReadU32(), -100, 100);
}

void readBlackAndWhiteParams(BlockFileStruct& view, Adjustment_BlackAndWhite::sParams& p)
{
    p.coloration = adjustClamped(view.ReadFloat(), 0.0f, 0.0f, 1.0f);
    p.hue = adjustClamped(view.ReadFloat(), 0.0f, 0.0f, 1.0f);
    p.saturation = adjustClamped(view.ReadFloat(), 0.0f, 0.0f, 1.0f);
    for (float& w : p.weights)
        w = adjustClamped(view.ReadFloat(), 0.0f, Adjustment_BlackAndWhite::kMinWeight,
                          Adjustment_BlackAndWhite::kMaxWeight);
}

void readPhotoFilterParams(BlockFileStruct& view, sPhotoFilterParams& p)
{
    p.coef_lightness = adjustClampedInt(view.ReadU32(), 0, 100);
    p.filterColor = adjustClampedInt(view.ReadU32(), -1, 20);
    p._IsFilter = adjustReadBool(view);
    p.preserve_luminosity = adjustReadBool(view);
    const QRgb color = view.ReadU32();
    p.color1 = QColor(qRed(color), qGreen(color), qBlue(color));
}

void readGradientMapParams(BlockFileStruct& view, Adjustment_GradientMapSolid::sParams& p)
{
    p.UseAlpha = adjustReadBool(view);
    p.Smoothness = adjustClamped(view.ReadFloat(), 100.0f, 0.0f, 100.0f);
    p.gradient = ReadGradientStops(view);
}

void readNoiseMapParams(BlockFileStruct& view, Adjustment_GradientMapNoise::sParams& p)
{
    const uint32_t model = view.ReadU32();
    p.ColorModelType = model <= 2 ? model : 0u;
    p.Seed = int32_t(view.ReadU32());
    p.UseTransparency = adjustReadBool(view);
    const auto bound = [&](float fallback) { return adjustClamped(view.ReadFloat(), fallback, 0.0f, 1.0f); };
    p.Channel1Max = bound(1.0f);
    p.Channel1Min = bound(0.0f);
    p.Channel2Max = bound(1.0f);
    p.Channel2Min = bound(0.0f);
    p.Channel3Max = bound(1.0f);
    p.Channel3Min = bound(0.0f);
    p.Roughness = adjustClamped(view.ReadFloat(), 50.0f, 0.0f, 100.0f);
}

void readSelectiveColorParams(BlockFileStruct& view, Adjustment_SelectiveColor::sParams& p)
{
    p.relative = adjustReadBool(view);
    for (auto& r : p.ranges)
        for (float* v : {&r.cyan, &r.magenta, &r.yellow, &r.black})
            *v = adjustClamped(view.ReadFloat(), 0.0f, -1.0f, 1.0f);
}


// The sizes of a table as stored: a stage is written only when its values
// are all there.
uint32_t lutStoredSize1D(const cLUT_1D3_3D& t)
{
    if (t.Size1D <= 0)
        return 0;
    for (const auto& curve : t.Lut1D)
        if (curve.size() != size_t(t.Size1D))
            return 0;
    return uint32_t(t.Size1D);
}

uint32_t lutStoredGrid(const cLUT_1D3_3D& t)
{
    const int n = t.Grid3D.grid.n;
    if (n <= 0 || t.Grid3D.dims != 3 || t.Grid3D.grid.c != 3)
        return 0;
    return t.Grid3D.data.size() == size_t(3) * size_t(n) * size_t(n) * size_t(n) ? uint32_t(n) : 0;
}

int64_t writeLUT3DParams(PelorFileStruct& out, const Adjustment_LUT3D::sParams& p)
{
    int64_t bytes = WriteUtf16String(out, p.Name);
    const cLUT_1D3_3D* table = !p.Name.isEmpty() ? p.Table.get() : nullptr;
    const uint32_t size1 = table ? lutStoredSize1D(*table) : 0;
    const uint32_t n = table ? lutStoredGrid(*table) : 0;
    bytes += out.WriteU32(size1);
    bytes += out.WriteU32(n);
    if (size1 > 0)
        for (const auto& curve : table->Lut1D)
            bytes += out.WriteFloatArray(curve.data(), int64_t(size1));
    if (n > 0)
        bytes += out.WriteFloatArray(table->Grid3D.data.data(), int64_t(table->Grid3D.data.size()));
    return bytes;
}

// The largest stored sizes that are restored.
constexpr uint32_t kLutMaxStored1D = 4096;
constexpr uint32_t kLutMaxStoredGrid = 256;

// Reads count floats over values, which hold the identity: a stored value
// that is no finite number keeps the identity's.
void lutReadValues(BlockFileStruct& view, float* values, size_t count)
{
    std::vector<float> stored(count);
    if (view.Remaining() / 4 < int64_t(count))
        throwFormatError("Read beyond of file!", view.CountBeyondEnd(count, 4, QStringLiteral("table values")));
    if (view.ReadFloatArray(stored.data(), int64_t(count)) != int64_t(count))
        throwFormatError("Read beyond of file!", QStringLiteral("the device gives fewer than %1 table values at byte %2")
                                                     .arg(countText(int64_t(count)), countText(view.FilePos())));
    for (size_t i = 0; i < count; ++i)
        if (std::isfinite(stored[i]))
            values[i] = stored[i];
}

void readLUT3DParams(BlockFileStruct& view, Adjustment_LUT3D::sParams& p)
{
    p.Name = ReadUtf16String(view);
    if (p.Name.isEmpty())
        return;
    const uint32_t size1 = view.ReadU32();
    const uint32_t n = view.ReadU32();
    if ((size1 == 0 && n == 0) || size1 > kLutMaxStored1D || n > kLutMaxStoredGrid)
        return;
    // The values must be in the block before anything is allocated.
    const uint64_t values = uint64_t(size1) * 3 + uint64_t(n) * n * n * 3;
    if (values > uint64_t(std::max<int64_t>(view.Remaining(), 0)) / 4)
        throwFormatError("Read beyond of file!",
                         QStringLiteral("a table of %1 curve entries and %2 grid points a side: %3")
                             .arg(size1)
                             .arg(n)
                             .arg(view.CountBeyondEnd(values, 4, QStringLiteral("values"))));
    auto table = std::make_shared<cLUT_1D3_3D>();
    if (size1 > 0) {
        table->Resize1D(int(size1));
        for (auto& curve : table->Lut1D)
            lutReadValues(view, curve.data(), curve.size());
    }
    if (n > 0) {
        table->Resize3D(int(n));
        lutReadValues(view, table->Grid3D.data.data(), table->Grid3D.data.size());
    }
    // The stages stored are the stages applied.
    table->Valid1D = size1 > 0;
    table->Valid3D = n > 0;
    table->UsedTables = (size1 > 0 ? 1 : 0) | (n > 0 ? 2 : 0);
    p.Table = table;

    LUT3DLibrary* library = LUT3DLibrary::Instance();
    if (!library)
        return;
    Adjustment_LUT3D::sParams known;
    known.Name = p.Name;
    if (library->Load(known) && known.Table)
        p.Table = known.Table;
    else
        library->Add(p);
}

} // namespace

uint32_t StoredAdjustmentCode(int type)
{
    return type >= 0 && type < 16 ? kStoredCodes[type] : 0;
}

int64_t WriteAdjustmentHeader(PelorFileStruct& structure, const PelorLayerStruct& layer)
{
    int64_t bytes = WriteCommonLayerHeader(structure, layer);
    const uint32_t code = layer.adjustment ? StoredAdjustmentCode(layer.adjustment->Type()) : 0;
    bytes += structure.WriteU32(code);
    // Readers take a 16 after code 15 as part of the header: written always,
    // a first sub-block that begins with the value 16 (a mask 16 wide) is
    // never taken for it.
    if (code == 15)
        bytes += structure.WriteU32(16);
    return bytes;
}

int64_t WriteAdjustmentParams(PelorFileStruct& out, const Adjustment& adjustment)
{
    // By the class, not the type id alone: an adjustment of another class
    // that answers a known id has no layout here and writes nothing.
    const Adjustment* a = &adjustment;
    switch (adjustment.Type()) {
    case 0:
        if (const auto* levels = dynamic_cast<const Adjustment_Levels*>(a))
            return writeLevelsParams(out, *levels);
        break;
    case 1:
        if (const auto* curves = dynamic_cast<const Adjustment_Curves*>(a))
            return writeCurvesParams(out, *curves);
        break;
    case 2:
        if (const auto* bc = dynamic_cast<const Adjustment_BrightnessContrast*>(a))
            return out.WriteDouble(bc->params.brightness) + out.WriteDouble(bc->params.contrast);
        break;
    case 3:
        if (const auto* vs = dynamic_cast<const Adjustment_VibranceSaturation*>(a))
            return out.WriteDouble(vs->params.Vibrance) + out.WriteDouble(vs->params.Saturation);
        break;
    case 4:
        if (const auto* hs = dynamic_cast<const Adjustment_HueSaturation*>(a))
            return writeHueSaturationParams(out, hs->params);
        break;
    case 5:
        if (const auto* cb = dynamic_cast<const Adjustment_ColorBalance*>(a))
            return writeColorBalanceParams(out, cb->params);
        break;
    case 7:
        if (const auto* t = dynamic_cast<const Adjustment_Threshold*>(a))
            return out.WriteU32(uint32_t(t->threshold));
        break;
    case 8:
        if (const auto* pz = dynamic_cast<const Adjustment_Posterize*>(a))
            return out.WriteU32(uint32_t(pz->levels)) + out.WriteU32(uint32_t(pz->secondValue));
        break;
    case 9:
        if (const auto* bw = dynamic_cast<const Adjustment_BlackAndWhite*>(a))
            return writeBlackAndWhiteParams(out, bw->params);
        break;
    case 10:
        if (const auto* pf = dynamic_cast<const Adjustment_PhotoFilter*>(a))
            return writePhotoFilterParams(out, pf->params);
        break;
    case 11:
        if (const auto* gm = dynamic_cast<const Adjustment_GradientMapSolid*>(a)) {
            const int64_t bytes = adjustWriteBool(out, gm->params.UseAlpha) + out.WriteFloat(gm->params.Smoothness);
            return bytes + WriteGradientStops(out, gm->params.gradient);
        }
        break;
    case 12:
        if (const auto* nm = dynamic_cast<const Adjustment_GradientMapNoise*>(a))
            return writeNoiseMapParams(out, nm->params);
        break;
    case 13:
        if (const auto* sc = dynamic_cast<const Adjustment_SelectiveColor*>(a))
            return writeSelectiveColorParams(out, sc->params);
        break;
    case 14:
        if (const auto* lut = dynamic_cast<const Adjustment_LUT3D*>(a))
            return writeLUT3DParams(out, lut->params);
        break;
    case 15:
        if (const auto* ex = dynamic_cast<const Adjustment_Exposure*>(a))
            return out.WriteFloat(ex->params.exposition) + out.WriteFloat(ex->params.offset) +
                   out.WriteFloat(ex->params.gamma);
        break;
    default:
        // Invert has no parameters.
        break;
    }
    return 0;
}

void ReadAdjustmentParams(BlockFileStruct& view, Adjustment& adjustment)
{
    Adjustment* a = &adjustment;
    switch (adjustment.Type()) {
    case 0:
        if (auto* levels = dynamic_cast<Adjustment_Levels*>(a))
            readLevelsParams(view, *levels);
        break;
    case 1:
        if (auto* curves = dynamic_cast<Adjustment_Curves*>(a))
            readCurvesParams(view, *curves);
        break;
    case 2:
        if (auto* bc = dynamic_cast<Adjustment_BrightnessContrast*>(a)) {
            bc->params.brightness = adjustClamped(view.ReadDouble(), 0.0, -200.0, 200.0);
            bc->params.contrast = adjustClamped(view.ReadDouble(), 0.0, -200.0, 200.0);
        }
        break;
    case 3:
        if (auto* vs = dynamic_cast<Adjustment_VibranceSaturation*>(a)) {
            vs->params.Vibrance = adjustClamped(view.ReadDouble(), 0.0, -100.0, 100.0);
            vs->params.Saturation = adjustClamped(view.ReadDouble(), 0.0, -100.0, 100.0);
        }
        break;
    case 4:
        if (auto* hs = dynamic_cast<Adjustment_HueSaturation*>(a))
            readHueSaturationParams(view, hs->params);
        break;
    case 5:
        if (auto* cb = dynamic_cast<Adjustment_ColorBalance*>(a))
            readColorBalanceParams(view, cb->params);
        break;
    case 7:
        if (auto* t = dynamic_cast<Adjustment_Threshold*>(a))
            t->threshold = adjustClampedInt(view.ReadU32(), 0, 100);
        break;
    case 8:
        if (auto* pz = dynamic_cast<Adjustment_Posterize*>(a)) {
            pz->levels = adjustClampedInt(view.ReadU32(), 2, 255);
            pz->secondValue = int32_t(view.ReadU32());
        }
        break;
    case 9:
        if (auto* bw = dynamic_cast<Adjustment_BlackAndWhite*>(a))
            readBlackAndWhiteParams(view, bw->params);
        break;
    case 10:
        if (auto* pf = dynamic_cast<Adjustment_PhotoFilter*>(a))
            readPhotoFilterParams(view, pf->params);
        break;
    case 11:
        if (auto* gm = dynamic_cast<Adjustment_GradientMapSolid*>(a))
            readGradientMapParams(view, gm->params);
        break;
    case 12:
        if (auto* nm = dynamic_cast<Adjustment_GradientMapNoise*>(a))
            readNoiseMapParams(view, nm->params);
        break;
    case 13:
        if (auto* sc = dynamic_cast<Adjustment_SelectiveColor*>(a))
            readSelectiveColorParams(view, sc->params);
        break;
    case 14:
        if (auto* lut = dynamic_cast<Adjustment_LUT3D*>(a))
            readLUT3DParams(view, lut->params);
        break;
    case 15:
        if (auto* ex = dynamic_cast<Adjustment_Exposure*>(a)) {
            ex->params.exposition = adjustClamped(view.ReadFloat(), 0.0f, -Adjustment_Exposure::kMaxExposition,
                                                  Adjustment_Exposure::kMaxExposition);
            ex->params.offset = adjustClamped(view.ReadFloat(), 0.0f, -Adjustment_Exposure::kMaxOffset,
                                              Adjustment_Exposure::kMaxOffset);
            ex->params.gamma = adjustClamped(view.ReadFloat(), 1.0f, Adjustment_Exposure::kMinGamma,
                                             Adjustment_Exposure::kMaxGamma);
        }
        break;
    default:
        break;
    }
}

void WriteAdjustmentBlocks(PelorFileStruct& structure, const PelorLayerStruct& layer, SubBlockList& blocks)
{
    blocks.AddAlways(BlockId::AdjustmentParams,
                     layer.adjustment ? WriteAdjustmentParams(structure, *layer.adjustment) : 0);
}

void ReadAdjustmentLayerRecord(BlockFileStruct& view, LayerReadState& state, uint32_t parentId)
{
    const BlockDirectory directory = ReadBlockDirectory(view);
    view.Seek(0);
    PelorLayerStruct::ptr header = ReadLayerHeader(view);
    header->recordId = BlockId::AdjustmentLayer;
    const uint32_t code = view.ReadU32();
    if (code == 15 && view.Remaining() >= 4) {
        const int64_t at = view.Pos();
        if (view.ReadU32() != 16)
            view.Seek(at);
    }
    header->adjustment = createAdjustment(typeOfStoredCode(code));
    const uint64_t contentBase = uint64_t(view.Pos());

    auto* adjust = new AdjustLayer();
    Layer::ptr_t layer(adjust);
    ApplyLayerHeader(*adjust, *header);
    const BlockEntry* params = FindBlock(directory, BlockId::AdjustmentParams);
    if (header->adjustment && params && params->size > 0) {
        BlockFileStruct block = OpenBlock(view, contentBase, *params);
        ReadAdjustmentParams(block, *header->adjustment);
    }
    adjust->SetAdjustment(header->adjustment);
    ReadCommonLayerBlocks(view, state.context, *adjust, directory, contentBase, BlockId::AdjustmentLayer);
    AddReadLayer(state, layer, *header, parentId);
}

} // namespace Pelor::Document::FileFormat

/*
 * Reshapes a coverage mask through a tone curve, with optional noise, and handles the curve's
 * presets, storage and names. A curve is a list of points in 0..1 with a parallel list of flags,
 * where 0 marks a corner. BuildContourLUT turns it into a 256-entry table, and ApplyContour hands
 * that table to a mapper which contourChannel runs over the mask in place, tile by tile.
 * ApplyContourPlane repeats this for the channels of a plane. Curves read from settings pass
 * through KeepValidPoints, so that the table is built from rising X positions.
 */
#include "document/effects/EffectContour.h"

#include "app/SettingsGroup.h"
#include "datastorage/channels/DataChannel.h"
#include "datastorage/core/ElementTypes.h"
#include "datastorage/core/Region.h"
#include "datastorage/planes/PixelPlane.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace Pelor::Document {

using namespace DataStorage;

namespace EffectContourDetail {
namespace {

// The name is the untranslated source text, used both as the stored name and as the key for
// translation. The two lists must have equal length, and X must rise from point to point.
struct sContourPreset {
    const char* name;
    std::vector<CurveSpline::Point> points;
    std::vector<uint8_t> smooth;
};

const std::vector<sContourPreset>& contourPresets()
{
    // Positions in this list are the preset indexes. Linear has to stay first, as SetPreset falls
    // back to index 0, and the list must hold at least kContourPresetCount entries because the
    // loops below index it without a check.
    static const std::vector<sContourPreset> presets = {
        {QT_TRANSLATE_NOOP("EffectsContour", "Linear"), {{0.0f, 0.0f}, {1.0f, 1.0f}}, {1, 1}},
        {QT_TRANSLATE_NOOP("EffectsContour", "Cone"), {{0.0f, 0.0f}, {0.51f, 1.0f}, {1.0f, 0.0f}}, {1, 1, 1}},
        {QT_TRANSLATE_NOOP("EffectsContour", "Cone - Inverted"), {{0.0f, 1.0f}, {0.5f, 0.0f}, {1.0f, 1.0f}}, {1, 1, 1}},
        {QT_TRANSLATE_NOOP("EffectsContour", "Cove - Deep"),
         {{0.0f, 0.25f}, {0.37f, 0.29f}, {0.59f, 0.45f}, {0.7f, 0.7f}, {0.75f, 1.0f}},
         {1, 0, 1, 1, 1}},
        {QT_TRANSLATE_NOOP("EffectsContour", "Cove - Shallow"),
         {{0.0f, 0.0f}, {0.02f, 0.49f}, {0.31f, 0.7f}, {0.51f, 1.0f}},
         {1, 0, 1, 1}},
        {QT_TRANSLATE_NOOP("EffectsContour", "Gaussian"),
         {{0.0f, 0.0f}, {0.13f, 0.03f}, {0.25f, 0.15f}, {0.38f, 0.4f}, {0.5f, 0.65f}, {0.62f, 0.82f},
          {0.75f, 0.92f}, {0.87f, 0.97f}, {1.0f, 1.0f}},
         {1, 1, 1, 1, 1, 1, 1, 1, 1}},
        {QT_TRANSLATE_NOOP("EffectsContour", "Half Round"),
         {{0.0f, 0.0f}, {0.11f, 0.28f}, {0.34f, 0.65f}, {0.76f, 0.94f}, {1.0f, 1.0f}},
         {1, 1, 1, 1, 1}},
        {QT_TRANSLATE_NOOP("EffectsContour", "Ring"),
         {{0.0f, 0.0f}, {0.13f, 0.43f}, {0.25f, 0.93f}, {0.38f, 0.94f}, {0.5f, 0.54f}, {0.62f, 0.13f},
          {0.75f, 0.02f}, {0.87f, 0.39f}, {1.0f, 1.0f}},
         {1, 1, 1, 1, 1, 1, 1, 1, 1}},
        {QT_TRANSLATE_NOOP("EffectsContour", "Ring - Double"),
         {{0.0f, 0.0f}, {0.13f, 0.29f}, {0.25f, 0.86f}, {0.38f, 0.73f}, {0.5f, 0.0f}, {0.62f, 0.69f},
          {0.75f, 0.79f}, {0.87f, 0.01f}, {1.0f, 1.0f}},
         {1, 1, 1, 1, 1, 1, 1, 1, 1}},
        {QT_TRANSLATE_NOOP("EffectsContour", "Rolling Slope - Descending"),
         {{0.0f, 1.0f}, {0.21f, 0.39f}, {0.38f, 0.42f}, {0.7f, 0.6f}, {1.0f, 0.0f}},
         {1, 1, 1, 1, 1}},
        {QT_TRANSLATE_NOOP("EffectsContour", "Rounded Steps"),
         {{0.0f, 0.0f}, {0.06f, 0.14f}, {0.25f, 0.25f}, {0.33f, 0.42f}, {0.5f, 0.49f}, {0.57f, 0.66f},
          {0.75f, 0.75f}, {0.87f, 0.88f}, {1.0f, 0.76f}},
         {1, 1, 0, 1, 0, 1, 0, 1, 1}},
        {QT_TRANSLATE_NOOP("EffectsContour", "Sawtooth 1"),
         {{0.0f, 0.0f}, {0.25f, 0.5f}, {0.5f, 0.0f}, {0.75f, 0.5f}, {1.0f, 0.0f}},
         {1, 0, 0, 0, 1}},
    };
    return presets;
}

// Half away from zero.
int contourRound(double v)
{
    return int(v >= 0.0 ? std::trunc(v + 0.5) : std::trunc(v - 0.5));
}

// Stricter than IsLinear in shape, as extra points on the diagonal do not qualify, but with a
// small tolerance where IsLinear compares exactly.
bool isIdentityPair(const std::vector<CurveSpline::Point>& p)
{
    return p.size() == 2 && std::fabs(p[0].X) <= 1e-6f && std::fabs(p[0].Y) <= 1e-6f &&
           std::fabs(p[1].X - 1.0f) <= 1e-6f && std::fabs(p[1].Y - 1.0f) <= 1e-6f;
}

// The table spans the whole 0..1 range even when the points cover just a part of it, so a piece of
// a curve can be copied out at the same indexes it has in the full table.
std::vector<float> splineTable(const std::vector<CurveSpline::Point>& points)
{
    CurveSpline curve;
    curve.SplineMode = true;
    curve.Points = points;
    CurvesLUT<float> lut(curve);
    lut.Build(256);
    return lut.table();
}

// Element access of the three mask types.
template <class T>
float maskValue(T v)
{
    // Integer masks come out in 0..1. Float masks keep values above 1, which the mapper then
    // treats as full coverage.
    if constexpr (std::is_same_v<T, uint8_t>)
        return float(v) / 255.0f;
    else if constexpr (std::is_same_v<T, uint16_t>)
        return float(v) / 65535.0f;
    else
        return v > 0.0f ? v : 0.0f; // NaN too
}

// Adding 0.5 before truncating rounds integer masks to the nearest step: 0.5 becomes 128 in 8
// bits. Float masks are stored unrounded.
template <class T>
T maskStore(float w)
{
    if constexpr (std::is_same_v<T, uint8_t>)
        return T(std::trunc(255.0f * w + 0.5f));
    else if constexpr (std::is_same_v<T, uint16_t>)
        return T(std::trunc(65535.0f * w + 0.5f));
    else
        return w;
}

// Maps one value at a time: stretch by r, look up the curve, add noise of strength z. A null table
// means the curve changes nothing. The noise state moves on with each call, so the order in which
// pixels are visited decides which noise each one gets.
struct sContourMapper {
    const std::vector<float>* table = nullptr;
    float r = 1.0f;
    float z = 0.0f;
    bool noise = false;
    uint32_t state = 1;

    float map(float v)
    {
        // Values from r upwards count as full. With r 0.5, an input of 0.25 enters the curve at
        // 0.5.
        float w = v >= r ? 1.0f : v / r;
        if (table) {
            const std::vector<float>& t = *table;
            const float g = w * 255.0f;
            const int k = int(g);
            // The last entry is taken directly, since blending would read one past the end. Below
            // it two neighbours are mixed: w 0.5 gives g 127.5, the mean of entries 127 and 128.
            if (k >= 255)
                w = t[255];
            else {
                const float f = g - float(k);
                w = (1.0f - f) * t[size_t(k)] + f * t[size_t(k) + 1];
            }
        }
        if (noise) {
            // A linear congruential generator that relies on unsigned wrap-around. Fifteen of its
            // upper bits, 0..32767, are spread over -1..1.
            state = state * 214013u + 2531011u;
            const float q = float((state >> 16) & 0x7fffu) * 2.0f / 32767.0f - 1.0f;
            // Noise fades out towards empty pixels, going by the incoming value and not the curved
            // one: none at 0, half at 0.05, full from 0.1. With z 0.4 and q 1, an input of 0.05
            // gains 0.2.
            w = w + q * z * std::min(1.0f, 10.0f * v);
            w = std::clamp(w, 0.0f, 1.0f);
        }
        return w;
    }
};

// Pixels are changed in place, so the region's rectangles must not overlap: a pixel lying in two
// of them would go through the curve twice.
template <class T>
void contourChannel(sContourMapper& mapper, const Region& region, DataChannel& mask)
{
    constexpr int kTile = DataChannel::kTileSize;
    const IRect whole = mask.rect();
    for (const IRect& piece : region.rects()) {
        const IRect r = piece.intersected(whole);
        if (r.isEmpty())
            continue;
        // Right and bottom are exclusive, hence the - 1: a piece that ends exactly on a tile
        // border does not touch the tile beyond it.
        const int tx0 = r.left / kTile, tx1 = (r.right - 1) / kTile;
        const int ty0 = r.top / kTile, ty1 = (r.bottom - 1) / kTile;
        for (int ty = ty0; ty <= ty1; ++ty) {
            for (int tx = tx0; tx <= tx1; ++tx) {
                const int tileNum = mask.tileNumber(tx, ty);
                const IRect tileRect = mask.tileRect(tileNum);
                const IRect part = r.intersected(tileRect);
                if (part.isEmpty())
                    continue;
                // A tile of one value needs a single mapping. Noise rules this out, because each
                // pixel then takes its own random number.
                if (!mapper.noise && mask.isTileUniform(tileNum)) {
                    T value{};
                    mask.tileValue(tileNum, &value);
                    const T mapped = maskStore<T>(mapper.map(maskValue<T>(value)));
                    // An unchanged value is not written back, which spares the tile a needless
                    // write.
                    if (mapped != value)
                        mask.fillRect(part, &mapped);
                    continue;
                }
                DataChannel::TileReadWrite writer(&mask, tileNum, 0);
                T* data = static_cast<T*>(writer.data());
                if (!data)
                    continue;
                for (int y = part.top; y < part.bottom; ++y) {
                    T* row = data + size_t(y - tileRect.top) * kTile;
                    for (int x = part.left; x < part.right; ++x) {
                        T& e = row[x - tileRect.left];
                        e = maskStore<T>(mapper.map(maskValue<T>(e)));
                    }
                }
            }
        }
    }
}

} // namespace
} // namespace EffectContourDetail

using namespace EffectContourDetail;

void EffectContour::Reset()
{
    name = QStringLiteral("Linear");
    points = {{0.0f, 0.0f}, {1.0f, 1.0f}};
    smooth = {1, 1};
    antialias = false;
    noise = 0;
}

// The name counts too, so identical curves under different names are unequal.
bool EffectContour::IsEqual(const EffectContour& other) const
{
    if (antialias != other.antialias || noise != other.noise || name != other.name ||
        points.size() != other.points.size() || smooth.size() != other.smooth.size())
        return false;
    for (size_t i = 0; i < points.size(); ++i)
        if (points[i].X != other.points[i].X || points[i].Y != other.points[i].Y)
            return false;
    return smooth == other.smooth;
}

// Fewer than two points make no curve and count as linear. Inner points may lie anywhere on the
// diagonal, such as (0.5, 0.5), and the corner flags are ignored.
bool EffectContour::IsLinear() const
{
    if (points.size() < 2)
        return true;
    if (points.front().X != 0.0f || points.front().Y != 0.0f || points.back().X != 1.0f || points.back().Y != 1.0f)
        return false;
    for (size_t i = 1; i + 1 < points.size(); ++i)
        if (points[i].X != points[i].Y)
            return false;
    return true;
}

// The flags of the two end points do not matter, as a corner needs a curve on both sides. Sawtooth
// 1, with flags 1 0 0 0 1, qualifies; a two-point curve does not.
bool EffectContour::AllCorners() const
{
    if (smooth.size() < 3)
        return false;
    for (size_t i = 1; i + 1 < smooth.size(); ++i)
        if (smooth[i] != 0)
            return false;
    return true;
}

// Antialias and noise keep their values here, as they do in SetPreset; Reset puts them back as
// well.
void EffectContour::AssignCurve(const EffectContour& other)
{
    name = other.name;
    points = other.points;
    smooth = other.smooth;
}

void EffectContour::SetPreset(int index)
{
    // Also catches the -1 that FindContourPreset returns for an unknown name.
    if (index < 0 || index >= kContourPresetCount)
        index = 0;
    const sContourPreset& p = contourPresets()[size_t(index)];
    name = QString::fromLatin1(p.name);
    points = p.points;
    smooth = p.smooth;
}

void EffectContour::WriteParams(SettingsGroupRW& parent) const
{
    SettingsGroupRW group(parent, QStringLiteral("Contour"));
    group.setValue(QStringLiteral("Name"), name);
    group.setValue(QStringLiteral("Antialias"), antialias);
    group.setValue(QStringLiteral("Noise"), noise);
    QStringList list;
    for (size_t i = 0; i < points.size(); ++i) {
        // A point without a flag is stored as smooth, the same choice KeepValidPoints makes.
        const bool s = i < smooth.size() ? smooth[i] != 0 : true;
        // Coordinates become whole percentages, so Cone's middle point is stored as 51/100/true.
        // Rounding matters: 0.29f times 100 falls just under 29 and truncation would store 28.
        // Finer positions are lost, 0.125 coming back as 0.13.
        list << QStringLiteral("%1/%2/%3")
                    .arg(contourRound(double(points[i].X) * 100.0))
                    .arg(contourRound(double(points[i].Y) * 100.0))
                    .arg(s ? QStringLiteral("true") : QStringLiteral("false"));
    }
    group.setValue(QStringLiteral("Points"), list);
}

void EffectContour::ReadParams(const SettingsGroupRO& parent)
{
    const SettingsGroupRO group(parent, QStringLiteral("Contour"));
    const EffectContour linear;
    name = group.value(QStringLiteral("Name"), linear.name).toString();
    antialias = group.value(QStringLiteral("Antialias"), linear.antialias).toBool();
    noise = std::clamp(group.value(QStringLiteral("Noise"), linear.noise).toInt(), 0, 100);
    const QStringList list = group.value(QStringLiteral("Points")).toStringList();
    // The current points and flags stay, although name, antialias and noise have already been
    // replaced. A caller that wants the default curve in this case has to reset the contour
    // beforehand.
    if (list.size() < 2)
        return;
    points.resize(size_t(list.size()));
    smooth.resize(size_t(list.size()), 0);
    for (int i = 0; i < list.size(); ++i) {
        const QStringList parts = list[i].split(QLatin1Char('/'));
        if (parts.size() != 3)
            continue;
        bool okX = false, okY = false;
        const int x = parts[0].toInt(&okX);
        const int y = parts[1].toInt(&okY);
        if (!okX || !okY)
            continue;
        points[size_t(i)] = {float(x) / 100.0f, float(y) / 100.0f};
        // Any text other than exactly "true" makes the point a corner.
        smooth[size_t(i)] = parts[2] == QLatin1String("true") ? 1 : 0;
    }
    KeepValidPoints();
}

void EffectContour::KeepValidPoints()
{
    std::vector<CurveSpline::Point> keptPoints;
    std::vector<uint8_t> keptFlags;
    for (size_t i = 0; i < points.size(); ++i) {
        const CurveSpline::Point& p = points[i];
        // Written as a negated range test so that NaN is dropped too.
        if (!(p.X >= 0.0f && p.X <= 1.0f && p.Y >= 0.0f && p.Y <= 1.0f))
            continue;
        // X must rise strictly: of points at 0, 0.5, 0.5 and 1 the second 0.5 goes, and the first
        // one keeps its Y.
        if (!keptPoints.empty() && !(p.X > keptPoints.back().X))
            continue;
        keptPoints.push_back(p);
        keptFlags.push_back(i < smooth.size() ? smooth[i] : 1);
    }
    // Too little is left for a curve, so the straight line takes over; the name is not changed.
    if (keptPoints.size() < 2) {
        const EffectContour linear;
        points = linear.points;
        smooth = linear.smooth;
        return;
    }
    points = std::move(keptPoints);
    smooth = std::move(keptFlags);
}

QString ContourPresetName(int index)
{
    if (index < 0 || index >= kContourPresetCount)
        return QStringLiteral("Custom");
    return QString::fromLatin1(contourPresets()[size_t(index)].name);
}

// Takes the text between the first and second equals sign, or up to the end if there is one sign:
// "a=Cone=b" and "a=Cone" both give "Cone". A name without a sign, or with nothing after it, is
// returned whole.
QString ContourBaseName(const QString& name)
{
    const int eq = name.indexOf(QLatin1Char('='));
    if (eq < 0)
        return name;
    const int next = name.indexOf(QLatin1Char('='), eq + 1);
    const QString part = name.mid(eq + 1, next < 0 ? -1 : next - eq - 1);
    return part.isEmpty() ? name : part;
}

// Compares with the untranslated names, case included, so a translated label from the combo box
// will not be found.
int FindContourPreset(const QString& name)
{
    const QString base = ContourBaseName(name);
    for (int i = 0; i < kContourPresetCount; ++i)
        if (base == QLatin1String(contourPresets()[size_t(i)].name))
            return i;
    return -1;
}

void FillContourCombo(QComboBox* combo)
{
    if (!combo)
        return;
    combo->clear();
    // Each entry carries its preset index as item data, -1 for Custom. Read that and not the row:
    // the separator takes a row of its own, so Linear, preset 0, sits in row 2.
    combo->addItem(QCoreApplication::translate("EffectsContour", "Custom"), -1);
    combo->insertSeparator(combo->count());
    for (int i = 0; i < kContourPresetCount; ++i)
        combo->addItem(QCoreApplication::translate("EffectsContour", contourPresets()[size_t(i)].name), i);
}

std::shared_ptr<CurvesLUT<float>> BuildContourLUT(const EffectContour& contour, bool startAtZero)
{
    CurveSpline curve;
    curve.SplineMode = true;
    curve.Points = contour.points;
    // The first table is one smooth spline through all the points. If there are inner corners, the
    // pieces below overwrite it, so the curve can bend sharply there.
    auto lut = std::make_shared<CurvesLUT<float>>(curve);
    lut->Build(256);
    std::vector<float>& table = lut->tableForWrite();

    const std::vector<uint8_t>& flags = contour.smooth;
    bool corners = false;
    if (flags.size() >= 3)
        for (size_t i = 1; i + 1 < flags.size(); ++i)
            corners |= flags[i] == 0;
    const size_t n = std::min(flags.size(), contour.points.size());
    if (corners && n >= 2 && table.size() == 256) {
        // Pieces from one corner (or the first point) to the next corner (or
        // the last point), neighbours sharing their corner.
        size_t a = 0;
        for (size_t b = 1; b < n; ++b) {
            // Go on until a corner or the last point closes the piece. The flags 1 1 0 1 0 1 0 1 1
            // of Rounded Steps give the pieces 0-2, 2-4, 4-6 and 6-8.
            if (b + 1 < n && flags[b] != 0)
                continue;
            const CurveSpline::Point& pa = contour.points[a];
            const CurveSpline::Point& pb = contour.points[b];
            const int ia = std::clamp(contourRound(255.0 * double(pa.X)), 0, 255);
            const int ib = std::clamp(contourRound(255.0 * double(pb.X)), 0, 255);
            // Two points that round to the same entry have no width to fill, and the slope below
            // would divide by zero.
            if (ia < ib) {
                if (b - a == 1) {
                    // A piece of two points is a straight line. The first rise of Sawtooth 1 runs
                    // from entry 0 to 64 and from 0 to 0.5, so entry 32 becomes 0.25.
                    for (int j = 0; j <= ib - ia; ++j)
                        table[size_t(ia + j)] = float(j) * (pb.Y - pa.Y) / float(ib - ia) + pa.Y;
                } else {
                    // The spline sees just this piece's own points, so the bend on one side of a
                    // corner does not pull on the other side.
                    const std::vector<CurveSpline::Point> piece(contour.points.begin() + long(a),
                                                                contour.points.begin() + long(b) + 1);
                    const std::vector<float> pt = splineTable(piece);
                    if (pt.size() == 256)
                        std::copy(pt.begin() + ia, pt.begin() + ib + 1, table.begin() + ia);
                }
            }
            a = b;
        }
    }
    // The mapper reads up to entry 255 unchecked, so an empty table is replaced by a straight
    // ramp.
    if (table.empty()) {
        table.resize(256);
        for (int i = 0; i < 256; ++i)
            table[size_t(i)] = float(i) / 255.0f;
    }
    // Holds the first 26 entries under a ramp from 0, so a curve that starts high fades in instead
    // of colouring empty pixels. Entry 13 is capped at 0.5 and entry 25 at about 0.96; lower
    // values stay.
    if (startAtZero && table[0] != 0.0f)
        for (int i = 0; i <= 25; ++i)
            table[size_t(i)] = std::min(table[size_t(i)], float(i) / 26.0f);
    return lut;
}

// False means an element type that cannot be mapped or a cancelled run. Cancelling is checked
// after the pass, so by then the mask has already been changed.
bool ApplyContour(const ContourPass& pass, const Region& region, DataChannel& mask, int* cancel)
{
    const int type = mask.elementType();
    if (type != ElementType::UInt8 && type != ElementType::UInt16 && type != ElementType::Float)
        return false;
    const EffectContour& c = pass.contour;
    // Nothing would change, so the mask is left untouched. This way out does not look at the
    // cancel flag.
    if (c.IsLinear() && c.noise == 0 && pass.range >= 100)
        return true;
    const std::shared_ptr<CurvesLUT<float>> lut = BuildContourLUT(c, pass.startAtZero);
    sContourMapper mapper;
    if (!(c.points.size() < 2 || isIdentityPair(c.points)))
        mapper.table = &lut->table();
    // The range is a percentage; at 50, half coverage already counts as full. The lower limit
    // keeps the mapper from dividing by zero.
    mapper.r = std::clamp(float(pass.range) / 100.0f, 0.01f, 1.0f);
    mapper.z = std::clamp(float(c.noise) / 100.0f, 0.0f, 1.0f);
    mapper.noise = c.noise > 0;
    // The sequence restarts with every call, so the channels of a plane all begin from the same
    // noise.
    mapper.state = mapper.noise ? uint32_t(pass.seed) : 1u;
    if (type == ElementType::UInt8)
        contourChannel<uint8_t>(mapper, region, mask);
    else if (type == ElementType::UInt16)
        contourChannel<uint16_t>(mapper, region, mask);
    else
        contourChannel<float>(mapper, region, mask);
    return !EffectCancelled(cancel);
}

bool ApplyContourPlane(const ContourPass& pass, const Region& region, PixelPlane& plane,
                       int* cancel)
{
    for (int id = 1; id <= 30; ++id) {
        if (!plane.hasChannel(id))
            continue;
        DataChannel* ch = plane.channelForWrite(id);
        // Stops at the first channel that fails. Channels done before it keep their new values, so
        // after false the plane may be partly mapped.
        if (!ch || !ApplyContour(pass, region, *ch, cancel))
            return false;
        // Needed besides the check in ApplyContour, which returns true early for a contour that
        // changes nothing.
        if (EffectCancelled(cancel))
            return false;
    }
    return true;
}

} // namespace Pelor::Document

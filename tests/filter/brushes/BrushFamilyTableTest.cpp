// The four retouching brushes over every kind of picture they can be given
// (8 and 16 bits, with and without alpha, opaque or translucent), every
// option at both ends and one past, and stamps inside, across a 64-pixel
// tile edge, over the picture's edge and corner, wholly outside, and on
// pictures of 1 x 1, one row and one column. Each stroke must leave every
// pixel it did not cover as it was (all channels, in the picture's own
// sample type), keep the picture's channels and sample types, and its undo
// step must give back the picture bit for bit and its redo the stroke.

#include "filter/brushes/BlurTool.h"
#include "filter/brushes/ColorTool.h"
#include "filter/brushes/HistoryTool.h"
#include "filter/brushes/SmudgeTool.h"
#include "filter/window/DataUtils.h"
#include "tests/filter/brushes/BrushRig.h"

#include "datastorage/planes/PixelFormat.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "datastorage/pyramids/DataPyramid.h"
#include "tests/common/TestApplication.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace BrushFamilyTable {
namespace {

using namespace Pelor;
using namespace Pelor::DataStorage;
using Message = BrushTool::StrokeMessage;

struct PictureKind {
    const char* name;
    int type;      // element type of every channel
    bool alpha;    // has an alpha channel
    int alphaRule; // 0 varying, 1 uniformly opaque, 2 uniformly half, 3 varying with transparent pixels
};

const PictureKind kPictures[] = {
    {"rgb8", ElementType::UInt8, false, 0},         {"rgba8", ElementType::UInt8, true, 0},
    {"rgba8opaque", ElementType::UInt8, true, 1},   {"rgba8half", ElementType::UInt8, true, 2},
    {"rgb16", ElementType::UInt16, false, 0},       {"rgba16", ElementType::UInt16, true, 0},
    {"rgba16opaque", ElementType::UInt16, true, 1}, {"rgba8clear", ElementType::UInt8, true, 3},
};

PixelFormat formatOf(const PictureKind& kind)
{
    return kind.alpha ? PixelFormat({ChannelId::Red, ChannelId::Green, ChannelId::Blue, ChannelId::Alpha}, kind.type)
                      : PixelFormat({ChannelId::Red, ChannelId::Green, ChannelId::Blue}, kind.type);
}

// Every sample differs from its neighbours, and 16-bit samples use their low
// byte, so that a trip through 8 bits shows.
PixelPlane makePicture(const PictureKind& kind, const ISize& size, int seed)
{
    const PixelFormat format = formatOf(kind);
    PixelPlane plane(format, size);
    const size_t n = size_t(format.count());
    const size_t count = size_t(size.w) * size_t(size.h) * n;
    std::vector<uint16_t> v(count);
    size_t i = 0;
    for (int y = 0; y < size.h; ++y)
        for (int x = 0; x < size.w; ++x) {
            v[i++] = uint16_t((x * 37 + seed * 11) % 256);
            v[i++] = uint16_t((y * 53 + seed * 7) % 256);
            v[i++] = uint16_t((x * y + seed) % 251);
            if (kind.alpha)
                v[i++] = uint16_t(kind.alphaRule == 1   ? 255
                                  : kind.alphaRule == 2 ? 128
                                  : kind.alphaRule == 3 && (x + y) % 3 == 0 ? 0
                                                        : 30 + (x * 3 + y * 5) % 220);
        }
    if (kind.type == ElementType::UInt8) {
        std::vector<uint8_t> b(v.begin(), v.end());
        setData(plane, plane.rect(), b.data(), 0, format);
    } else {
        for (size_t k = 0; k < count; ++k) {
            const bool isAlpha = kind.alpha && k % n == 3;
            v[k] = isAlpha && kind.alphaRule == 1 ? uint16_t(65535) : uint16_t(v[k] * 257 + (isAlpha ? 0 : (k * 13) % 200));
        }
        setData(plane, plane.rect(), v.data(), 0, format);
    }
    return plane;
}

std::vector<uint8_t> bytesOf(const PixelPlane& plane, const PixelFormat& format)
{
    return Test::planeSamples(plane, format);
}

std::vector<uint16_t> maskOf(const DataChannel& mask)
{
    return Test::maskSamples(mask);
}

struct Options {
    int size, hardness, strength;
};

// Size, hardness and strength at both ends and one past.
const Options kOptions[] = {
    {0, 50, 100},   {1, 50, 100}, {12, -1, 100}, {12, 0, 100},  {12, 100, 100},
    {12, 101, 100}, {12, 50, 0},  {12, 50, 1},   {12, 50, 101}, {1001, 50, 100},
};

struct Placement {
    const char* name;
    ISize size;
    std::vector<std::pair<double, double>> points;
};

const std::vector<Placement>& placements()
{
    static const std::vector<Placement> p = {
        {"inside", {150, 100}, {{75, 50}, {80, 55}}},
        {"tileEdge", {150, 100}, {{50, 64}, {64, 63.5}, {90, 70}}},
        {"leftEdge", {150, 100}, {{0, 50}, {-3, 70}}},
        {"corner", {150, 100}, {{0.2, 0.3}, {-4, -4}}},
        {"farCorner", {150, 100}, {{149.9, 99.9}, {152, 101}}},
        {"outside", {150, 100}, {{-400, -400}, {-380, -390}}},
        {"onePixel", {1, 1}, {{0.5, 0.5}, {0.7, 0.6}}},
        {"oneRow", {150, 1}, {{20, 0.5}, {60, 0.5}}},
        {"oneColumn", {1, 100}, {{0.5, 10}, {0.5, 80}}},
    };
    return p;
}

template <class Tool>
struct Rig : Test::BrushRig<Tool> {
    // The history brush's before image.
    DataPyramid before;

    Rig(const PictureKind& kind, const ISize& size) : Test::BrushRig<Tool>(makePicture(kind, size, 0)) {}
};

void setStrength(ColorTool& t, int n) { t.setStrength(n); }
void setStrength(HistoryTool& t, int n) { t.setStrength(n); }
void setStrength(SmudgeTool& t, int n) { t.setStrength(n); }
void setStrength(BlurTool& t, int n) { t.setRadius(n <= 1 ? 0.1 : 3.0); }

// Which pixels the stroke may have changed: none outside the coverage for
// the brushes that keep one.
const DataChannel* coverageOf(const ColorTool& t) { return &t.strokeMask().mask(); }
const DataChannel* coverageOf(const HistoryTool& t) { return &t.strokeMask().mask(); }
const DataChannel* coverageOf(const BlurTool& t) { return &t.coverage().mask(); }
const DataChannel* coverageOf(const SmudgeTool&) { return nullptr; }

// The cases: every picture kind at every placement with the default
// options, and every option at its ends on three placements of two kinds.
struct Case {
    const PictureKind* kind;
    const Placement* place;
    Options options;
};

std::vector<Case> cases()
{
    std::vector<Case> out;
    for (const PictureKind& kind : kPictures)
        for (const Placement& place : placements())
            out.push_back({&kind, &place, {12, 50, 100}});
    for (const PictureKind* kind : {&kPictures[1], &kPictures[4]})
        for (size_t p : {size_t(0), size_t(1), size_t(3)})
            for (const Options& o : kOptions)
                out.push_back({kind, &placements()[p], o});
    return out;
}

// The first pixel whose bytes differ where they must not, or -1.
long firstChange(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, size_t pixelSize, size_t offset,
                 size_t length, const std::vector<bool>* mayChange)
{
    for (size_t i = 0; i < a.size() / pixelSize; ++i)
        if ((!mayChange || !(*mayChange)[i]) &&
            std::memcmp(&a[i * pixelSize + offset], &b[i * pixelSize + offset], length) != 0)
            return long(i);
    return -1;
}

// The samples of a picture of either depth as doubles of 0 to 1.
std::vector<double> unitSamples(const PictureKind& kind, const std::vector<uint8_t>& bytes)
{
    std::vector<double> out;
    if (kind.type == ElementType::UInt8) {
        for (uint8_t b : bytes)
            out.push_back(b / 255.0);
    } else {
        std::vector<uint16_t> v(bytes.size() / 2);
        std::memcpy(v.data(), bytes.data(), bytes.size());
        for (uint16_t x : v)
            out.push_back(x / 65535.0);
    }
    return out;
}

// The colour brush against a double-precision model of its composite, in the
// picture's own depth: an opaque picture blends towards the colour by the
// coverage times the strength; a translucent one lays the colour over, with
// alpha coverage times strength. The first pixel more than one sample step
// off, or -1.
long colourReferenceMiss(const PictureKind& kind, const ColorTool& tool, const std::vector<uint8_t>& beforeBytes,
                         const std::vector<uint8_t>& afterBytes)
{
    const std::vector<uint16_t> N = maskOf(tool.strokeMask().mask());
    const std::vector<double> before = unitSamples(kind, beforeBytes), after = unitSamples(kind, afterBytes);
    const double max = kind.type == ElementType::UInt8 ? 255.0 : 65535.0;
    const double colour[3] = {0x20 / 255.0, 0xC0 / 255.0, 0xF0 / 255.0};
    const double strength = tool.strength();
    const size_t n = kind.alpha ? 4 : 3;
    const bool overAlpha = kind.alpha && kind.alphaRule != 1;
    for (size_t i = 0; i < N.size(); ++i) {
        if (N[i] == 0)
            continue;
        const double* s = &before[i * n];
        const double* r = &after[i * n];
        double expected[4];
        if (!overAlpha) {
            const double w = N[i] / 65535.0 * std::lround(strength * 100) / 100.0;
            for (int c = 0; c < 3; ++c)
                expected[c] = s[c] + (colour[c] - s[c]) * w;
            expected[3] = kind.alpha ? s[3] : 0;
        } else {
            const double ab = std::lround(strength * max) / max * (N[i] / 65535.0);
            const double as = (1 - ab) * s[3];
            const double alpha = ab + as;
            for (int c = 0; c < 3; ++c)
                expected[c] = (colour[c] * ab + s[c] * as) / alpha;
            expected[3] = alpha;
            if (std::lround(alpha * max) == 0)
                continue;
        }
        for (size_t c = 0; c < n; ++c)
            if (std::fabs(r[c] - expected[c]) * max > 1.0)
                return long(i);
    }
    return -1;
}

// The history brush against a double-precision model of its restore: each
// covered pixel moves towards the before image by the coverage times the
// strength, colours weighted by alpha where the before image is translucent
// (within the blend operation's rounding of premultiplied colours).
long historyReferenceMiss(const PictureKind& kind, const HistoryTool& tool, const std::vector<uint8_t>& beforeBytes,
                          const std::vector<uint8_t>& photoBytes, const std::vector<uint8_t>& afterBytes)
{
    const std::vector<uint16_t> N = maskOf(tool.strokeMask().mask());
    const std::vector<double> painted = unitSamples(kind, beforeBytes), photo = unitSamples(kind, photoBytes),
                              after = unitSamples(kind, afterBytes);
    const double max = kind.type == ElementType::UInt8 ? 255.0 : 65535.0;
    const size_t n = kind.alpha ? 4 : 3;
    const bool weighted = kind.alpha && kind.alphaRule != 1;
    for (size_t i = 0; i < N.size(); ++i) {
        if (N[i] == 0)
            continue;
        const double w = N[i] / 65535.0 * tool.strength();
        const double* s = &painted[i * n];
        const double* b = &photo[i * n];
        const double* r = &after[i * n];
        double expected[4];
        const double a1 = weighted ? s[3] : 1.0, a2 = weighted ? b[3] : 1.0;
        const double alpha = a1 * (1 - w) + a2 * w;
        for (int c = 0; c < 3; ++c)
            expected[c] = alpha > 0 ? (s[c] * a1 * (1 - w) + b[c] * a2 * w) / alpha : r[c];
        expected[3] = kind.alpha ? (weighted ? alpha : s[3]) : 0;
        // The alpha-weighted blend keeps its premultiplied colours at the
        // picture's precision: one step of x * a is 1 / a steps of x.
        const double tolerance = weighted ? 1.0 + 1.0 / std::max(std::min(a1, a2), 1.0 / max) : 1.0;
        for (size_t c = 0; c < n; ++c)
            if (std::fabs(r[c] - expected[c]) * max > tolerance)
                return long(i);
    }
    return -1;
}

// The blur brush against a double-precision Gaussian where the coverage is
// full (sigma = the radius, 15 taps at most, the window clipped to the
// picture and the weights renormalised), on pictures whose colours are not
// weighted by alpha.
long blurReferenceMiss(const PictureKind& kind, const BlurTool& tool, const ISize& size,
                       const std::vector<uint8_t>& beforeBytes, const std::vector<uint8_t>& afterBytes)
{
    const std::vector<uint16_t> N = maskOf(tool.coverage().mask());
    const std::vector<double> before = unitSamples(kind, beforeBytes), after = unitSamples(kind, afterBytes);
    const double max = kind.type == ElementType::UInt8 ? 255.0 : 65535.0;
    const size_t n = kind.alpha ? 4 : 3;
    const double sigma = tool.radius();
    long taps = std::lround(6 * sigma);
    taps = taps < 3 ? 3 : taps + 1;
    const int h = int(std::min(15L, taps) | 1L) / 2;
    for (int y = 0; y < size.h; ++y)
        for (int x = 0; x < size.w; ++x) {
            if (N[size_t(y * size.w + x)] != 65535)
                continue;
            for (size_t c = 0; c < 3; ++c) {
                double sum = 0, total = 0;
                for (int qy = std::max(0, y - h); qy <= std::min(size.h - 1, y + h); ++qy)
                    for (int qx = std::max(0, x - h); qx <= std::min(size.w - 1, x + h); ++qx) {
                        const double w = std::exp(-((qx - x) * (qx - x) + (qy - y) * (qy - y)) / (2 * sigma * sigma));
                        sum += w * before[size_t(qy * size.w + qx) * n + c];
                        total += w;
                    }
                if (std::fabs(after[size_t(y * size.w + x) * n + c] - sum / total) * max > 1.0)
                    return long(y * size.w + x);
            }
        }
    return -1;
}

template <class Tool>
void runTable(const char* brush)
{
    int strokesThatChanged = 0;
    // One brush for every case, as a user paints stroke after stroke on
    // pictures of any kind.
    Rig<Tool> rig(kPictures[0], ISize{4, 4});
    for (const Case& k : cases()) {
        const PictureKind& kind = *k.kind;
        const Placement& place = *k.place;
        const Options& o = k.options;
        SCOPED_TRACE(std::string(brush) + " " + kind.name + " " + place.name + " size " + std::to_string(o.size) +
                     " hardness " + std::to_string(o.hardness) + " strength " + std::to_string(o.strength));
        rig.target = makePicture(kind, place.size, 0);
        rig.undo.clear();
        rig.before.assign(makePicture(kind, place.size, 97));
        if constexpr (std::is_same_v<Tool, HistoryTool>)
            rig.tool.beforeImage = &rig.before;
        if constexpr (std::is_same_v<Tool, ColorTool>)
            rig.tool.setColor(int(0xFF20C0F0u));
        rig.tool.setBrushSize(o.size);
        rig.tool.setInnerSize(o.hardness);
        setStrength(rig.tool, o.strength);
        EXPECT_GE(rig.tool.brushSize(), rig.tool.minimumSize);
        EXPECT_LE(rig.tool.brushSize(), rig.tool.maximumSize);
        EXPECT_GE(rig.tool.innerSize(), 0);
        EXPECT_LE(rig.tool.innerSize(), 100);

        const PixelFormat format = formatOf(kind);
        const std::vector<uint8_t> before = bytesOf(rig.target, format);
        rig.stroke(place.points);
        EXPECT_FALSE(rig.tool.strokeActive());
        EXPECT_EQ(rig.target.presentChannels(kPlaneChannels).bits(), kind.alpha ? 0x201Cu : 0x1Cu);
        for (int id : {ChannelId::Red, ChannelId::Green, ChannelId::Blue})
            EXPECT_EQ(rig.target.channel(id)->elementType(), kind.type);
        const std::vector<uint8_t> after = bytesOf(rig.target, format);

        const size_t pixelSize = size_t(format.pixelSize());
        const size_t sample = size_t(format.pixelSize() / format.count());
        if (const DataChannel* mask = coverageOf(rig.tool); mask && mask->width() > 0) {
            const std::vector<uint16_t> N = maskOf(*mask);
            // The blur leaves coverage below one level alone.
            const uint16_t untouched = std::is_same_v<Tool, BlurTool> ? 256 : 0;
            std::vector<bool> covered(N.size());
            for (size_t i = 0; i < N.size(); ++i)
                covered[i] = N[i] > untouched;
            EXPECT_EQ(firstChange(after, before, pixelSize, 0, pixelSize, &covered), -1) << "an uncovered pixel changed";
        }
        // An opaque picture's alpha is never written.
        if (kind.alpha && kind.alphaRule == 1) {
            EXPECT_EQ(firstChange(after, before, pixelSize, 3 * sample, sample, nullptr), -1) << "opaque alpha written";
        }
        // The smudge changes nothing beyond the brush squares along its way:
        // a pixel farther from the walked segment than half the square's
        // diagonal keeps every channel, a transparent one its colour too.
        if constexpr (std::is_same_v<Tool, SmudgeTool>) {
            long moved = -1;
            const double reach = rig.tool.brushSize() * 0.5 * std::sqrt(2.0) + 2.0;
            for (int y = 0; y < place.size.h && moved < 0; ++y)
                for (int x = 0; x < place.size.w && moved < 0; ++x) {
                    double nearest = 1e300;
                    for (size_t k = 1; k < place.points.size(); ++k) {
                        const double x0 = std::trunc(place.points[k - 1].first), y0 = std::trunc(place.points[k - 1].second);
                        const double x1 = std::trunc(place.points[k].first), y1 = std::trunc(place.points[k].second);
                        const double dx = x1 - x0, dy = y1 - y0, len = dx * dx + dy * dy;
                        const double t = len > 0 ? std::clamp(((x + 0.5 - x0) * dx + (y + 0.5 - y0) * dy) / len, 0.0, 1.0) : 0.0;
                        nearest = std::min(nearest, std::hypot(x + 0.5 - (x0 + t * dx), y + 0.5 - (y0 + t * dy)));
                    }
                    const size_t i = size_t(y * place.size.w + x);
                    if (nearest > reach && std::memcmp(&after[i * pixelSize], &before[i * pixelSize], pixelSize) != 0)
                        moved = long(i);
                }
            EXPECT_EQ(moved, -1) << "a pixel beyond the brush's way changed";
        }
        // A pixel transparent before and after keeps its colour: nothing
        // visible changed it (the history brush alone moves it towards the
        // before image's).
        if (kind.alpha && !std::is_same_v<Tool, HistoryTool> && !std::is_same_v<Tool, SmudgeTool>) {
            long lost = -1;
            for (size_t i = 0; lost < 0 && i < after.size() / pixelSize; ++i) {
                bool clear = true;
                for (size_t b = 0; b < sample; ++b)
                    clear = clear && before[i * pixelSize + 3 * sample + b] == 0 && after[i * pixelSize + 3 * sample + b] == 0;
                if (clear && std::memcmp(&after[i * pixelSize], &before[i * pixelSize], 3 * sample) != 0)
                    lost = long(i);
            }
            EXPECT_EQ(lost, -1) << "a transparent pixel lost its colour";
        }
        if constexpr (std::is_same_v<Tool, HistoryTool>) {
            EXPECT_EQ(historyReferenceMiss(kind, rig.tool, before, bytesOf(makePicture(kind, place.size, 97), format), after),
                      -1)
                << "the restore differs from the model";
        }
        if constexpr (std::is_same_v<Tool, BlurTool>) {
            if (!kind.alpha || kind.alphaRule == 1 || kind.alphaRule == 2) {
                EXPECT_EQ(blurReferenceMiss(kind, rig.tool, place.size, before, after), -1) << "the blur differs from the model";
            }
        }
        if constexpr (std::is_same_v<Tool, ColorTool>) {
            EXPECT_EQ(colourReferenceMiss(kind, rig.tool, before, after), -1) << "the colour differs from the model";
        }

        Region region;
        if (after == before) {
            // Nothing changed: an undo, if any, gives back the same.
            rig.undo.undo(rig.target, region);
            EXPECT_EQ(bytesOf(rig.target, format), before);
            continue;
        }
        ++strokesThatChanged;
        EXPECT_EQ(rig.undo.size(), 1u);
        rig.undo.undo(rig.target, region);
        EXPECT_EQ(firstChange(bytesOf(rig.target, format), before, pixelSize, 0, pixelSize, nullptr), -1) << "undo";
        rig.undo.redo(rig.target, region);
        EXPECT_EQ(firstChange(bytesOf(rig.target, format), after, pixelSize, 0, pixelSize, nullptr), -1) << "redo";
    }
    EXPECT_GT(strokesThatChanged, 60);
}

TEST(BrushFamilyTable, ColourBrushKeepsWhatItDidNotCoverAndUndoesBitForBit)
{
    runTable<ColorTool>("colour");
}

TEST(BrushFamilyTable, HistoryBrushKeepsWhatItDidNotCoverAndUndoesBitForBit)
{
    runTable<HistoryTool>("history");
}

TEST(BrushFamilyTable, BlurBrushKeepsWhatItDidNotCoverAndUndoesBitForBit)
{
    runTable<BlurTool>("blur");
}

TEST(BrushFamilyTable, SmudgeBrushKeepsWhatItDidNotReachAndUndoesBitForBit)
{
    runTable<SmudgeTool>("smudge");
}

} // namespace
} // namespace BrushFamilyTable

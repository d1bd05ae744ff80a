// Photo filter and colour balance: worked cases as tables on RGB, CMYK and
// Lab planes, the filter colours against Little CMS, the RGB filter against
// a numpy port in single precision, regions reaching outside the planes,
// stored forms with clamps, and cancellation.

#include "document/adjustments/ColorFilters.h"

#include "app/Settings.h"
#include "app/SettingsGroup.h"
#include "datastorage/core/ProgressData.h"
#include "tests/document/adjustments/AdjustmentTestSupport.h"
#include "tests/document/support/PythonOracle.h"

#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <cmath>

namespace ColorFiltersTestDetail {
namespace {

using namespace Pelor;
using namespace Pelor::Document;
using namespace Pelor::Document::Test;
using DataStorage::PixelPlane;
using DataStorage::Region;

// Each value is a bit mask in which bit n stands for channel id n: grey is id 1, RGB ids 2 to 4,
// CMYK ids 5 to 8, Lab ids 9 to 11 and alpha id 13. The bare ids passed to channelValues and
// setChannel further down follow from these masks, so both must change together.
constexpr uint32_t kGray = 0x2, kRgb = 0x1c, kCmyk = 0x1e0, kLab = 0xe00, kAlpha = 1u << 13;

// Builds a plane one row high, as wide as the first list. The lists go to the set bits of ids in
// ascending order, whatever order the masks were combined in: with kRgb | kGray the first list is
// grey, since id 1 comes before 2. At least one list is required, because channels[0] is read
// without a check.
template <class T>
PixelPlane pixels(uint32_t ids, const std::vector<std::vector<T>>& channels)
{
    PixelPlane plane = makePlane<T>(ids, int(channels[0].size()), 1);
    size_t k = 0;
    // Id 0 is not visited, and the loop also stops when the lists run out, so set bits beyond the
    // last list keep what makePlane gave them.
    for (int id = 1; id < 32 && k < channels.size(); ++id)
        if (ids & (1u << id))
            setChannel(plane, id, channels[k++]);
    return plane;
}

// Reads one pixel back in the same ascending id order that pixels() uses, so expected lists line
// up with the input lists. Values are converted to int, which would cut the fraction off a float
// plane.
template <class T>
std::vector<int> pixelOf(const PixelPlane& plane, uint32_t ids, size_t x)
{
    std::vector<int> out;
    for (int id = 1; id < 32; ++id)
        if (ids & (1u << id))
            out.push_back(int(channelValues<T>(plane, id)[x]));
    return out;
}

// ---- Photo filter ----

TEST(PhotoFilter, DensityZeroStillRoundsDown)
{
    // Even with no filter the colour goes through XYZ and back, and the fraction is dropped on
    // storing. With the coefficients of the numpy port below, white returns a linear blue of about
    // 0.99992, which is 254.99 on the 8-bit scale and becomes 254. Red and green come back
    // slightly above 1 and are clipped to 255.
    sPhotoFilterParams p;
    p.coef_lightness = 0;
    PixelPlane plane = pixels<uint8_t>(kRgb, {{255, 0, 128}, {255, 0, 128}, {255, 255, 128}});
    ApplyPhotoFilter(plane, plane, p, Region(plane.rect()), nullptr);
    EXPECT_EQ(pixelOf<uint8_t>(plane, kRgb, 0), (std::vector<int>{255, 255, 254}));
    EXPECT_EQ(pixelOf<uint8_t>(plane, kRgb, 1), (std::vector<int>{0, 0, 254}));
}

// The Lab-defined presets against Little CMS's Lab to XYZ, relative to its
// white; the functions of Lab and XYZ on a grid against the same tool.
TEST(PhotoFilter, FilterColoursMatchLittleCms)
{
    if (!QFileInfo::exists("/usr/bin/transicc"))
        GTEST_SKIP() << "transicc is not installed";
    // Feeds colours through standard input, one per line, and returns one trimmed line for each
    // result. Banner and blank lines are dropped so that result k belongs to input k. A tool that
    // fails or times out gives too few lines, which the size check after the call turns into a
    // test failure.
    const auto transicc = [](const QString& in, const QString& out, const QByteArray& values) {
        QProcess p;
        p.start("/usr/bin/transicc", {"-i", in, "-o", out, "-n"});
        p.write(values);
        p.closeWriteChannel();
        p.waitForFinished(30000);
        QList<QByteArray> lines;
        for (const QByteArray& line : p.readAllStandardOutput().split('\n'))
            if (!line.trimmed().isEmpty() && !line.contains("LittleCMS") && !line.contains("Copyright"))
                lines.push_back(line.trimmed());
        return lines;
    };
    // These are the presets given as Lab. Indexes 6 to 14 are left out, and their rows in the
    // table below are empty placeholders that keep each row at its preset index.
    const int labPresets[] = {0, 1, 2, 3, 4, 5, 15, 16, 17, 18, 19};
    const float lab[20][3] = {{67, 32, 120}, {71, 32, 120},  {76, 13, 76},     {45, 18, -123}, {48, 48, -122},
                              {61, -59, -119}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {51, 115, 115}, {14, 32, -110},
                              {46, -107, 106}, {87, 3, 120}, {70, -47, -4}};
    QByteArray input;
    for (int i : labPresets)
        input += QByteArray::number(double(lab[i][0])) + ' ' + QByteArray::number(double(lab[i][1])) + ' ' +
                 QByteArray::number(double(lab[i][2])) + '\n';
    const QList<QByteArray> lines = transicc("*Lab", "*XYZ", input);
    ASSERT_EQ(lines.size(), int(std::size(labPresets)));
    // The XYZ of the D50 white on a scale where Y is 100. Dividing by it turns the tool's output
    // into the white-relative 0 to 1 range that PhotoFilterColorToXYZ returns.
    const double white[3] = {96.42, 100.0, 82.49};
    for (size_t k = 0; k < std::size(labPresets); ++k) {
        const QList<QByteArray> v = lines[int(k)].split(' ');
        float xyz[3];
        const float rgb[3] = {0, 0, 0};
        PhotoFilterColorToXYZ(rgb, true, labPresets[k], xyz);
        // Saturated presets leave the 0 to 1 range, so the reference is clamped before comparing.
        // Preset 4 has L 48 and b -122: its Z term is 64/116 + 122/200, about 1.16, whose cube is
        // about 1.57 and is cut to 1.
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(xyz[c], std::clamp(v[c].toDouble() / white[c], 0.0, 1.0), 2e-3)
                << "preset " << labPresets[k] << " component " << c;
    }
    // Preset 0 pins the lower clamp exactly, without the tolerance used above. With L 67 and b 120
    // the Z term is 83/116 - 120/200, about 0.116. That lies on the linear part of the Lab curve
    // below 16/116, so Z would be slightly negative and has to come out as exactly 0.
    float xyz[3];
    const float rgb[3] = {0, 0, 0};
    PhotoFilterColorToXYZ(rgb, true, 0, xyz);
    EXPECT_EQ(xyz[2], 0.0f);
}

// Indexes outside 0..19, or the flag off, take the custom colour.
TEST(PhotoFilter, CustomColourWhenNoPresetIsChosen)
{
    const float rgb[3] = {10, 200, 30};
    float custom[3], a[3], b[3], c[3];
    // With the flag off a valid index such as 3 is ignored, so this result is the reference for
    // the custom colour. The indexes 20 and -1 sit just outside the range on either side and must
    // give the same numbers, while 9 is a real preset and must differ.
    PhotoFilterColorToXYZ(rgb, false, 3, custom);
    PhotoFilterColorToXYZ(rgb, true, 20, a);
    PhotoFilterColorToXYZ(rgb, true, -1, b);
    PhotoFilterColorToXYZ(rgb, true, 9, c);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(custom[k], a[k]);
        EXPECT_EQ(custom[k], b[k]);
    }
    EXPECT_NE(custom[1], c[1]);
}

// The RGB body at 8 and 16 bits and float against a numpy port in single
// precision of the conversions and the luminosity step.
TEST(PhotoFilter, RgbFollowsTheFormulas)
{
    // The port reads density, the three filter factors, the luminosity flag and the scale S, then
    // the pixels. Each of X, Y and Z is multiplied by d * factor + 1 - d, so density 0 gives 1 and
    // density 1 gives the factor itself. With the flag set, chroma comes from the filtered colour
    // and luma from the source. Cb and Cr are then shrunk by one common factor whenever a
    // component would leave 0..S: blue is y0 + 1.772 * Cb, so Cb may not fall below -y0 / 1.772.
    static const char* kScript = R"(
import sys
import numpy as np
f = np.float32
def lin(v):
    return np.where(v > f(0.03928), np.power((v + f(0.055)) / f(1.055), f(2.4)), v / f(12.92)).astype(f)
def comp(v):
    with np.errstate(invalid='ignore'):
        return np.where(v > f(0.00304), f(1.055) * np.power(np.maximum(v, 0), f(0.41666666)) - f(0.055), f(12.92) * v).astype(f)
vals = [f(s) for s in sys.stdin.read().split()]
d, fx, fy, fz, pres, S = vals[:6]
px = np.array(vals[6:], dtype=f).reshape(-1, 3)
R, G, B = px[:, 0], px[:, 1], px[:, 2]
r, g, b = lin(R / S), lin(G / S), lin(B / S)
X = f(41.24) * r + f(35.76) * g + f(18.05) * b
Y = f(21.26) * r + f(71.52) * g + f(7.22) * b
Z = f(1.93) * r + f(11.92) * g + f(95.05) * b
X = X * (d * fx + f(1) - d); Y = Y * (d * fy + f(1) - d); Z = Z * (d * fz + f(1) - d)
x, y, z = X / f(100), Y / f(100), Z / f(100)
R1 = np.clip(comp(f(3.241) * x - f(1.5374) * y - f(0.4986) * z) * S, 0, S)
G1 = np.clip(comp(f(-0.9692) * x + f(1.876) * y + f(0.0416) * z) * S, 0, S)
B1 = np.clip(comp(f(0.0556) * x - f(0.204) * y + f(1.057) * z) * S, 0, S)
if pres > 0:
    Cb = f(-0.16874) * R1 - f(0.33126) * G1 + f(0.5) * B1
    Cr = f(0.5) * R1 - f(0.41869) * G1 - f(0.08131) * B1
    Y0 = f(0.299) * R + f(0.587) * G + f(0.114) * B
    out = []
    for cb, cr, y0 in zip(Cb, Cr, Y0):
        g_ = y0 - f(0.34414) * cb - f(0.71414) * cr
        if g_ < 0:
            s = y0 / (f(0.34414) * cb + f(0.71414) * cr); cb *= s; cr *= s
            g_ = y0 - f(0.34414) * cb - f(0.71414) * cr
        if g_ > S:
            s = (y0 - S) / (f(0.34414) * cb + f(0.71414) * cr); cb *= s; cr *= s
        if cb < -y0 / f(1.772):
            s = -y0 / (f(1.772) * cb); cb *= s; cr *= s
        if cb > (S - y0) / f(1.772):
            s = (S - y0) / (f(1.772) * cb); cb *= s; cr *= s
        if cr < -y0 / f(1.402):
            s = -y0 / (f(1.402) * cr); cb *= s; cr *= s
        if cr > (S - y0) / f(1.402):
            s = (S - y0) / (f(1.402) * cr); cb *= s; cr *= s
        out.append((y0 + f(1.402) * cr, y0 - f(0.34414) * cb - f(0.71414) * cr, y0 + f(1.772) * cb))
    o = np.array(out, dtype=f)
    R1, G1, B1 = o[:, 0], o[:, 1], o[:, 2]
for a, b_, c in zip(np.clip(R1, 0, S), np.clip(G1, 0, S), np.clip(B1, 0, S)):
    print('%.6f %.6f %.6f' % (a, b_, c))
)";
    // Six levels per component, 0 to 255 in steps of 51, give 216 colours including black, white,
    // the greys between them and the saturated corners, where clipping and the chroma limits come
    // into play.
    std::vector<std::array<float, 3>> colours;
    for (int r = 0; r < 256; r += 51)
        for (int g = 0; g < 256; g += 51)
            for (int b = 0; b < 256; b += 51)
                colours.push_back({float(r), float(g), float(b)});
    struct Case {
        int density;
        int preset;
        bool preserve;
    };
    // The cases vary density, preset and luminosity, and each runs at all three scales. The scale
    // also selects the sample type: 255 for 8 bits, 65535 for 16 bits and 1 for float.
    for (const Case& c : {Case{25, 0, false}, Case{100, 11, false}, Case{60, 14, true}, Case{100, 3, true}}) {
        float xyz[3];
        const float none[3] = {0, 0, 0};
        PhotoFilterColorToXYZ(none, true, c.preset, xyz);
        for (const float scale : {255.0f, 65535.0f, 1.0f}) {
            // Nine significant digits are enough to carry a single precision value through text
            // unchanged, so the port starts from the same floats as the code under test.
            QByteArray input = QByteArray::number(c.density / 100.0, 'g', 9) + ' ' +
                               QByteArray::number(double(xyz[0]), 'g', 9) + ' ' +
                               QByteArray::number(double(xyz[1]), 'g', 9) + ' ' +
                               QByteArray::number(double(xyz[2]), 'g', 9) + ' ' + (c.preserve ? "1 " : "0 ") +
                               QByteArray::number(double(scale)) + '\n';
            std::vector<std::vector<float>> planes(3);
            for (const auto& col : colours)
                for (int k = 0; k < 3; ++k) {
                    const float v = col[size_t(k)] / 255.0f * scale;
                    // Integer planes can hold whole numbers alone, so the 16-bit value is rounded
                    // here and the later cast to uint16_t cannot drop a unit through float error:
                    // 51 should become 13107, not 13106. The port is given this stored value, so
                    // both sides see the same input.
                    const float stored = scale == 65535.0f ? std::round(v) : scale == 255.0f ? col[size_t(k)] : v;
                    planes[size_t(k)].push_back(stored);
                    input += QByteArray::number(double(stored), 'g', 9) + ' ';
                }
            const Pelor::Test::PythonRun run = Pelor::Test::runPython(kScript, input, {"numpy"});
            // An unavailable oracle skips the test, while a script that starts and then fails is
            // caught by the exit code check and counts as a failure.
            if (!run.skipReason.isEmpty())
                GTEST_SKIP() << run.skipReason.toStdString();
            ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
            const QList<QByteArray> lines = run.output.trimmed().split('\n');
            ASSERT_EQ(lines.size(), int(colours.size()));
            sPhotoFilterParams p;
            p.coef_lightness = c.density;
            p.filterColor = c.preset;
            p.preserve_luminosity = c.preserve;
            std::vector<std::vector<double>> got(3);
            if (scale == 255.0f) {
                std::vector<std::vector<uint8_t>> in(3);
                for (int k = 0; k < 3; ++k)
                    for (float v : planes[size_t(k)])
                        in[size_t(k)].push_back(uint8_t(v));
                PixelPlane plane = pixels<uint8_t>(kRgb, in);
                ApplyPhotoFilter(plane, plane, p, Region(plane.rect()), nullptr);
                for (int k = 0; k < 3; ++k)
                    for (uint8_t v : channelValues<uint8_t>(plane, 2 + k))
                        got[size_t(k)].push_back(v);
            } else if (scale == 65535.0f) {
                std::vector<std::vector<uint16_t>> in(3);
                for (int k = 0; k < 3; ++k)
                    for (float v : planes[size_t(k)])
                        in[size_t(k)].push_back(uint16_t(v));
                PixelPlane plane = pixels<uint16_t>(kRgb, in);
                ApplyPhotoFilter(plane, plane, p, Region(plane.rect()), nullptr);
                for (int k = 0; k < 3; ++k)
                    for (uint16_t v : channelValues<uint16_t>(plane, 2 + k))
                        got[size_t(k)].push_back(v);
            } else {
                PixelPlane plane = pixels<float>(kRgb, planes);
                ApplyPhotoFilter(plane, plane, p, Region(plane.rect()), nullptr);
                for (int k = 0; k < 3; ++k)
                    for (float v : channelValues<float>(plane, 2 + k))
                        got[size_t(k)].push_back(v);
            }
            for (size_t i = 0; i < colours.size(); ++i) {
                const QList<QByteArray> ref = lines[int(i)].split(' ');
                for (int k = 0; k < 3; ++k) {
                    const double r = ref[k].toDouble();
                    // Integer planes drop the fraction, so the reference is truncated before
                    // comparing. Single precision noise can push a value across a whole number,
                    // hence the tolerance of one step at 8 bits and eight steps at 16 bits. Float
                    // results are compared without truncation.
                    if (scale == 1.0f)
                        EXPECT_NEAR(got[size_t(k)][i], r, 1e-4) << "density " << c.density << " pixel " << i;
                    else
                        EXPECT_NEAR(got[size_t(k)][i], std::trunc(r), scale == 255.0f ? 1.0 : 8.0)
                            << "density " << c.density << " scale " << scale << " pixel " << i;
                }
            }
        }
    }
}

TEST(PhotoFilter, ModelsAndTheirChannels)
{
    sPhotoFilterParams p;
    p.coef_lightness = 80;
    p.filterColor = 8;
    // Grey planes stay.
    PixelPlane grey = pixels<uint8_t>(kGray, {{10, 200}});
    ApplyPhotoFilter(grey, grey, p, Region(grey.rect()), nullptr);
    EXPECT_EQ(channelValues<uint8_t>(grey, 1), (std::vector<uint8_t>{10, 200}));
    // Lab with luminosity keeps L, changes a and b.
    p.preserve_luminosity = true;
    // In 16-bit Lab 32768 is the neutral value of a and b, so the first pixel is a grey and any
    // colour cast moves its b channel (id 11) away from it. L may differ by one unit.
    PixelPlane lab = pixels<uint16_t>(kLab, {{30000, 50000}, {32768, 20000}, {32768, 40000}});
    ApplyPhotoFilter(lab, lab, p, Region(lab.rect()), nullptr);
    const std::vector<uint16_t> l = channelValues<uint16_t>(lab, 9);
    EXPECT_NEAR(l[0], 30000, 1);
    EXPECT_NEAR(l[1], 50000, 1);
    EXPECT_NE(channelValues<uint16_t>(lab, 11)[0], 32768);
    // CMYK with luminosity keeps black exactly.
    PixelPlane cmyk = pixels<uint8_t>(kCmyk, {{10, 200}, {50, 0}, {100, 30}, {77, 250}});
    ApplyPhotoFilter(cmyk, cmyk, p, Region(cmyk.rect()), nullptr);
    EXPECT_EQ(channelValues<uint8_t>(cmyk, 8), (std::vector<uint8_t>{77, 250}));
    EXPECT_NE(channelValues<uint8_t>(cmyk, 7), (std::vector<uint8_t>{100, 30}));
}

TEST(PhotoFilter, RegionsOutsideThePlaneAreClipped)
{
    sPhotoFilterParams p;
    p.coef_lightness = 100;
    p.filterColor = 6;
    // The source has an alpha channel that the destination lacks. The filter must write the RGB
    // result without adding that channel to the destination. The input is grey, so red ending
    // above green comes from the filter alone.
    const PixelPlane src = pixels<uint8_t>(kRgb | kAlpha, {{200, 200}, {200, 200}, {200, 200}, {9, 8}});
    PixelPlane dst = makePlane<uint8_t>(kRgb, 2, 1);
    Region far(IRect(-500, -500, 900, 700));
    ApplyPhotoFilter(src, dst, p, far, nullptr);
    EXPECT_GT(channelValues<uint8_t>(dst, 2)[0], channelValues<uint8_t>(dst, 3)[0]);
    EXPECT_FALSE(dst.hasChannel(13));
}

TEST(PhotoFilter, StoredForm)
{
    Adjustment_PhotoFilter adj;
    SettingsMap empty;
    // A value other than the default is set first, so that reading an empty map has to restore the
    // defaults and not merely leave the members as they were.
    adj.params.coef_lightness = 3;
    adj.ReadParams(SettingsGroupRO(&empty, ""));
    EXPECT_TRUE(adj.params == sPhotoFilterParams());
    // The fields are filled by position, so a member added or moved in sPhotoFilterParams changes
    // what these values mean.
    adj.params = {70, QColor(12, 34, 56), false, 7, true};
    SettingsMap out;
    {
        // The inner scope ends the group's life before the map is read.
        SettingsGroupRW group(&out, "");
        adj.WriteParams(group);
    }
    EXPECT_TRUE(out.value("PhotoFilter/color1").toString().startsWith("RGB("));
    Adjustment_PhotoFilter back;
    back.ReadParams(SettingsGroupRO(&out, ""));
    EXPECT_TRUE(back.IsEqual(&adj));
    // One step in blue is enough to make two adjustments unequal, so the comparison must not be
    // loosened to nearly equal colours.
    back.params.color1 = QColor(12, 34, 57);
    EXPECT_FALSE(back.IsEqual(&adj));
    // The object still holds the values read before, so each field also shows that bad input
    // replaces the old value. 1e12 does not fit a 32-bit int and must be limited before it is
    // narrowed. A far negative preset becomes -1, which selects the custom colour, and text that
    // is no colour gives white.
    SettingsMap hostile;
    hostile.setValue("PhotoFilter/coef_lightness", 1e12);
    hostile.setValue("PhotoFilter/filterColor", -99999999);
    hostile.setValue("PhotoFilter/color1", "nonsense");
    back.ReadParams(SettingsGroupRO(&hostile, ""));
    EXPECT_EQ(back.params.coef_lightness, 100);
    EXPECT_EQ(back.params.filterColor, -1);
    EXPECT_EQ(back.params.color1, QColor(Qt::white));
}

// ---- Colour balance ----

struct BalanceCase {
    // A set of parameters with pairs of an 8-bit RGB input and its exact expected output. The name
    // appears in the failure message, since several cases share the same input.
    const char* name;
    sColorBalanceParams p;
    std::vector<std::pair<std::vector<int>, std::vector<int>>> rgb;
};

TEST(ColorBalance, WorkedCasesOnRgb)
{
    sColorBalanceParams shadows;
    shadows.Shadows_Cyan_Red = -100;
    sColorBalanceParams midUp;
    midUp.Midtones_Cyan_Red = 100;
    sColorBalanceParams midDown;
    midDown.Midtones_Cyan_Red = -100;
    sColorBalanceParams highlights;
    highlights.Highlights_Cyan_Red = 100;
    // The flagged variants are copies, so they have to be taken after the slider has been set on
    // the original.
    sColorBalanceParams midUpFlag = midUp;
    midUpFlag.Preserve_Luminocity = true;
    sColorBalanceParams shadowsFlag = shadows;
    shadowsFlag.Preserve_Luminocity = true;
    sColorBalanceParams common;
    common.Shadows_Cyan_Red = common.Shadows_Magenta_Green = common.Shadows_Yellow_Blue = 60;
    common.Preserve_Luminocity = true;
    // The flag changes the result of the same slider. Midtones at 100 move grey 128 to (177, 128,
    // 128) without it, but to (156, 96, 96) with it, where red rises less and the other two fall.
    // Shadows at -100 take red 179 to 97 without it and to 128 with it. Setting 60 on all three
    // shadow axes with the flag leaves the pixel as it was.
    const BalanceCase cases[] = {
        {"neutral", {}, {{{0, 77, 255}, {0, 77, 255}}}},
        {"shadows", shadows, {{{102, 5, 5}, {0, 5, 5}}, {{179, 40, 40}, {97, 40, 40}}}},
        {"midtones up", midUp, {{{128, 128, 128}, {177, 128, 128}}}},
        {"midtones down", midDown, {{{128, 128, 128}, {66, 128, 128}}}},
        {"highlights", highlights, {{{153, 1, 1}, {255, 1, 1}}, {{152, 1, 1}, {254, 1, 1}}}},
        {"midtones up with the flag", midUpFlag, {{{128, 128, 128}, {156, 96, 96}}}},
        {"shadows with the flag", shadowsFlag, {{{102, 9, 9}, {0, 9, 9}}, {{179, 9, 9}, {128, 9, 9}}}},
        {"one common value with the flag", common, {{{10, 128, 250}, {10, 128, 250}}}},
    };
    for (const BalanceCase& c : cases) {
        for (const auto& [in, out] : c.rgb) {
            PixelPlane plane = pixels<uint8_t>(kRgb, {{uint8_t(in[0])}, {uint8_t(in[1])}, {uint8_t(in[2])}});
            // Source and destination are the same plane, so the code must work in place. The
            // parameters come last here, unlike in ApplyPhotoFilter.
            ApplyColorBalance(plane, plane, Region(plane.rect()), nullptr, c.p);
            EXPECT_EQ(pixelOf<uint8_t>(plane, kRgb, 0), out) << c.name << " in " << in[0];
        }
    }
}

TEST(ColorBalance, NeutralLeavesEveryModelAndTypeUnchanged)
{
    for (bool flag : {false, true}) {
        sColorBalanceParams p;
        p.Preserve_Luminocity = flag;
        // The ramp covers nearly the whole 16-bit range, ending at 299 * 219 = 65481, so nothing
        // wraps. The match must be exact: neutral settings may not lose a unit, unlike the photo
        // filter at density 0.
        std::vector<uint16_t> ramp(300);
        for (size_t i = 0; i < ramp.size(); ++i)
            ramp[i] = uint16_t(i * 219);
        for (uint32_t model : {kRgb, kCmyk, kLab}) {
            PixelPlane plane = makePlane<uint16_t>(model, 300, 1);
            for (int id = 1; id <= 12; ++id)
                if (model & (1u << id))
                    setChannel(plane, id, ramp);
            ApplyColorBalance(plane, plane, Region(plane.rect()), nullptr, p);
            for (int id = 1; id <= 12; ++id) {
                if (model & (1u << id)) {
                    EXPECT_EQ(channelValues<uint16_t>(plane, id), ramp) << std::hex << model << " " << id;
                }
            }
        }
    }
    // Floats outside 0..1 come out clamped.
    PixelPlane f = pixels<float>(kRgb, {{-0.5f, 1.5f}, {0.25f, 0.25f}, {0.5f, 0.5f}});
    ApplyColorBalance(f, f, Region(f.rect()), nullptr, sColorBalanceParams());
    EXPECT_EQ(channelValues<float>(f, 2), (std::vector<float>{0.0f, 1.0f}));
}

TEST(ColorBalance, LabAndCmyk)
{
    sColorBalanceParams shadowsMG;
    shadowsMG.Shadows_Magenta_Green = 100;
    shadowsMG.Shadows_Cyan_Red = -100;
    // L decides which tones a pixel belongs to. The dark pixel with L 51 has its a channel moved
    // from 128 to 185 by the shadow setting, while the one with L 128 stays. The cyan to red
    // setting of -100 moves neither L nor b here.
    PixelPlane lab = pixels<uint8_t>(kLab, {{51, 128}, {128, 128}, {128, 128}});
    ApplyColorBalance(lab, lab, Region(lab.rect()), nullptr, shadowsMG);
    EXPECT_EQ(channelValues<uint8_t>(lab, 10), (std::vector<uint8_t>{185, 128}));
    EXPECT_EQ(channelValues<uint8_t>(lab, 9), (std::vector<uint8_t>{51, 128}));
    EXPECT_EQ(channelValues<uint8_t>(lab, 11), (std::vector<uint8_t>{128, 128}));
    sColorBalanceParams midMG;
    midMG.Midtones_Magenta_Green = -100;
    // The midtone slider does reach L 128, and a negative setting lowers a from 128 to 64, the
    // opposite direction to the positive shadow setting above.
    PixelPlane lab2 = pixels<uint8_t>(kLab, {{128}, {128}, {128}});
    ApplyColorBalance(lab2, lab2, Region(lab2.rect()), nullptr, midMG);
    EXPECT_EQ(channelValues<uint8_t>(lab2, 10)[0], 64);

    // CMYK is inverted RGB: cyan ink of 255 - 179 with shadows towards cyan.
    sColorBalanceParams shadows;
    shadows.Shadows_Cyan_Red = -100;
    // The expected ink follows from the RGB table: red 179 goes to 97 there, so cyan 76 goes to
    // 158 here. The other two inks match axes left at zero, and black is not touched.
    PixelPlane cmyk = pixels<uint8_t>(kCmyk, {{255 - 179}, {3}, {4}, {99}});
    ApplyColorBalance(cmyk, cmyk, Region(cmyk.rect()), nullptr, shadows);
    EXPECT_EQ(pixelOf<uint8_t>(cmyk, kCmyk, 0), (std::vector<int>{255 - 97, 3, 4, 99}));
}

TEST(ColorBalance, OtherPlanesRegionsAndCancel)
{
    sColorBalanceParams p;
    p.Midtones_Cyan_Red = 100;
    // Grey with RGB, and grey alone, are left alone.
    PixelPlane mixed = pixels<uint8_t>(kRgb | kGray, {{128}, {128}, {128}, {128}});
    ApplyColorBalance(mixed, mixed, Region(mixed.rect()), nullptr, p);
    EXPECT_EQ(channelValues<uint8_t>(mixed, 2)[0], 128);
    // Alpha reaches another plane inside the region; the region is clipped.
    const PixelPlane src = pixels<uint8_t>(kRgb | kAlpha, {{128, 128}, {128, 128}, {128, 128}, {7, 8}});
    PixelPlane dst = makePlane<uint8_t>(kRgb | kAlpha, 2, 1);
    // The region starts at x = 1 and reaches far past the plane on the other sides. Pixel 0 of the
    // destination must keep its zeros, alpha included, while pixel 1 gets the adjusted colour and
    // the source alpha 8.
    ApplyColorBalance(src, dst, Region(IRect(1, -100, 5000, 100)), nullptr, p);
    EXPECT_EQ(pixelOf<uint8_t>(dst, kRgb | kAlpha, 0), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(pixelOf<uint8_t>(dst, kRgb | kAlpha, 1), (std::vector<int>{177, 128, 128, 8}));
    // A cancel after the first tile leaves the rest as the source.
    class CancelAfterFirstTile : public DataStorage::ProgressData {
    public:
        void step() override
        {
            ProgressData::step();
            setCanceled(true);
        }
    } progress;
    // At 200 pixels the plane is wider than one tile, which ends after x = 63. Red is 177 up to
    // there and still 128 from x = 64 on, so a tile is either finished or left untouched. A
    // different tile width would move this boundary.
    PixelPlane wide = makePlane<uint8_t>(kRgb, 200, 1);
    for (int id = 2; id <= 4; ++id)
        setChannel(wide, id, std::vector<uint8_t>(200, 128));
    ApplyColorBalance(wide, wide, Region(wide.rect()), &progress, p);
    const std::vector<uint8_t> red = channelValues<uint8_t>(wide, 2);
    EXPECT_EQ(red[0], 177);
    EXPECT_EQ(red[63], 177);
    EXPECT_EQ(red[64], 128);
    EXPECT_EQ(red[199], 128);
}

TEST(ColorBalance, StoredFormClampsToThePanelRange)
{
    Adjustment_ColorBalance adj;
    adj.params.Shadows_Cyan_Red = -40;
    adj.params.Highlights_Yellow_Blue = 100;
    adj.params.Preserve_Luminocity = true;
    SettingsMap out;
    {
        SettingsGroupRW group(&out, "");
        adj.WriteParams(group);
    }
    // Nine sliders, three axes for each of three tonal ranges, plus the flag make ten keys.
    // Sliders left at their default are written too.
    EXPECT_EQ(out.allKeys().size(), 10);
    Adjustment_ColorBalance back;
    back.ReadParams(SettingsGroupRO(&out, ""));
    EXPECT_TRUE(back.IsEqual(&adj));
    back.params.Preserve_Luminocity = false;
    EXPECT_FALSE(back.IsEqual(&adj));
    SettingsMap hostile;
    hostile.setValue("ColorBalance/Midtones_Cyan_Red", 150);
    hostile.setValue("ColorBalance/Midtones_Yellow_Blue", -1e20);
    // Text that is no number gives 0. The object held -40 from the earlier read, so the old value
    // must not survive. Numbers out of range stop at the nearer end: 150 gives 100 and -1e20 gives
    // -100.
    hostile.setValue("ColorBalance/Shadows_Cyan_Red", "x");
    back.ReadParams(SettingsGroupRO(&hostile, ""));
    EXPECT_EQ(back.params.Midtones_Cyan_Red, 100);
    EXPECT_EQ(back.params.Midtones_Yellow_Blue, -100);
    EXPECT_EQ(back.params.Shadows_Cyan_Red, 0);
}

} // namespace
} // namespace ColorFiltersTestDetail

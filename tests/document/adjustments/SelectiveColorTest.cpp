// Selective colour: the worked cases of both methods on 8 and 16-bit and
// float RGB and on CMYK as one table, ranges adding up on RGB and chaining on
// CMYK, the working format and the stored form.

#include "document/adjustments/SelectiveColor.h"

#include "app/Settings.h"
#include "app/SettingsGroup.h"
#include "tests/document/adjustments/AdjustmentTestSupport.h"
#include "tests/document/support/PythonOracle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>
#include <limits>

namespace SelectiveColorTestDetail {
namespace {

using namespace Pelor;
using namespace Pelor::Document;
using namespace Pelor::Document::Test;
using DataStorage::ChannelSet;
using DataStorage::PixelPlane;
using Params = Adjustment_SelectiveColor::sParams;

// Channel masks: bit n stands for channel id n, so 0x1c covers ids 2 to 4, 0x1e0 ids 5 to 8, 0xe00
// ids 9 to 11, and alpha is id 13.
constexpr uint32_t kRgb = 0x1c, kCmyk = 0x1e0, kLab = 0xe00, kAlpha = 1u << 13;
// The order doubles as the index into params.ranges and the argument of RangeName, so Neutrals
// must stay at 7; moving an entry would send the amounts below to another range.
enum Range { Reds, Yellows, Greens, Cyans, Blues, Magentas, Whites, Neutrals, Blacks };
enum Ink { C, M, Y, K };

struct Setting {
    Range range;
    Ink ink;
    float amount;
};

// Builds parameters from a sparse list. Amounts are fractions, with 1 for 100 percent; ranges and
// inks that are not named keep what sParams starts with, and a pair named twice takes the later
// amount.
Params paramsOf(std::initializer_list<Setting> settings, bool relative)
{
    Params p;
    p.relative = relative;
    for (const Setting& s : settings) {
        auto& a = p.Range(s.range);
        (s.ink == C ? a.cyan : s.ink == M ? a.magenta : s.ink == Y ? a.yellow : a.black) = s.amount;
    }
    return p;
}

// Sends one pixel through Apply in place. Input and output follow ascending channel ids, so a CMYK
// case {0, 55, 255, 0} fills ids 5, 6, 7 and 8 in that order. The input needs a value for each
// channel of the model, as k is not checked against its size.
template <class T>
std::vector<double> run(const Params& p, uint32_t model, const std::vector<double>& in)
{
    PixelPlane plane = makePlane<T>(model, 1, 1);
    size_t k = 0;
    for (int id = 1; id <= 12; ++id)
        if (model & (1u << id))
            setChannel<T>(plane, id, {T(in[k++])});
    Adjustment_SelectiveColor adj;
    adj.params = p;
    adj.Apply(plane, plane, requestOver(model, plane.rect()), 0, nullptr, nullptr);
    // Double holds 8-bit, 16-bit and single-precision samples exactly, so the caller may compare
    // with equality.
    std::vector<double> out;
    for (int id = 1; id <= 12; ++id)
        if (model & (1u << id))
            out.push_back(double(channelValues<T>(plane, id)[0]));
    return out;
}

TEST(SelectiveColor, WorkedCases)
{
    // type picks the sample type: -1 is uint8_t, -2 uint16_t, anything else float. settings does
    // not own its elements; they last as long as the table because the rows are initialised in
    // place. Building the rows in a std::vector would leave the lists dangling.
    struct Case {
        const char* name;
        std::initializer_list<Setting> settings;
        bool relative;
        int type;
        uint32_t model;
        std::vector<double> in, out;
    };
    // For {200, 50, 50} with full cyan the reds weigh (200 - 50) / 255 = 0.588. Relative takes
    // that share of the cyan present, 55, which gives 200 - 32 = 168; absolute takes it of the 200
    // that is left, which gives 200 - 118 = 82. Pure red has no cyan to scale, so relative leaves
    // it alone while absolute goes to 0. Grey 200 weighs 145 / 255 as a neutral, twice its
    // distance from 127.5, which is why mid grey hardly counts.
    const Case cases[] = {
        {"zero", {}, true, -1, kRgb, {12, 200, 77}, {12, 200, 77}},
        {"zero float clamps", {}, true, -3, kRgb, {1.5, -0.2, 0.5}, {1, 0, 0.5}},
        {"mid grey is no neutral", {{Neutrals, K, 1}}, true, -1, kRgb, {128, 128, 128}, {128, 128, 128}},
        {"light grey relative", {{Neutrals, K, 1}}, true, -1, kRgb, {200, 200, 200}, {169, 169, 169}},
        {"light grey absolute", {{Neutrals, K, 1}}, false, -1, kRgb, {200, 200, 200}, {86, 86, 86}},
        {"red without cyan room", {{Reds, C, 1}}, true, -1, kRgb, {255, 0, 0}, {255, 0, 0}},
        {"red absolute cyan", {{Reds, C, 1}}, false, -1, kRgb, {255, 0, 0}, {0, 0, 0}},
        {"red absolute less cyan", {{Reds, C, -1}}, false, -1, kRgb, {255, 0, 0}, {255, 0, 0}},
        {"red less magenta", {{Reds, M, -1}}, true, -1, kRgb, {255, 0, 0}, {255, 255, 0}},
        {"red less magenta absolute", {{Reds, M, -1}}, false, -1, kRgb, {255, 0, 0}, {255, 255, 0}},
        {"reds cyan relative", {{Reds, C, 1}}, true, -1, kRgb, {200, 50, 50}, {168, 50, 50}},
        {"reds cyan absolute", {{Reds, C, 1}}, false, -1, kRgb, {200, 50, 50}, {82, 50, 50}},
        {"reds black relative", {{Reds, K, 1}}, true, -1, kRgb, {200, 50, 50}, {168, 20, 20}},
        {"reds black absolute", {{Reds, K, 1}}, false, -1, kRgb, {200, 50, 50}, {82, 20, 20}},
        {"reds less black absolute", {{Reds, K, -1}}, false, -1, kRgb, {200, 50, 50}, {232, 173, 173}},
        {"white relative", {{Whites, K, 1}}, true, -1, kRgb, {255, 255, 255}, {255, 255, 255}},
        {"white absolute", {{Whites, K, 1}}, false, -1, kRgb, {255, 255, 255}, {0, 0, 0}},
        {"paper relative", {{Whites, K, 1}}, true, -1, kCmyk, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {"paper absolute", {{Whites, K, 1}}, false, -1, kCmyk, {0, 0, 0, 0}, {255, 255, 255, 255}},
        {"black less black", {{Blacks, K, -1}}, true, -1, kRgb, {0, 0, 0}, {255, 255, 255}},
        {"black less black absolute", {{Blacks, K, -1}}, false, -1, kRgb, {0, 0, 0}, {255, 255, 255}},
        {"black less cyan", {{Blacks, C, -1}}, true, -1, kRgb, {0, 0, 0}, {255, 0, 0}},
        {"16-bit reds cyan", {{Reds, C, 1}}, true, -2, kRgb, {51400, 12850, 12850}, {43086, 12850, 12850}},
        {"cmyk red absolute", {{Reds, C, 1}}, false, -1, kCmyk, {0, 255, 255, 0}, {255, 255, 255, 0}},
        {"cmyk red relative", {{Reds, C, 1}}, true, -1, kCmyk, {0, 255, 255, 0}, {0, 255, 255, 0}},
        {"two ranges add on RGB", {{Reds, C, 1}, {Yellows, C, 1}}, false, -1, kRgb, {255, 200, 0}, {1, 200, 0}},
        {"two ranges chain on CMYK", {{Reds, C, 1}, {Yellows, C, 1}}, false, -1, kCmyk, {0, 55, 255, 0},
         {212, 55, 255, 0}},
        {"reds alone on CMYK", {{Reds, C, 1}}, false, -1, kCmyk, {0, 55, 255, 0}, {54, 55, 255, 0}},
        {"yellows alone on CMYK", {{Yellows, C, 1}}, false, -1, kCmyk, {0, 55, 255, 0}, {200, 55, 255, 0}},
    };
    // In the CMYK rows with {0, 55, 255, 0}, reds alone give cyan 54 and yellows alone 200.
    // Together the yellows start from the reds' result: 54 plus 200 / 255 of the remaining 201 is
    // 212. On RGB both changes are measured on the source and summed, so red 255 loses 54 + 200
    // and ends at 1.
    for (const Case& c : cases) {
        const Params p = paramsOf(c.settings, c.relative);
        const std::vector<double> got = c.type == -1   ? run<uint8_t>(p, c.model, c.in)
                                        : c.type == -2 ? run<uint16_t>(p, c.model, c.in)
                                                       : run<float>(p, c.model, c.in);
        EXPECT_EQ(got, c.out) << c.name;
    }
    // Float reds cyan: 0.68 relative, 0.32 absolute.
    EXPECT_NEAR(run<float>(paramsOf({{Reds, C, 1}}, true), kRgb, {0.8, 0.2, 0.2})[0], 0.68, 1e-5);
    // The reds weigh 0.8 - 0.2 = 0.6 in both modes: relative takes 0.6 x 0.2 = 0.12 from red,
    // absolute 0.6 x 0.8 = 0.48. A tolerance is needed because 0.8 and 0.2 have no exact binary
    // form.
    EXPECT_NEAR(run<float>(paramsOf({{Reds, C, 1}}, false), kRgb, {0.8, 0.2, 0.2})[0], 0.32, 1e-5);
}

TEST(SelectiveColor, PlanesRegionsAndFormat)
{
    Adjustment_SelectiveColor adj;
    adj.params = paramsOf({{Reds, C, 1}}, false);
    // Outside the region and alpha equal the source; the destination takes
    // the source's channels.
    PixelPlane src = makePlane<uint8_t>(kRgb | kAlpha, 3, 1);
    setChannel<uint8_t>(src, 2, {255, 255, 255});
    setChannel<uint8_t>(src, 3, {0, 0, 0});
    setChannel<uint8_t>(src, 4, {0, 0, 0});
    setChannel<uint8_t>(src, 13, {9, 9, 9});
    // dst is made without alpha and the request names RGB alone, yet channel 13 must arrive with
    // its nines. The rectangle runs from x = 1 up to but not including 2, so just the middle one
    // of the three red pixels loses its red.
    PixelPlane dst = makePlane<uint8_t>(kRgb, 3, 1);
    adj.Apply(src, dst, requestOver(kRgb, IRect(1, 0, 2, 1)), 0, nullptr, nullptr);
    EXPECT_EQ(channelValues<uint8_t>(dst, 2), (std::vector<uint8_t>{255, 0, 255}));
    EXPECT_EQ(channelValues<uint8_t>(dst, 13), (std::vector<uint8_t>{9, 9, 9}));
    EXPECT_EQ(channelValues<uint8_t>(src, 2), (std::vector<uint8_t>{255, 255, 255}));
    // Grey planes come back unchanged.
    PixelPlane grey = makePlane<uint8_t>(0x2, 1, 1);
    setChannel<uint8_t>(grey, 1, {200});
    adj.Apply(grey, grey, requestOver(0x2, grey.rect()), 0, nullptr, nullptr);
    EXPECT_EQ(channelValues<uint8_t>(grey, 1)[0], 200);
    for (const auto& [in, out] : std::vector<std::pair<uint32_t, uint32_t>>{
             {kLab | kAlpha, kRgb}, {kRgb | kAlpha, kRgb}, {kCmyk | kAlpha, kCmyk}}) {
        ChannelSet set(in);
        CMM::cProfile::ptr_t profile;
        adj.AdjustWorkingFormat(&set, nullptr, &profile);
        EXPECT_EQ(set.bits(), out) << std::hex << in;
    }
}

TEST(SelectiveColor, StoredForm)
{
    Adjustment_SelectiveColor adj;
    adj.params = paramsOf({{Reds, C, 0.25f}, {Blacks, K, -1}, {Neutrals, Y, 0.37f}}, false);
    SettingsMap out;
    {
        SettingsGroupRW group(&out, "");
        adj.WriteParams(group);
    }
    EXPECT_EQ(out.value("SelectiveColor/Realtive").toBool(), false);
    EXPECT_EQ(out.value("SelectiveColor/Reds/Cyan").toString(), "0.25");
    EXPECT_EQ(out.value("SelectiveColor/Blacks/Black").toString(), "-1");
    EXPECT_EQ(out.value("SelectiveColor/Whites/Magenta").toString(), "0");
    Adjustment_SelectiveColor back;
    back.ReadParams(SettingsGroupRO(&out, ""));
    EXPECT_TRUE(back.IsEqual(&adj));
    back.params.relative = true;
    EXPECT_FALSE(back.IsEqual(&adj));
    // back still holds cyan 0.25 for the reds from the first read, so the 0 expected below shows
    // that a text that is not a number replaces the old amount and does not leave it standing.
    // 1e30 is a number and comes back as the upper limit 1.
    SettingsMap hostile;
    hostile.setValue("SelectiveColor/Reds/Cyan", "nan");
    hostile.setValue("SelectiveColor/Greens/Black", "1e30");
    hostile.setValue("SelectiveColor/Blues/Yellow", "text");
    back.ReadParams(SettingsGroupRO(&hostile, ""));
    EXPECT_EQ(back.params.ranges[Reds].cyan, 0.0f);
    EXPECT_EQ(back.params.ranges[Greens].black, 1.0f);
    EXPECT_EQ(back.params.ranges[Blues].yellow, 0.0f);
    EXPECT_TRUE(back.params.relative);
    EXPECT_STREQ(Adjustment_SelectiveColor::RangeName(7), "Neutrals");
    EXPECT_STREQ(Adjustment_SelectiveColor::RangeName(9), "Undefined");
}

// The stored amounts are texts of six significant digits: every value the
// sliders can give (steps of 1/100) and awkward single-precision values
// (tiny, negative, near the ends) read exactly as Python's format(v, '.6g')
// of the same float writes them, and read back to the same float.
TEST(SelectiveColor, StoredTextsMatchSixSignificantDigits)
{
    std::vector<float> values;
    for (int step = -100; step <= 100; ++step)
        values.push_back(float(step) / 100.0f);
    for (float v : {1e-5f, -1e-5f, 1.234567e-4f, -0.000987654f, 0.99999994f, -0.99999994f, 0.333333343f,
                    std::nextafter(0.5f, 1.0f), 1e-38f, 0.0625f, -0.1f, 0.7f})
        values.push_back(v);
    std::vector<QString> written;
    QByteArray input;
    // One adjustment holds 9 ranges x 4 inks = 36 amounts, so the 213 values go through six
    // adjustments; the second condition of the inner loops ends the last one after 33.
    for (size_t i = 0; i < values.size(); i += 36) {
        Adjustment_SelectiveColor adj;
        for (size_t k = 0; k < 36 && i + k < values.size(); ++k) {
            // k / 4 is the range and k % 4 the ink: k = 30 lands in the yellow of Neutrals. kInks
            // must list the key names in the same order.
            float* inks[4] = {&adj.params.ranges[k / 4].cyan, &adj.params.ranges[k / 4].magenta,
                              &adj.params.ranges[k / 4].yellow, &adj.params.ranges[k / 4].black};
            *inks[k % 4] = values[i + k];
        }
        SettingsMap out;
        {
            SettingsGroupRW group(&out, "");
            adj.WriteParams(group);
        }
        static const char* const kInks[4] = {"Cyan", "Magenta", "Yellow", "Black"};
        for (size_t k = 0; k < 36 && i + k < values.size(); ++k) {
            const QString key = QStringLiteral("SelectiveColor/%1/%2")
                                    .arg(QLatin1String(Adjustment_SelectiveColor::RangeName(int(k / 4))))
                                    .arg(QLatin1String(kInks[k % 4]));
            // written grows in step with values, so written[n] is the text of values[n]; the
            // messages and the final comparison rely on that.
            written.push_back(out.value(key).toString());
            uint32_t bits = 0;
            // The float travels to Python as the integer of its bits, 0.5 as 1056964608, so no
            // decimal conversion comes between and both sides format the same value.
            std::memcpy(&bits, &values[i + k], 4);
            input += QByteArray::number(bits) + '\n';
        }
        Adjustment_SelectiveColor back;
        back.ReadParams(SettingsGroupRO(&out, ""));
        for (size_t k = 0; k < 36 && i + k < values.size(); ++k) {
            const auto& r = back.params.ranges[k / 4];
            const float got[4] = {r.cyan, r.magenta, r.yellow, r.black};
            // The values lie within -1 to 1, so the bound is 5e-6 throughout. Equality would be
            // too strict: 0.50000006 is written as 0.5.
            EXPECT_NEAR(got[k % 4], values[i + k], 5e-6f * std::max(1.0f, std::fabs(values[i + k])))
                << written[i + k].toStdString();
        }
    }
    static const QString kScript = QStringLiteral(
        "import struct, sys\n"
        "for line in sys.stdin:\n"
        "    v = struct.unpack('<f', struct.pack('<I', int(line)))[0]\n"
        "    print(format(v, '.6g'))\n");
    const Pelor::Test::PythonRun run = Pelor::Test::runPython(kScript, input, {});
    // Comes after the round-trip checks, so those still count where the script cannot run.
    if (!run.skipReason.isEmpty())
        GTEST_SKIP() << run.skipReason.toStdString();
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    // The first trim removes the final newline; with it, split would add an empty last entry and
    // the count check would fail.
    const QList<QByteArray> lines = run.output.trimmed().split('\n');
    ASSERT_EQ(size_t(lines.size()), written.size());
    for (size_t i = 0; i < written.size(); ++i)
        EXPECT_EQ(written[i].toStdString(), lines[int(i)].trimmed().toStdString()) << values[i];
}

} // namespace
} // namespace SelectiveColorTestDetail

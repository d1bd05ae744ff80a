// The option panels of the nine styles, offscreen: a preset shown in a panel
// reads back as the record the style's own preset reader makes of it (an
// oracle written apart from the widgets), saves back as the same option
// values, records shown read back unchanged, values outside the widgets'
// ranges are clamped as the panels' Parts say (including the records a
// slider cannot hold), loading emits nothing and every user edit is
// reported once.

#include "filter/styles/LinotypeParams.h"
#include "filter/styles/PaintStyleParams.h"
#include "filter/styles/PointsParams.h"
#include "filter/styles/PosterParams.h"
#include "filter/styles/StencilParams.h"
#include "filter/styles/comics/PosterUI.h"
#include "filter/styles/gouache/GouacheUI.h"
#include "filter/styles/linocut/LinotypeUI.h"
#include "filter/styles/oil/OilstrUI.h"
#include "filter/styles/pastel/PastelUI.h"
#include "filter/styles/pen/OutlineUI.h"
#include "filter/styles/points/PointsUI.h"
#include "filter/styles/stencil/StencilUI.h"
#include "filter/styles/watercolour/WatercolorUI.h"
#include "tests/common/TestApplication.h"
#include "tests/filter/styles/PanelTestSupport.h"

#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

// Names of this file, apart from those of the files it is compiled with.
namespace StylePanelsTestFile {

using namespace Pelor::Test;

namespace {

// ---------------------------------------------------------------------------
// Records compared field by field, floats within the tolerance.

bool same(const PosterParams& a, const PosterParams& b)
{
    // Whole numbers and switches must agree exactly, the floats through near(), whose allowance is
    // 1e-5 times the larger of 1 and |b|: 0.000625 for a levelPast of 62.5, 0.00001 for a
    // sensitivity of 0.42. A field added to the record is compared only once it is listed here by
    // hand; the same holds for the other overloads that list fields.
    return a.distanceDiff == b.distanceDiff && near(a.colorDiff, b.colorDiff) && near(a.detail, b.detail) &&
           near(a.sensitivity, b.sensitivity) && near(a.thickness, b.thickness) && a.reg == b.reg &&
           near(a.smoothA, b.smoothA) && near(a.levelPast, b.levelPast) && a.minRegionSize == b.minRegionSize &&
           a.segSmooth == b.segSmooth && a.edges == b.edges;
}

bool sameColour(const QColor& a, const QColor& b)
{
    // The limit is absolute because the components run from 0 to 1. One 8-bit step is about 0.0039
    // and one 16-bit step about 0.000015, so both still count as different; only rounding below
    // that passes. Alpha is not compared.
    return std::abs(a.redF() - b.redF()) <= 5e-6 && std::abs(a.greenF() - b.greenF()) <= 5e-6 &&
           std::abs(a.blueF() - b.blueF()) <= 5e-6;
}

bool same(const OutlineParams& a, const OutlineParams& b)
{
    return a.distanceDiff == b.distanceDiff && near(a.colorDiff, b.colorDiff) && near(a.detail, b.detail) &&
           near(a.sensitivity, b.sensitivity) && near(a.thickness, b.thickness) && a.reg == b.reg &&
           near(a.smoothA, b.smoothA) && sameColour(a.foreground, b.foreground) &&
           sameColour(a.background, b.background);
}

bool same(const Linotype::Params& a, const Linotype::Params& b)
{
    // The nested poster record goes through its own overload, so every poster field compared there
    // must agree here too.
    return same(a.poster, b.poster) && a.fitWeight == b.fitWeight && a.joinWeight == b.joinWeight &&
           a.splitWeight == b.splitWeight && a.linotypeWBlack == b.linotypeWBlack &&
           near(a.linotypeThrArea, b.linotypeThrArea) && near(a.startTemperature, b.startTemperature) &&
           sameColour(a.linotypeFore, b.linotypeFore) && sameColour(a.linotypeBack, b.linotypeBack);
}

// Points and oil records rely on their own operator==; no tolerance is added at this level.
bool same(const Points::Params& a, const Points::Params& b) { return a == b; }
bool same(const OilstrParams& a, const OilstrParams& b) { return a == b; }

bool same(const WatercolorParams& a, const WatercolorParams& b)
{
    // For variance the allowance in near() grows with the value: at 100000 the two may differ by
    // 1. The fields that stay below 1 get the flat 0.00001.
    return a.simplicity == b.simplicity && a.smearing == b.smearing && near(a.saturation, b.saturation) &&
           near(a.variance, b.variance) && near(a.strokeIntensity, b.strokeIntensity) &&
           near(a.blurring, b.blurring) && near(a.glazing, b.glazing);
}

bool same(const PastelParams& a, const PastelParams& b)
{
    return near(a.strokeWidth, b.strokeWidth) && a.maxLength == b.maxLength && a.minLength == b.minLength &&
           near(a.intensity, b.intensity) && near(a.lightening, b.lightening) && near(a.turnRate, b.turnRate) &&
           near(a.density, b.density) && near(a.noiseSigma, b.noiseSigma) &&
           near(a.colorTolerance, b.colorTolerance) && a.smoothing == b.smoothing &&
           near(a.colorNoise, b.colorNoise);
}

bool same(const GouacheParams& a, const GouacheParams& b)
{
    return a.strokeDensity == b.strokeDensity && a.strokeTolerance == b.strokeTolerance &&
           a.strokeMaxLength == b.strokeMaxLength && a.strokeMinLength == b.strokeMinLength &&
           a.strokeThickness == b.strokeThickness && a.strokeTries == b.strokeTries &&
           a.spotDensity == b.spotDensity && a.spotTolerance == b.spotTolerance &&
           a.spotMaxLength == b.spotMaxLength && a.spotMinLength == b.spotMinLength &&
           a.spotThickness == b.spotThickness && a.spotTries == b.spotTries && near(a.noiseSigmaX, b.noiseSigmaX) &&
           near(a.noiseSigmaY, b.noiseSigmaY) && near(a.noiseContrast, b.noiseContrast) &&
           near(a.deviation, b.deviation);
}

bool same(const StencilParams& a, const StencilParams& b)
{
    // Two of these values count as equal when their value members are; whatever else a
    // StencilValue carries does not enter the comparison.
    const auto v = [](const StencilValue& x, const StencilValue& y) { return x.value == y.value; };
    // Colours use plain == here, not sameColour(), so the stencil panel must give back exactly the
    // colour the reader made of the preset.
    return a.paintColor == b.paintColor && a.backgroundColor == b.backgroundColor && a.colorize == b.colorize &&
           v(a.blur, b.blur) && v(a.distortion, b.distortion) && v(a.light, b.light) && v(a.shadow, b.shadow) &&
           v(a.medium, b.medium) && a.edge == b.edge && v(a.extent, b.extent) && v(a.accent, b.accent) &&
           a.hatching == b.hatching && v(a.stepHatching, b.stepHatching) && v(a.thickHatching, b.thickHatching) &&
           v(a.poster, b.poster) && a.cross == b.cross && v(a.tiltRandom, b.tiltRandom) && a.popArt == b.popArt &&
           a.popArtType == b.popArtType && a.placing == b.placing && v(a.elementStep, b.elementStep) &&
           v(a.elementSize, b.elementSize);
}

// ---------------------------------------------------------------------------
// One panel with its record, its preset reader and its preset options.

template <class Panel, class Record>
struct PanelSpec {
    // Each entry is drawn, loaded and compared again after saving. Codes need four characters,
    // since codeOf() reads text[0] to text[3], and a range wider than the widget's would make the
    // saved, clamped value differ from the drawn one.
    std::vector<PanelOption> options;
    // Supplies the expected record from the same preset without going through the panel, so a
    // mistake in a widget's mapping cannot cancel itself out.
    std::function<void(const PresetValues&, Record&)> reader;
    // Loading and saving are passed in as callables because the panels name them differently:
    // loadPreset and savePreset in some, readPreset and writePreset in others.
    std::function<void(Panel&, const PresetValues&)> load;
    std::function<void(const Panel&, PresetValues&)> save;
    // Completes a drawn preset (colours, paired bounds, exclusive switches).
    std::function<void(PresetValues&, std::mt19937&)> complete = [](PresetValues&, std::mt19937&) {};
};

// Presets inside the widgets' ranges: shown and read back, they give the
// record the style's reader makes of them and save back as they were;
// showing them emits nothing; the records shown read back unchanged.
template <class Panel, class Record>
void expectPresetsAndRecordsRoundTrip(const PanelSpec<Panel, Record>& spec)
{
    // Qt needs its application object before the first widget is constructed, so this comes ahead
    // of the panel.
    widgetApplication();
    // One panel takes all 40 presets in turn, so a control that keeps something from the preset
    // before shows up as a mismatch.
    Panel panel;
    QSignalSpy spy(&panel, &Panel::valueChanged);
    // The fixed seed repeats the same presets from run to run, which lets a failure reported as
    // "preset 17" be reproduced. Another standard library may draw other values from it.
    std::mt19937 rng(7);
    for (int k = 0; k < 40; ++k) {
        // Round 0 takes every lower limit, round 1 every upper limit, and the 38 rounds after them
        // random values.
        const Draw draw = k == 0 ? Draw::Low : k == 1 ? Draw::High : Draw::Random;
        PresetValues preset = drawPreset(spec.options, draw, rng);
        // Completion has to follow the draw, since it corrects drawn values against each other,
        // and precede the load, so that the panel and the reader see the same finished preset.
        spec.complete(preset, rng);
        spec.load(panel, preset);
        Record shown, expected;
        panel.getParams(shown);
        spec.reader(preset, expected);
        EXPECT_TRUE(same(shown, expected)) << "preset " << k << ": " << preset.toString().toStdString();
        PresetValues saved;
        spec.save(panel, saved);
        // The two fallbacks differ on purpose: an option the panel fails to save reads as -12345
        // and cannot match. Only the listed options are checked here; colours added by complete
        // are covered by the record comparison alone.
        for (const PanelOption& o : spec.options)
            EXPECT_EQ(getPresetInt(saved, codeOf(o.code), -12345), getPresetInt(preset, codeOf(o.code), -1))
                << "preset " << k << ", " << o.code;
        // A newly built panel has seen no preset, so setParams() alone must bring every field
        // across. Its signals are not watched.
        Panel other;
        other.setParams(expected);
        Record again;
        other.getParams(again);
        EXPECT_TRUE(same(again, expected)) << "record of preset " << k;
    }
    // The count covers all 40 loads and the reads and saves between them, on the reused panel.
    EXPECT_EQ(spy.count(), 0);
}

// ---------------------------------------------------------------------------
// The nine panels.

std::vector<PanelOption> posterOptions()
{
    // These ranges must follow the widgets. kPDe, for one, starts at 1 because its slider does:
    // the clamping test below loads a 0 and finds 1 shown.
    return {{"kPDD", 0, 20}, {"kPCD", 0, 100}, {"kPLP", 0, 100}, {"kPSS", 0, 10}, {"kPiE", 0, 1},
            {"kPDe", 1, 100}, {"kPSe", 1, 100}, {"kPTh", 1, 100}, {"kPRe", 0, 8},  {"kPSA", 0, 100}};
}

void randomColours(PresetValues& p, std::mt19937& rng, const char* fore, const char* back)
{
    // Both ends are included, so each component can take any 8-bit value.
    std::uniform_int_distribution<int> c(0, 255);
    // The order in which the three draws are evaluated is left to the compiler, so the channels
    // may swap values between builds. That does no harm, as both the panel and the reader work
    // from the text stored here.
    setPresetString(p, codeOf(fore), Linotype::colorToText(QColor(c(rng), c(rng), c(rng))));
    setPresetString(p, codeOf(back), Linotype::colorToText(QColor(c(rng), c(rng), c(rng))));
}

// A lower bound at least `gap` below the upper one.
void pairBounds(PresetValues& p, const char* low, const char* high, int gap)
{
    // The upper bound stays as drawn and only the lower one moves: with a gap of 10, a drawn 60
    // and 40 become 30 and 40, while 20 and 40 stay. The result remains in the lower widget's
    // range only if the upper range starts at least the gap above the lower one's start, as 11
    // does above 1.
    const int hi = getPresetInt(p, codeOf(high), 0);
    setPresetInt(p, codeOf(low), std::min(getPresetInt(p, codeOf(low), 0), hi - gap));
}

} // namespace

TEST(ComicsPanel, PresetsAndRecordsRoundTrip)
{
    PanelSpec<PosterUI, PosterParams> spec;
    spec.options = posterOptions();
    spec.reader = posterParamsFromPreset;
    spec.load = [](PosterUI& p, const PresetValues& v) { p.loadPreset(v); };
    spec.save = [](const PosterUI& p, PresetValues& v) { p.savePreset(v); };
    // No completion is set, so the drawn poster options go to the panel as they are.
    expectPresetsAndRecordsRoundTrip(spec);
}

TEST(ComicsPanel, EmptyPresetShowsTheDefaultsAndClampsToTheWidgets)
{
    widgetApplication();
    PosterUI panel;
    QSignalSpy spy(&panel, &PosterUI::valueChanged);
    // With nothing stored, every option falls back to its default, which the positions below pin
    // down.
    panel.loadPreset(PresetValues());
    const auto& f = panel.form();
    // Comparing whole vectors prints all nine positions when one is off. The two lists must be
    // kept in the same order.
    EXPECT_EQ((std::vector<int>{f.posterDistanceDiff->value(), f.posterColorDiff->value(),
                                 f.posterLevelPast->value(), f.posterSegSmooth->value(), f.posterDetail->value(),
                                 f.posterSensitivity->value(), f.posterThickness->value(), f.posterReg->value(),
                                 f.posterSmoothA->value()}),
              (std::vector<int>{4, 22, 25, 4, 40, 42, 50, 6, 40}));
    EXPECT_TRUE(f.posterEdgeBox->isChecked());
    PosterParams p;
    panel.getParams(p);
    EXPECT_EQ(p.distanceDiff, 4);
    // The record holds scaled values, not positions: 22 gives 8.8, which is 0.4 a step, and 25
    // gives a levelPast of 62.5, which is 2.5 a step.
    EXPECT_FLOAT_EQ(p.colorDiff, 8.8f);
    EXPECT_FLOAT_EQ(p.levelPast, 62.5f);
    EXPECT_FLOAT_EQ(p.detail, 1.5f);
    EXPECT_FLOAT_EQ(p.sensitivity, 0.42f);
    // 10 - 49 x 9.9 / 99: the slider at 50 gives 5.1, not the record's 5.
    EXPECT_FLOAT_EQ(p.thickness, 5.1f);
    // This one runs against the slider: position 40 gives 1 - 0.40 = 0.6.
    EXPECT_FLOAT_EQ(p.smoothA, 0.6f);
    EXPECT_EQ(p.minRegionSize, 5);
    EXPECT_EQ(spy.count(), 0);

    PresetValues below;
    setPresetInt(below, codeOf("kPDe"), 0);
    panel.loadPreset(below);
    EXPECT_EQ(f.posterDetail->value(), 1);
    panel.getParams(p);
    // The record follows the clamped position, not the stored 0: 0.5 + 1 x 0.025 = 0.525. The
    // default position 40 lies on the same line, at 0.5 + 40 x 0.025 = 1.5.
    EXPECT_FLOAT_EQ(p.detail, 0.525f);
}

TEST(ComicsPanel, EveryEditIsReportedOnce)
{
    widgetApplication();
    PosterUI panel;
    // Loading first puts the controls at known defaults before the edits step each one away from
    // where it stands.
    panel.loadPreset(PresetValues());
    expectOneReportPerEdit(panel);
}

TEST(PenInkPanel, PresetsAndRecordsRoundTrip)
{
    PanelSpec<OutlineUI, OutlineParams> spec;
    spec.options = {{"kLDe", 1, 100}, {"kLSe", 1, 100}, {"kLTh", 1, 100}, {"kLRe", 0, 8}, {"kLSA", 0, 100}};
    spec.reader = outlineParamsFromPreset;
    spec.load = [](OutlineUI& p, const PresetValues& v) { p.loadPreset(v); };
    spec.save = [](const OutlineUI& p, PresetValues& v) { p.savePreset(v); };
    // The two colours are text options outside the integer list, so they have to be added to each
    // drawn preset here.
    spec.complete = [](PresetValues& p, std::mt19937& rng) { randomColours(p, rng, "kLFo", "kLBa"); };
    expectPresetsAndRecordsRoundTrip(spec);
}

TEST(PenInkPanel, EmptyPresetShowsTheDefaultsAndEveryEditIsReportedOnce)
{
    widgetApplication();
    OutlineUI panel;
    QSignalSpy spy(&panel, &OutlineUI::valueChanged);
    panel.loadPreset(PresetValues());
    OutlineParams p;
    panel.getParams(p);
    EXPECT_FLOAT_EQ(p.detail, 1.5f);
    EXPECT_FLOAT_EQ(p.sensitivity, 0.42f);
    EXPECT_FLOAT_EQ(p.thickness, 5.1f);
    EXPECT_EQ(p.reg, 6);
    EXPECT_FLOAT_EQ(p.smoothA, 0.6f);
    EXPECT_EQ(p.foreground, QColor(Qt::black));
    EXPECT_EQ(p.background, QColor(Qt::white));
    // Silence while loading must be checked before the edits below, which make the same panel
    // emit.
    EXPECT_EQ(spy.count(), 0);
    expectOneReportPerEdit(panel);
}

TEST(LinocutPanel, PresetsAndRecordsRoundTrip)
{
    PanelSpec<LinotypeUI, Linotype::Params> spec;
    spec.options = {{"kTLP", 0, 100}, {"kTDe", 1, 100}, {"kTTh", 1, 100}, {"kTWB", 0, 50}, {"kTTA", 0, 100}};
    spec.reader = Linotype::paramsFromPreset;
    spec.load = [](LinotypeUI& p, const PresetValues& v) { p.loadPreset(v); };
    spec.save = [](const LinotypeUI& p, PresetValues& v) { p.savePreset(v); };
    spec.complete = [](PresetValues& p, std::mt19937& rng) { randomColours(p, rng, "kTFo", "kTBa"); };
    expectPresetsAndRecordsRoundTrip(spec);
}

TEST(LinocutPanel, DefaultsAndTheWidgetsMinimum)
{
    widgetApplication();
    LinotypeUI panel;
    QSignalSpy spy(&panel, &LinotypeUI::valueChanged);
    panel.loadPreset(PresetValues());
    Linotype::Params p;
    panel.getParams(p);
    // The whole record has to match its defaults within the tolerance, so each default must fall
    // on a slider position. The watercolour record below is the opposite case.
    EXPECT_TRUE(same(p, Linotype::Params()));
    // The host-tree reader takes kTLP 5 (12.5), and so does the widget.
    PresetValues low;
    setPresetInt(low, codeOf("kTLP"), 5);
    panel.loadPreset(low);
    EXPECT_EQ(panel.form().linotypeLevelPast->value(), 5);
    panel.getParams(p);
    // 5 x 2.5 = 12.5, the same scale as in the comics panel.
    EXPECT_FLOAT_EQ(p.poster.levelPast, 12.5f);
    EXPECT_EQ(spy.count(), 0);
    expectOneReportPerEdit(panel);
}

TEST(PointsPanel, PresetsAndRecordsRoundTrip)
{
    PanelSpec<PointsUI, Points::Params> spec;
    spec.options = {{"k0NP", 10, 100}, {"k0SP", 10, 100}, {"k0Sa", 0, 100}, {"k0Rn", 0, 100},
                    {"k0Ra", 0, 9999}, {"k0Rf", 0, 100},  {"k0dH", 0, 100}};
    spec.reader = Points::paramsFromPreset;
    spec.load = [](PointsUI& p, const PresetValues& v) { p.loadPreset(v); };
    spec.save = [](const PointsUI& p, PresetValues& v) { p.savePreset(v); };
    expectPresetsAndRecordsRoundTrip(spec);
}

TEST(PointsPanel, DefaultsClampsAndTheRandomSeed)
{
    widgetApplication();
    PointsUI panel;
    QSignalSpy spy(&panel, &PointsUI::valueChanged);
    panel.loadPreset(PresetValues());
    Points::Params p;
    panel.getParams(p);
    EXPECT_EQ(p, Points::Params());
    PresetValues low;
    setPresetInt(low, codeOf("k0NP"), 5);
    // A stored 5 lies under the widget's lower limit of 10, so 10 is shown.
    panel.loadPreset(low);
    EXPECT_EQ(panel.form().pointNumPoint->value(), 10);
    EXPECT_EQ(spy.count(), 0);
    // The seed generator: x * 214013 + 2531011, 15 bits of it over 32767
    // scaled to the spin box's maximum, half away from zero.
    panel.randomState() = 0;
    // From state 0 the first step gives 2531011; shifted right by 16 that is 38, and 38 / 32767 x
    // 9999 = 11.6, which rounds to 12. The single report also relies on the box not showing 12
    // already.
    panel.randomBtnClicked();
    EXPECT_EQ(panel.form().pointRandomVal->value(), 12);
    EXPECT_EQ(spy.count(), 1);
    // A copy of the generator starts from the same 0 and runs beside the panel's own. Its first
    // step only catches up with the press made above, so the loop checks presses 2 to 20.
    uint32_t x = 0;
    for (int i = 0; i < 20; ++i) {
        // Unsigned arithmetic wraps at 32 bits, which the sequence depends on; in signed
        // arithmetic the overflow would be undefined.
        x = x * 214013u + 2531011u;
        if (i == 0)
            continue;
        spy.clear();
        const int before = panel.form().pointRandomVal->value();
        panel.randomBtnClicked();
        // The quotient is rounded to float before it is widened and scaled, and a different order
        // could tip a value lying near a half. The second press, for example, draws 7719, which
        // scales to 2355.49 and shows 2355.
        const int want = int(std::lround(9999.0 * double(float((x >> 16) & 0x7FFF) / 32767.0f)));
        EXPECT_EQ(panel.form().pointRandomVal->value(), want);
        // Drawing the number already shown changes nothing in the box, so no report is due.
        EXPECT_EQ(spy.count(), want == before ? 0 : 1);
    }
    expectOneReportPerEdit(panel);
}

TEST(StencilPanel, PresetsAndRecordsRoundTrip)
{
    PanelSpec<StencilUI, StencilParams> spec;
    spec.options = {{"kSPP", 0, 1},   {"kSBl", 1, 25},   {"kSDs", 0, 100}, {"kSLg", 0, 100}, {"kSSh", 0, 100},
                    {"kSMd", 30, 95}, {"kSiE", 0, 1},    {"kSXt", 0, 100}, {"kSAc", 0, 100}, {"kSiH", 0, 1},
                    {"kSSH", 1, 100}, {"kSTH", 1, 100},  {"kSPs", 5, 100}, {"kSiC", 0, 1},   {"kSRn", 0, 9999},
                    {"kSiP", 0, 1},   {"kSrT", 1, 6},    {"kSrP", 0, 1},   {"kSrS", 2, 100}, {"kSrZ", 2, 20}};
    spec.reader = stencilParamsFromPreset;
    spec.load = [](StencilUI& p, const PresetValues& v) { p.loadPreset(v); };
    spec.save = [](const StencilUI& p, PresetValues& v) { p.savePreset(v); };
    spec.complete = [](PresetValues& p, std::mt19937& rng) {
        std::uniform_int_distribution<int> c(0, 255);
        // The stencil options hold colours as #rrggbb text, unlike the pen and linocut ones, which
        // go through colorToText().
        setPresetString(p, codeOf("kSFr"), QColor(c(rng), c(rng), c(rng)).name());
        setPresetString(p, codeOf("kSBk"), QColor(c(rng), c(rng), c(rng)).name());
        // Shadows up to the highlights; hatching and pop art never both.
        pairBounds(p, "kSSh", "kSLg", 0);
        // The panel keeps hatching when both are on, so such a preset would save kSiP as 0 and
        // fail the comparison. The round of upper limits sets both to 1 and always needs this.
        if (getPresetInt(p, codeOf("kSiH"), 0))
            setPresetInt(p, codeOf("kSiP"), 0);
    };
    expectPresetsAndRecordsRoundTrip(spec);
}

TEST(StencilPanel, HatchingAndPopArtExcludeEachOther)
{
    widgetApplication();
    StencilUI panel;
    const auto& f = panel.form();
    StencilParams both;
    // With both switches on in the record, hatching wins: pop art is shown unchecked, its box is
    // disabled, and it reads back as 0.
    both.hatching = 1;
    both.popArt = 1;
    panel.setParams(both);
    EXPECT_TRUE(f.chkHatching->isChecked());
    EXPECT_FALSE(f.chkPopArt->isChecked());
    EXPECT_FALSE(f.boxPopArt->isEnabled());
    StencilParams back;
    panel.getParams(back);
    EXPECT_EQ(back.popArt, 0);

    QSignalSpy spy(&panel, &StencilUI::valueChanged);
    // The hatching page is brought up first, so that finding the pop-art page afterwards proves
    // the click changed it.
    f.tabWidget->setCurrentWidget(f.tabHatching);
    f.chkPopArt->click();
    EXPECT_FALSE(f.chkHatching->isChecked());
    EXPECT_FALSE(f.boxHatching->isEnabled());
    EXPECT_TRUE(f.boxPopArt->isEnabled());
    EXPECT_EQ(f.tabWidget->currentWidget(), f.tabPopArt);
    // Two check boxes changed state, but the user acted once, so there is one report.
    EXPECT_EQ(spy.count(), 1);
    f.chkHatching->click();
    EXPECT_FALSE(f.chkPopArt->isChecked());
    EXPECT_EQ(f.tabWidget->currentWidget(), f.tabHatching);
    // The spy is not cleared between the clicks: this 2 is the earlier report plus one.
    EXPECT_EQ(spy.count(), 2);

    // A pattern type no item carries selects none and reads back as 0.
    StencilParams odd;
    odd.popArtType = 9;
    panel.setParams(odd);
    panel.getParams(back);
    EXPECT_EQ(back.popArtType, 0);
}

TEST(StencilPanel, ResetsAndEdits)
{
    widgetApplication();
    StencilUI panel;
    const auto& f = panel.form();
    // Showing the defaults first leaves the resets below with nothing to restore.
    panel.setParams(StencilParams());
    QSignalSpy spy(&panel, &StencilUI::valueChanged);
    // At their defaults the contour and hatching resets do nothing; the
    // pop-art reset always reports. (The buttons sit in their groups, which
    // are disabled while the group is off: the slots are called here.)
    panel.on_btnResetEdge_clicked();
    panel.on_btnResetHatch_clicked();
    EXPECT_EQ(spy.count(), 0);
    panel.on_btnResetPopArt_clicked();
    EXPECT_EQ(spy.count(), 1);

    StencilParams changed;
    changed.extent.value = 77;
    changed.stepHatching.value = 3;
    changed.cross = 1;
    changed.elementSize.value = 19;
    changed.popArtType = 4;
    changed.placing = 0;
    // Turning both groups on enables their reset buttons. Pop art stays off, so its slot is called
    // directly again further down.
    changed.edge = 1;
    changed.hatching = 1;
    panel.setParams(changed);
    // Drops the pop-art report counted above, so the resets are counted from zero.
    spy.clear();
    // Enabled groups: the buttons themselves.
    f.btnResetEdge->click();
    f.btnResetHatch->click();
    EXPECT_EQ(spy.count(), 2);
    panel.on_btnResetPopArt_clicked();
    EXPECT_EQ(spy.count(), 3);
    StencilParams back;
    panel.getParams(back);
    // Resets restore the values inside the groups but leave the switches alone, so the expected
    // record is the default one with edge and hatching still on.
    StencilParams expected;
    expected.edge = 1;
    expected.hatching = 1;
    EXPECT_TRUE(same(back, expected));

    panel.randomState() = 0;
    spy.clear();
    panel.randomBtnClicked();
    // The same first draw as in the points panel: 38 of 32767, scaled to 9999, rounds to 12.
    EXPECT_EQ(f.boxTiltRandom->value(), 12);
    EXPECT_EQ(spy.count(), 1);

    // Each control once, with the hatching group on and then pop art.
    StencilParams hatching;
    // Two passes are needed because the groups exclude each other and the edit helper skips
    // disabled controls.
    hatching.hatching = 1;
    panel.setParams(hatching);
    expectOneReportPerEdit(panel);
    StencilParams popArt;
    popArt.popArt = 1;
    // The first pass ends by clicking the check boxes, so the panel is put into a known state
    // again before the second.
    panel.setParams(popArt);
    expectOneReportPerEdit(panel);
}

TEST(OilPanel, PresetsAndRecordsRoundTrip)
{
    PanelSpec<OilstrUI, OilstrParams> spec;
    spec.options = {{"kOSi", 0, 10}, {"kOCr", 0, 100}, {"kOLn", 1, 100}, {"kOTh", 1, 20}, {"kOIn", 0, 10},
                    {"kODn", 1, 100}, {"kOCo", 0, 100}, {"kOSa", 0, 100}, {"kORl", 0, 100}};
    spec.reader = oilstrParamsFromPreset;
    spec.load = [](OilstrUI& p, const PresetValues& v) { p.readPreset(v); };
    spec.save = [](const OilstrUI& p, PresetValues& v) { p.writePreset(v); };
    expectPresetsAndRecordsRoundTrip(spec);
}

// The relief slider spans the 0..100 the record and its readers take: a
// record of 80 reads back unchanged; values outside the ranges are clamped.
TEST(OilPanel, ClampsOutsideTheRangesAndHoldsEveryRelief)
{
    widgetApplication();
    OilstrUI panel;
    QSignalSpy spy(&panel, &OilstrUI::valueChanged);
    OilstrParams relief;
    relief.relief = 80;
    panel.setParams(relief);
    EXPECT_EQ(panel.form().oilRelief->value(), 80);
    OilstrParams back;
    panel.getParams(back);
    EXPECT_EQ(back.relief, 80);
    PresetValues odd;
    setPresetInt(odd, codeOf("kOTh"), 0);
    // One option below its range and one above it, so both ends of the clamping are covered.
    setPresetInt(odd, codeOf("kOSi"), 15);
    panel.readPreset(odd);
    EXPECT_EQ(panel.form().oilThicknessStroke->value(), 1);
    EXPECT_EQ(panel.form().oilSimplification->value(), 10);
    // Options missing from a preset return to their defaults instead of keeping what was shown:
    // the thickness 1 and simplification 10 from the load before must be gone.
    panel.readPreset(PresetValues());
    panel.getParams(back);
    EXPECT_EQ(back, OilstrParams());
    EXPECT_EQ(spy.count(), 0);
    expectOneReportPerEdit(panel);
}

TEST(WatercolourPanel, PresetsAndRecordsRoundTrip)
{
    PanelSpec<WatercolorUI, WatercolorParams> spec;
    // Simplicity 0 comes from the panel only; the readers start at 1.
    spec.options = {{"kWrg", 1, 10}, {"kWsr", 0, 100}, {"kWds", 1, 100}, {"kWbs", 0, 100},
                    {"kWdf", 0, 1},  {"kWhh", 0, 100}, {"kWsh", 0, 100}};
    spec.reader = watercolorParamsFromPreset;
    spec.load = [](WatercolorUI& p, const PresetValues& v) { p.readPreset(v); };
    spec.save = [](const WatercolorUI& p, PresetValues& v) { p.writePreset(v); };
    expectPresetsAndRecordsRoundTrip(spec);
}

// The record's defaults lie between slider positions: shown and read back
// they come back at the nearest positions' values (saturation 0.08 at
// position 84.85 -> 85, stroke intensity 0.75 at 68.75 -> 69), while the
// variance 100000 falls on position 61 and survives.
TEST(WatercolourPanel, DefaultsTheSlidersCannotHold)
{
    widgetApplication();
    WatercolorUI panel;
    QSignalSpy spy(&panel, &WatercolorUI::valueChanged);
    panel.setParams(WatercolorParams());
    const auto& f = panel.form();
    EXPECT_EQ(f.watercolorSaturation->value(), 85);
    EXPECT_EQ(f.watercolorDeviationStroke->value(), 61);
    EXPECT_EQ(f.watercolorBorderStroke->value(), 69);
    WatercolorParams back;
    panel.getParams(back);
    // The expected value is worked out from the rounded position: -0.2 + 0.85 x 0.33 = 0.0805
    // instead of 0.08. The stroke intensity likewise becomes 0.2 + 0.69 x 0.8 = 0.752 instead of
    // 0.75.
    EXPECT_NEAR(back.saturation, -0.2 + 0.85 * 0.33, 1e-6);
    EXPECT_NEAR(back.variance, 100000.0, 1e-2);
    EXPECT_NEAR(back.strokeIntensity, 0.2 + 0.69 * 0.8, 1e-6);
    EXPECT_FLOAT_EQ(back.blurring, 1.5f);
    EXPECT_EQ(back.simplicity, 2);
    EXPECT_FALSE(back == WatercolorParams());
    PresetValues odd;
    setPresetInt(odd, codeOf("kWds"), 0);
    setPresetInt(odd, codeOf("kWrg"), 15);
    panel.readPreset(odd);
    EXPECT_EQ(f.watercolorDeviationStroke->value(), 1);
    EXPECT_EQ(f.watercolorRegion->value(), 10);
    // Simplicity stops at 1, as the host's option does (a 0 painted here was
    // read back as 1 by every later run): a 0 typed leaves the 10 shown.
    f.watercolorRegion->spinBox()->selectAll();
    // Real key presses are needed here: setValue(0) would be clamped to the minimum of 1 and would
    // never reach the handling of rejected text.
    QTest::keyClicks(f.watercolorRegion->spinBox(), QStringLiteral("0"));
    QTest::keyClick(f.watercolorRegion->spinBox(), Qt::Key_Return);
    EXPECT_EQ(f.watercolorRegion->value(), 10);
    userEdit(f.watercolorRegion, 1);
    panel.getParams(back);
    EXPECT_EQ(back.simplicity, 1);
    // The loads and the rejected 0 added nothing; the one report comes from the edit to 1.
    EXPECT_EQ(spy.count(), 1);
    expectOneReportPerEdit(panel);
}

TEST(PastelPanel, PresetsAndRecordsRoundTrip)
{
    PanelSpec<PastelUI, PastelParams> spec;
    // The upper bound's range starts and ends ten above the lower one's, so the two extreme
    // rounds, 1 with 11 and 90 with 100, already keep the gap.
    spec.options = {{"kAWS", 0, 100}, {"kAMi", 1, 90}, {"kAMa", 11, 100}, {"kASS", 0, 100},
                    {"kALS", 0, 100}, {"kANS", 0, 100}, {"kASe", 1, 10}};
    spec.reader = pastelParamsFromPreset;
    spec.load = [](PastelUI& p, const PresetValues& v) { p.readPreset(v); };
    spec.save = [](const PastelUI& p, PresetValues& v) { p.writePreset(v); };
    spec.complete = [](PresetValues& p, std::mt19937&) { pairBounds(p, "kAMi", "kAMa", 10); };
    expectPresetsAndRecordsRoundTrip(spec);
}

TEST(PastelPanel, EmptyPresetSavesTheDefaultsAndEditsReportOnce)
{
    widgetApplication();
    PastelUI panel;
    QSignalSpy spy(&panel, &PastelUI::valueChanged);
    panel.readPreset(PresetValues());
    PresetValues saved;
    panel.writePreset(saved);
    // The pair 35 and 45 sits exactly at the gap of ten that the round trip keeps.
    const std::pair<const char*, int> expected[] = {{"kAWS", 17}, {"kAMi", 35}, {"kAMa", 45}, {"kASS", 70},
                                                    {"kALS", 58}, {"kANS", 20}, {"kASe", 5}};
    for (const auto& [code, value] : expected)
        EXPECT_EQ(getPresetInt(saved, codeOf(code), -1), value) << code;
    EXPECT_EQ(spy.count(), 0);
    // The helper moves a lower bound down whenever it can, here from 35 to 34, which leaves the
    // upper bound of 45 undisturbed.
    expectOneReportPerEdit(panel);
}

TEST(GouachePanel, PresetsAndRecordsRoundTrip)
{
    PanelSpec<GouacheUI, GouacheParams> spec;
    spec.options = {{"kGNK", 0, 200}, {"kGLK", 1, 990}, {"kGXK", 11, 1000}, {"kGWK", 0, 100},
                    {"kGNP", 0, 100}, {"kGLP", 1, 195}, {"kGXP", 6, 200},   {"kGWP", 0, 20},
                    {"kGBZ", 0, 100}, {"kGDR", 0, 100}};
    spec.reader = gouacheParamsFromPreset;
    spec.load = [](GouacheUI& p, const PresetValues& v) { p.readPreset(v); };
    spec.save = [](const GouacheUI& p, PresetValues& v) { p.writePreset(v); };
    spec.complete = [](PresetValues& p, std::mt19937&) {
        // The two pairs keep different gaps: 10 for the first and 5 for the second. A drawn 990
        // and 500 in the first become 490 and 500.
        pairBounds(p, "kGLK", "kGXK", 10);
        pairBounds(p, "kGLP", "kGXP", 5);
    };
    expectPresetsAndRecordsRoundTrip(spec);
}

TEST(GouachePanel, SliderValuesAndEdits)
{
    widgetApplication();
    GouacheUI panel;
    const auto& f = panel.form();
    panel.readPreset(PresetValues());
    GouacheParams p;
    userEdit(f.gouacheBlurSize, 0);
    userEdit(f.gouacheDirection, 50);
    panel.getParams(p);
    // Contrast falls as the slider rises: 40 at position 0 and 0 at position 100, or 0.4 less for
    // each step.
    EXPECT_FLOAT_EQ(p.noiseContrast, 40.0f);
    EXPECT_FLOAT_EQ(p.deviation, 1.0f);
    userEdit(f.gouacheBlurSize, 100);
    panel.getParams(p);
    EXPECT_FLOAT_EQ(p.noiseContrast, 0.0f);
    // A saved blurring of 10 reads back through the record reader as 36.
    userEdit(f.gouacheBlurSize, 10);
    PresetValues saved;
    panel.writePreset(saved);
    // The preset stores the slider position, not the contrast; the reader turns it into 40 - 10 x
    // 0.4 = 36 below.
    EXPECT_EQ(getPresetInt(saved, codeOf("kGBZ"), -1), 10);
    GouacheParams fromPreset;
    gouacheParamsFromPreset(saved, fromPreset);
    EXPECT_FLOAT_EQ(fromPreset.noiseContrast, 36.0f);
    expectOneReportPerEdit(panel);
}

} // namespace StylePanelsTestFile

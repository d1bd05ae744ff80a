// The layer combiner as a document object: defaults, the clamping setters
// (NaN as 0), the blend function that follows every mode id, copies, clones
// and copy-on-write through shared handles, equality, the "Combiner"
// settings group written and read back (odd keys and odd opacities
// included), and the blend entry against a double-precision model of Normal
// compositing on 8-bit and float planes.

#include "app/Settings.h"
#include "app/SettingsGroup.h"
#include "datastorage/core/Region.h"
#include "datastorage/planes/PlaneCopy.h"
#include "document/combiner/LayerCombiner.h"
#include "tests/common/LogCapture.h"
#include "tests/document/combiner/BlendTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <map>
#include <string>

// Names of this file, apart from those of the files it is compiled with.
namespace LayerCombinerTestFile {

using namespace Pelor;
using namespace Pelor::DataStorage;
using namespace Pelor::Document;
using namespace Pelor::Document::Test;

namespace LayerCombinerTestDetail {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The mode ids with a function of their own, written out from the mode
// table; every other id has Normal, and 1 (Pass Through) none.
const std::map<int, BlendFunction>& ownFunctions()
{
    static const std::map<int, BlendFunction> table = {
        {2, &CmbFn_Normal},          {3, &CmbFn_Dissolve},      {10, &CmbFn_Darken},
        {11, &CmbFn_Multiply},       {12, &CmbFn_ColorBurn},    {13, &CmbFn_LinearBurn},
        {14, &CmbFn_DarkerColor},    {20, &CmbFn_Lighten},      {21, &CmbFn_Screen},
        {22, &CmbFn_ColorDodge},     {23, &CmbFn_LinearDodge},  {24, &CmbFn_LighterColor},
        {30, &CmbFn_Overlay},        {31, &CmbFn_SoftLight},    {32, &CmbFn_HardLight},
        {33, &CmbFn_LinearLight},    {34, &CmbFn_VividLight},   {35, &CmbFn_PinLight},
        {36, &CmbFn_HardMix},        {40, &CmbFn_Difference},   {41, &CmbFn_Exclusion},
        {42, &CmbFn_Subtract},       {43, &CmbFn_Divide},       {51, &CmbFn_Hue},
        {52, &BlendSaturation},      {53, &BlendColor},         {54, &BlendLuminosity},
    };
    return table;
}

BlendFunction expectedFunction(int id)
{
    if (id == 1)
        return nullptr;
    const auto it = ownFunctions().find(id);
    return it == ownFunctions().end() ? &CmbFn_Normal : it->second;
}

// The catalogue's ids with their settings keys (names without spaces).
struct KeyRow {
    int id;
    const char* key;
};
const KeyRow kCatalogueKeys[] = {
    {1, "PassThrough"},   {2, "Normal"},        {3, "Dissolve"},     {10, "Darken"},       {11, "Multiply"},
    {12, "ColorBurn"},    {13, "LinearBurn"},   {14, "DarkerColor"}, {20, "Lighten"},      {21, "Screen"},
    {22, "ColorDodge"},   {23, "LinearDodge"},  {24, "LighterColor"}, {30, "Overlay"},     {31, "SoftLight"},
    {32, "HardLight"},    {33, "LinearLight"},  {34, "VividLight"},  {35, "PinLight"},     {36, "HardMix"},
    {40, "Difference"},   {41, "Exclusion"},    {42, "Subtract"},    {43, "Divide"},       {51, "Hue"},
    {52, "Saturation"},   {53, "Color"},        {54, "Luminosity"},  {61, "LinearHeight"}, {62, "Height"},
};

// The four fields and the invariant between mode and function.
void expectFields(const LayerCombiner& c, int mode, float opacity, float fill)
{
    EXPECT_EQ(c.Mode(), mode);
    EXPECT_EQ(c.Opacity(), opacity);
    EXPECT_EQ(c.FillOpacity(), fill);
    EXPECT_EQ(c.GetBlendFunction(), expectedFunction(mode));
}

LayerCombiner combiner(int mode, float opacity, float fill)
{
    LayerCombiner c;
    c.SetMode(mode);
    c.SetOpacity(opacity);
    c.SetFillOpacity(fill);
    return c;
}

// A combiner read from a store that holds the given values under
// "Layer/Combiner/"; absent entries are left out.
struct Stored {
    QVariant mode;
    QVariant opacity;
    QVariant fill;
};

void readInto(LayerCombiner& c, const Stored& values)
{
    SettingsMap store;
    if (values.mode.isValid())
        store.setValue("Layer/Combiner/Mode", values.mode);
    if (values.opacity.isValid())
        store.setValue("Layer/Combiner/OpacityCoeff", values.opacity);
    if (values.fill.isValid())
        store.setValue("Layer/Combiner/FillOpacity", values.fill);
    c.ReadParams(SettingsGroupRO(&store, "Layer"));
}

constexpr ChannelSet kRgbA{0x201Cu};
constexpr ChannelSet kRgb{0x001Cu};

// Compositing in double precision, Normal unless another separable family is
// named: the source colour at `sourceAt`, its alpha at `alphaAt`; pixels
// outside the rectangle keep the backdrop.
struct Reference {
    std::vector<double> colour[3];
    std::vector<double> alpha;
};

Reference normalReference(const PixelPlane& backdrop, const PixelPlane& source, double opacity, const IRect& rect,
                          const IPoint& sourceAt, const IPoint& alphaAt, bool withAlpha,
                          BlendFamily family = BlendFamily::Blend)
{
    const int type = backdrop.colorType();
    const int w = backdrop.width();
    const std::vector<double> a1 = samplesOf(backdrop, ChannelId::Alpha);
    const std::vector<double> a2 = samplesOf(source, ChannelId::Alpha);
    Reference r;
    r.alpha = a1;
    for (int k = 0; k < 3; ++k) {
        const int id = ChannelId::Red + k;
        const std::vector<double> x1 = samplesOf(backdrop, id);
        const std::vector<double> x2 = samplesOf(source, id);
        r.colour[k] = x1;
        for (int y = rect.top; y < rect.bottom; ++y) {
            for (int x = rect.left; x < rect.right; ++x) {
                const size_t i = size_t(y) * w + x;
                const size_t s = size_t(y - sourceAt.y) * w + (x - sourceAt.x);
                const size_t sa = size_t(y - alphaAt.y) * w + (x - alphaAt.x);
                const double b = unitOf(type, x1[i]);
                const double c = unitOf(type, x2[s]);
                r.colour[k][i] =
                    storeAs(type, compositeUnit(b, unitOf(type, a1[i]), c, unitOf(type, a2[sa]), opacity,
                                                 separableTerm(family, b, c)));
                if (k == 0 && withAlpha) {
                    const double p = unitOf(type, a1[i]);
                    const double q = unitOf(type, a2[sa]) * opacity;
                    r.alpha[i] = storeAs(type, p + q - p * q);
                }
            }
        }
    }
    return r;
}

// Raw samples within `tolerance` of the model, pixel by pixel.
void expectNear(const std::vector<double>& got, const std::vector<double>& expected, double tolerance,
                const char* what)
{
    ASSERT_EQ(got.size(), expected.size()) << what;
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_NEAR(got[i], expected[i], tolerance) << what << " at " << i;
}

// Untouched: the same samples, and the same channel objects, so no channel
// was even made private for writing.
void expectUntouched(const PixelPlane& out, const PixelPlane& before)
{
    for (int id : {2, 3, 4, 13}) {
        EXPECT_EQ(samplesOf(out, id), samplesOf(before, id)) << id;
        EXPECT_EQ(out.channel(id), before.channel(id)) << id;
    }
}

} // namespace
} // namespace LayerCombinerTestDetail

namespace Helpers = LayerCombinerTestDetail;

// --- Fields, setters, modes ------------------------------------------------

TEST(LayerCombinerFields, NewCombinerIsNormalAndOpaqueAndEqualToAnother)
{
    const LayerCombiner a;
    const LayerCombiner b;
    Helpers::expectFields(a, 2, 1.0f, 1.0f);
    EXPECT_EQ(a.GetBlendFunction(), &CmbFn_Normal);
    EXPECT_TRUE(a.IsEqual(b));
    EXPECT_NE(a.tag(), b.tag());
    EXPECT_EQ(a.refCount(), 0);
}

struct ClampRow {
    float value;
    float stored;
};

TEST(LayerCombinerFields, OpacitySettersClampToUnitRangeAndStoreNaNAsZero)
{
    const ClampRow rows[] = {{-0.5f, 0.0f}, {1.7f, 1.0f},  {0.25f, 0.25f},         {0.0f, 0.0f},
                             {1.0f, 1.0f},  {-0.0f, 0.0f}, {Helpers::kNaN, 0.0f},   {Helpers::kInf, 1.0f},
                             {-Helpers::kInf, 0.0f},        {1e-30f, 1e-30f}};
    for (const ClampRow& row : rows) {
        SCOPED_TRACE(row.value);
        LayerCombiner c;
        c.SetOpacity(row.value);
        EXPECT_EQ(c.Opacity(), row.stored);
        EXPECT_FALSE(std::signbit(c.Opacity()));
        EXPECT_EQ(c.FillOpacity(), 1.0f); // the other field keeps its value

        LayerCombiner f;
        f.SetFillOpacity(row.value);
        EXPECT_EQ(f.FillOpacity(), row.stored);
        EXPECT_FALSE(std::signbit(f.FillOpacity()));
        EXPECT_EQ(f.Opacity(), 1.0f);
        EXPECT_EQ(f.Mode(), 2);
    }
}

// Every id from below the table to above the catalogue, and the extremes:
// the function follows the mode both ways (into and out of Pass Through)
// and equals the static table.
TEST(LayerCombinerFields, EveryModeIdCarriesItsFunction)
{
    std::vector<int> ids = {INT_MIN, INT_MIN + 1, -1000, INT_MAX};
    for (int id = -3; id <= 70; ++id)
        ids.push_back(id);
    for (int id : ids) {
        SCOPED_TRACE(id);
        LayerCombiner c;
        c.SetMode(1);
        ASSERT_EQ(c.GetBlendFunction(), nullptr);
        c.SetMode(id);
        EXPECT_EQ(c.Mode(), id);
        EXPECT_EQ(c.GetBlendFunction(), Helpers::expectedFunction(id));
        EXPECT_EQ(LayerCombiner::GetBlendFunction(id), Helpers::expectedFunction(id));
        c.SetMode(id); // the same id again changes nothing
        EXPECT_EQ(c.GetBlendFunction(), Helpers::expectedFunction(id));
        c.SetMode(11);
        EXPECT_EQ(c.GetBlendFunction(), &CmbFn_Multiply);
    }
}

TEST(LayerCombinerFields, PassThroughHasNoFunctionAndModesOutsideTheTableGetNormal)
{
    LayerCombiner c;
    c.SetMode(1);
    EXPECT_EQ(c.GetBlendFunction(), nullptr);
    c.SetMode(61);
    EXPECT_EQ(c.GetBlendFunction(), &CmbFn_Normal);
    c.SetMode(1);
    c.SetMode(5);
    EXPECT_EQ(c.GetBlendFunction(), &CmbFn_Normal);
    EXPECT_EQ(c.Mode(), 5);
}

// --- Copies, clones, equality, copy-on-write --------------------------------

TEST(LayerCombinerCopies, CopyAndCloneKeepFieldsAndNameAndTakeANewSerial)
{
    for (int mode : {1, 2, 11, 54, 61}) {
        SCOPED_TRACE(mode);
        LayerCombiner a = Helpers::combiner(mode, 0.375f, 0.625f);
        a.setObjectName("shadow");
        const LayerCombiner copy(a);
        Helpers::expectFields(copy, mode, 0.375f, 0.625f);
        EXPECT_EQ(copy.objectName(), QString("shadow"));
        EXPECT_NE(copy.tag(), a.tag());
        EXPECT_EQ(copy.refCount(), 0);

        const LayerCombiner::ptr_t clone(a.Clone());
        EXPECT_EQ(clone.useCount(), 1); // handed over at 0, taken by one holder
        Helpers::expectFields(*clone, mode, 0.375f, 0.625f);
        EXPECT_EQ(clone->objectName(), QString("shadow"));
        EXPECT_NE(clone->tag(), a.tag());
        EXPECT_TRUE(clone->IsEqual(a));
    }
}

TEST(LayerCombinerCopies, CloneThroughTheBaseMakesACombiner)
{
    const LayerCombiner a = Helpers::combiner(21, 0.5f, 0.75f);
    const Scriptable& base = a;
    const SharedPtr<Scriptable> clone(base.Clone());
    const auto* combiner = qobject_cast<const LayerCombiner*>(clone.get());
    ASSERT_NE(combiner, nullptr);
    Helpers::expectFields(*combiner, 21, 0.5f, 0.75f);
}

TEST(LayerCombinerCopies, EqualityComparesModeAndBothOpacitiesOnly)
{
    const LayerCombiner base = Helpers::combiner(11, 0.5f, 0.8f);
    LayerCombiner named = Helpers::combiner(11, 0.5f, 0.8f);
    named.setObjectName("other");
    EXPECT_TRUE(base.IsEqual(named));
    EXPECT_TRUE(named.IsEqual(base));
    EXPECT_TRUE(base.IsEqual(base));

    struct Row {
        int mode;
        float opacity;
        float fill;
    };
    for (const Row& row : {Row{12, 0.5f, 0.8f}, Row{11, 0.5f, 0.9f}, Row{11, 0.25f, 0.8f}, Row{1, 0.5f, 0.8f}}) {
        SCOPED_TRACE(::testing::Message() << row.mode << " " << row.opacity << " " << row.fill);
        const LayerCombiner other = Helpers::combiner(row.mode, row.opacity, row.fill);
        EXPECT_FALSE(base.IsEqual(other));
        EXPECT_FALSE(other.IsEqual(base));
    }
}

// A holder detaches before a change: the other holders keep the old state;
// an unshared combiner is changed in place.
TEST(LayerCombinerCopies, DetachedHolderChangesOnlyItsOwnCombiner)
{
    LayerCombiner::ptr_t layer(new LayerCombiner());
    layer->setObjectName("layer");
    LayerCombiner* const original = layer.get();
    LayerCombiner::ptr_t undoState = layer;
    ASSERT_EQ(layer.useCount(), 2);

    LayerCombiner* changed = layer.Detach();
    ASSERT_NE(changed, original);
    changed->SetMode(11);
    changed->SetOpacity(0.5f);
    changed->SetFillOpacity(0.25f);

    EXPECT_EQ(undoState.get(), original);
    Helpers::expectFields(*undoState, 2, 1.0f, 1.0f);
    Helpers::expectFields(*layer, 11, 0.5f, 0.25f);
    EXPECT_EQ(layer->objectName(), QString("layer"));
    EXPECT_EQ(layer.useCount(), 1);
    EXPECT_EQ(undoState.useCount(), 1);

    // Alone now: Detach keeps the object.
    EXPECT_EQ(layer.Detach(), changed);
    layer->SetMode(1);
    EXPECT_EQ(layer->GetBlendFunction(), nullptr);
    EXPECT_EQ(undoState->GetBlendFunction(), &CmbFn_Normal);
}

// --- Settings ---------------------------------------------------------------

TEST(LayerCombinerSettings, WritesTheCombinerGroup)
{
    const LayerCombiner c = Helpers::combiner(11, 0.5f, 1.0f);
    SettingsMap store;
    SettingsGroupRW root(&store, "Layer");
    c.WriteParams(root);
    EXPECT_EQ(store.allKeys(),
              QStringList({"Layer/Combiner/FillOpacity", "Layer/Combiner/Mode", "Layer/Combiner/OpacityCoeff"}));
    const QVariant mode = store.value("Layer/Combiner/Mode");
    EXPECT_EQ(mode.userType(), int(QMetaType::QString));
    EXPECT_EQ(mode.toString(), QString("Multiply"));
    const QVariant opacity = store.value("Layer/Combiner/OpacityCoeff");
    EXPECT_EQ(opacity.userType(), int(QMetaType::Float));
    EXPECT_EQ(opacity.toFloat(), 0.5f);
    const QVariant fill = store.value("Layer/Combiner/FillOpacity");
    EXPECT_EQ(fill.userType(), int(QMetaType::Float));
    EXPECT_EQ(fill.toFloat(), 1.0f);
}

// Every catalogue mode is written under its key and read back; the
// opacities come back bit for bit.
TEST(LayerCombinerSettings, CatalogueModesRoundTrip)
{
    for (const Helpers::KeyRow& row : Helpers::kCatalogueKeys) {
        SCOPED_TRACE(row.id);
        const LayerCombiner c = Helpers::combiner(row.id, 0.1f, 0.3f);
        SettingsMap store;
        SettingsGroupRW root(&store, "Layer");
        c.WriteParams(root);
        EXPECT_EQ(store.value("Layer/Combiner/Mode").toString(), QString(row.key));
        LayerCombiner back;
        back.ReadParams(SettingsGroupRO(&store, "Layer"));
        Helpers::expectFields(back, row.id, 0.1f, 0.3f);
        EXPECT_TRUE(back.IsEqual(c));
    }
}

// Ids outside the catalogue write the empty text, which reads as Normal.
TEST(LayerCombinerSettings, ModesOutsideTheCatalogueWriteEmptyAndReadAsNormal)
{
    for (int id : {5, 0, -1, 44, 55, 63, INT_MAX}) {
        SCOPED_TRACE(id);
        const LayerCombiner c = Helpers::combiner(id, 0.5f, 0.5f);
        SettingsMap store;
        SettingsGroupRW root(&store, "Layer");
        c.WriteParams(root);
        const QVariant mode = store.value("Layer/Combiner/Mode");
        EXPECT_TRUE(mode.isValid());
        EXPECT_EQ(mode.toString(), QString());
        LayerCombiner back = Helpers::combiner(12, 1.0f, 1.0f);
        back.ReadParams(SettingsGroupRO(&store, "Layer"));
        Helpers::expectFields(back, 2, 0.5f, 0.5f);
    }
}

struct ModeKeyRow {
    QVariant stored; // invalid: the key is absent
    int mode;
};

// Keys match exactly: spaces, other letter case, padding, numbers and
// missing or empty keys all read as Normal, and the function follows.
TEST(LayerCombinerSettings, ModeKeysMatchExactly)
{
    const ModeKeyRow rows[] = {
        {QString("ColorBurn"), 12}, {QString("PassThrough"), 1}, {QString("LinearHeight"), 61},
        {QString("Color Burn"), 2}, {QString("colorburn"), 2},   {QString("COLORBURN"), 2},
        {QString(" ColorBurn"), 2}, {QString("ColorBurn "), 2},  {QString("Pass Through"), 2},
        {QString(""), 2},           {QVariant(), 2},             {QVariant(12), 2},
        {QString("Multiply"), 11},  {QString("Normal"), 2},      {QString("Dissolve"), 3},
    };
    for (const ModeKeyRow& row : rows) {
        SCOPED_TRACE(row.stored.toString().toStdString());
        for (int before : {1, 2, 12}) {
            LayerCombiner c;
            c.SetMode(before);
            Helpers::readInto(c, {row.stored, 0.5, 0.5});
            Helpers::expectFields(c, row.mode, 0.5f, 0.5f);
        }
    }
}

struct OpacityRow {
    QVariant stored; // invalid: the key is absent
    float read;
};

// Stored opacities are brought into 0..1 on reading, like everything read
// from outside; a value that is not a finite number reads as 1.
TEST(LayerCombinerSettings, ReadOpacitiesAreClampedAndNonFiniteOnesTakeTheDefault)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const OpacityRow rows[] = {
        {QVariant(), 1.0f},          {QVariant(0.25), 0.25f},       {QVariant(0.1f), 0.1f},
        {QVariant(0.0), 0.0f},       {QVariant(1.5), 1.0f},         {QVariant(-0.2), 0.0f},
        {QVariant(1e300), 1.0f},     {QVariant(-1e300), 0.0f},      {QVariant(nan), 1.0f},
        {QVariant(inf), 1.0f},       {QVariant(-inf), 1.0f},        {QVariant(QString("0.75")), 0.75f},
        {QVariant(QString("abc")), 1.0f}, {QVariant(QString("")), 1.0f}, {QVariant(1), 1.0f},
    };
    for (const OpacityRow& row : rows) {
        SCOPED_TRACE(row.stored.toString().toStdString());
        LayerCombiner c = Helpers::combiner(11, 0.5f, 0.5f);
        Helpers::readInto(c, {QString("Multiply"), row.stored, QVariant(0.5)});
        EXPECT_EQ(c.Opacity(), row.read);
        EXPECT_EQ(c.FillOpacity(), 0.5f);

        LayerCombiner f = Helpers::combiner(11, 0.5f, 0.5f);
        Helpers::readInto(f, {QString("Multiply"), QVariant(0.5), row.stored});
        EXPECT_EQ(f.FillOpacity(), row.read);
        EXPECT_EQ(f.Opacity(), 0.5f);
    }
}

TEST(LayerCombinerSettings, MissingGroupReadsTheDefaults)
{
    SettingsMap store;
    store.setValue("Other/Combiner/Mode", "Multiply");
    LayerCombiner c = Helpers::combiner(1, 0.25f, 0.25f);
    c.ReadParams(SettingsGroupRO(&store, "Layer"));
    Helpers::expectFields(c, 2, 1.0f, 1.0f);
}

// --- The blend entry --------------------------------------------------------

struct BlendRow {
    const char* what;
    float opacity;
    bool applyCombinerOpacity;
    float combinerOpacity;
    double effective; // 0: dst is left untouched
};

const BlendRow kBlendRows[] = {
    {"caller's opacity alone", 0.6f, false, 0.5f, 0.6},
    {"times the combiner's opacity", 0.6f, true, 0.5f, 0.3},
    {"the combiner's opacity alone", 1.0f, true, 0.25f, 0.25},
    {"opaque", 1.0f, false, 0.0f, 1.0},
    {"above 1 is clamped", 1.7f, false, 1.0f, 1.0},
    {"caller's 0", 0.0f, false, 1.0f, 0.0},
    {"caller's -0", -0.0f, true, 1.0f, 0.0},
    {"combiner's 0", 1.0f, true, 0.0f, 0.0},
    {"negative", -0.5f, false, 1.0f, 0.0},
    {"NaN", Helpers::kNaN, true, 1.0f, 0.0},
};

struct BlendFixture : ::testing::TestWithParam<int> {
    const int type = GetParam();
    const ISize size{37, 21};
    const PixelPlane backdrop = randomPlane(Helpers::kRgbA, type, size, 31);
    const PixelPlane source = randomPlane(Helpers::kRgbA, type, size, 32);
    // Integer results may differ from the model by the integer rounding of the
    // operations; float results only by float arithmetic.
    const double tolerance = type == -3 ? 2e-6 : 1.0;
};

// Normal over the inner rectangle at each effective opacity; the fill
// opacity never matters.
TEST_P(BlendFixture, NormalMatchesTheModelAtTheEffectiveOpacity)
{
    const IRect rect(3, 2, 31, 19);
    for (const BlendRow& row : kBlendRows) {
        SCOPED_TRACE(row.what);
        LayerCombiner c;
        c.SetOpacity(row.combinerOpacity);
        c.SetFillOpacity(0.1f);
        PixelPlane out(backdrop);
        c.Blend(out, Region(rect), &Helpers::kRgbA, source, source.channel(ChannelId::Alpha), row.opacity, nullptr, false,
                nullptr, row.applyCombinerOpacity);
        if (row.effective == 0.0) {
            Helpers::expectUntouched(out, backdrop);
            continue;
        }
        const Helpers::Reference ref =
            Helpers::normalReference(backdrop, source, row.effective, rect, IPoint(), IPoint(), true);
        for (int k = 0; k < 3; ++k)
            Helpers::expectNear(samplesOf(out, ChannelId::Red + k), ref.colour[k], tolerance, "colour");
        Helpers::expectNear(samplesOf(out, ChannelId::Alpha), ref.alpha, tolerance, "alpha");
    }
}

TEST_P(BlendFixture, PassThroughLeavesTheDestinationUntouched)
{
    LayerCombiner c;
    c.SetMode(1);
    for (bool apply : {false, true}) {
        PixelPlane out(backdrop);
        c.Blend(out, Region(IRect(size)), &Helpers::kRgbA, source, source.channel(ChannelId::Alpha), 1.0f, nullptr, true,
                nullptr, apply);
        Helpers::expectUntouched(out, backdrop);
    }
}

// A set without Alpha blends the colours and keeps the alpha.
TEST_P(BlendFixture, SetWithoutAlphaKeepsTheDestinationAlpha)
{
    LayerCombiner c;
    c.SetOpacity(0.5f);
    PixelPlane out(backdrop);
    c.Blend(out, Region(IRect(size)), &Helpers::kRgb, source, source.channel(ChannelId::Alpha), 1.0f, nullptr, false,
            nullptr, true);
    const Helpers::Reference ref =
        Helpers::normalReference(backdrop, source, 0.5, IRect(size), IPoint(), IPoint(), false);
    for (int k = 0; k < 3; ++k)
        Helpers::expectNear(samplesOf(out, ChannelId::Red + k), ref.colour[k], tolerance, "colour");
    EXPECT_EQ(samplesOf(out, ChannelId::Alpha), samplesOf(backdrop, ChannelId::Alpha));
}

// The colour is read at the source offset; the source alpha there too only
// when asked, else at (0, 0).
TEST_P(BlendFixture, SourceAlphaFollowsTheOffsetOnlyWhenAsked)
{
    const IPoint offset(4, 3);
    const IRect rect(4, 3, size.w, size.h);
    LayerCombiner c;
    for (bool alphaAtOffset : {false, true}) {
        SCOPED_TRACE(alphaAtOffset);
        PixelPlane out(backdrop);
        c.Blend(out, Region(rect), &Helpers::kRgbA, source, source.channel(ChannelId::Alpha), 0.8f, &offset, alphaAtOffset,
                nullptr, false);
        const Helpers::Reference ref = Helpers::normalReference(backdrop, source, 0.8, rect, offset,
                                                              alphaAtOffset ? offset : IPoint(), true);
        for (int k = 0; k < 3; ++k)
            Helpers::expectNear(samplesOf(out, ChannelId::Red + k), ref.colour[k], tolerance, "colour");
        Helpers::expectNear(samplesOf(out, ChannelId::Alpha), ref.alpha, tolerance, "alpha");
    }
}

// The backdrop's channels shared with another plane stay as they were there.
TEST_P(BlendFixture, SharedBackdropChannelsAreNotWrittenThrough)
{
    const PixelPlane keep(backdrop);
    PixelPlane out(backdrop);
    LayerCombiner c;
    c.Blend(out, Region(IRect(size)), &Helpers::kRgbA, source, source.channel(ChannelId::Alpha), 1.0f, nullptr, false,
            nullptr, true);
    Helpers::expectUntouched(keep, backdrop);
    EXPECT_NE(samplesOf(out, ChannelId::Red), samplesOf(backdrop, ChannelId::Red));
}

// The combiner's own mode decides the function: Multiply and Screen
// against their models, and back to Normal.
TEST_P(BlendFixture, ModeChoosesTheCompositing)
{
    const IRect rect{size};
    const struct {
        int mode;
        BlendFamily family;
    } rows[] = {{11, BlendFamily::Multiply}, {21, BlendFamily::Screen}, {2, BlendFamily::Blend}};
    LayerCombiner c;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.mode);
        c.SetMode(row.mode);
        PixelPlane out(backdrop);
        c.Blend(out, Region(rect), &Helpers::kRgbA, source, source.channel(ChannelId::Alpha), 0.7f, nullptr, false,
                nullptr, false);
        const Helpers::Reference ref =
            Helpers::normalReference(backdrop, source, 0.7, rect, IPoint(), IPoint(), true, row.family);
        for (int k = 0; k < 3; ++k)
            Helpers::expectNear(samplesOf(out, ChannelId::Red + k), ref.colour[k], tolerance, "colour");
        Helpers::expectNear(samplesOf(out, ChannelId::Alpha), ref.alpha, tolerance, "alpha");
    }
}

// A destination without alpha cannot serve as its own backdrop: the blend
// is refused (logged) and nothing changes.
TEST_P(BlendFixture, DestinationWithoutAlphaIsLeftUntouched)
{
    PixelPlane out(backdrop);
    out.removeChannel(ChannelId::Alpha);
    const PixelPlane before(out);
    Pelor::Test::LogCapture log;
    LayerCombiner c;
    c.Blend(out, Region(IRect(size)), &Helpers::kRgbA, source, source.channel(ChannelId::Alpha), 1.0f, nullptr,
            false, nullptr, true);
    for (int id : {2, 3, 4}) {
        EXPECT_EQ(samplesOf(out, id), samplesOf(before, id)) << id;
        EXPECT_EQ(out.channel(id), before.channel(id)) << id;
    }
    EXPECT_FALSE(out.hasChannel(ChannelId::Alpha));
    EXPECT_EQ(log.criticals().size(), 1);
}

// A pixel's composite must not depend on which tiles the region covers or
// on whether a tile happens to be uniform: backdrops cleared over part or all
// of the plane, source alphas uniform over one tile or two, and regions that
// cover a tile whole or in part all give the same pixels inside the smaller
// region (tile 0 is 64 wide, the region 100 wide, so tile 1 is cut).
TEST_P(BlendFixture, NormalResultDoesNotDependOnTileUniformityOrRegionStart)
{
    const ISize planeSize{128, 64};
    const IRect region(0, 0, 100, 64);
    const IRect whole(planeSize);
    const PixelFormat alphaOnly({{ChannelId::Alpha, type}});
    const double uniformAlpha = type == -3 ? 0.6 : 150.0;
    // A pair of runs: the backdrop cleared over a rectangle (empty: none),
    // the source alpha made uniform over a rectangle (empty: none), and the
    // blended region.
    struct Run {
        IRect cleared;
        IRect uniformSource;
        IRect blended;
    };
    struct Case {
        const char* what;
        Run first, second;
    };
    const Case cases[] = {
        {"backdrop cleared over the region or the whole plane", {region, IRect(), region}, {whole, IRect(), region}},
        {"source alpha uniform over the region or the whole plane", {IRect(), region, region}, {IRect(), whole, region}},
        {"both at once", {region, region, region}, {whole, whole, region}},
        {"region cut inside a tile or covering it", {IRect(), IRect(), region}, {IRect(), IRect(), whole}},
        {"cleared backdrop, region cut or whole", {whole, IRect(), region}, {whole, IRect(), whole}},
    };
    const PixelPlane backdrop0 = randomPlane(Helpers::kRgbA, type, planeSize, 41);
    const PixelPlane source0 = randomPlane(Helpers::kRgbA, type, planeSize, 42);
    auto runOnce = [&](const Run& run, float opacity) {
        PixelPlane out(backdrop0);
        if (!run.cleared.isEmpty())
            fillRect(out, run.cleared, nullptr, PixelFormat({{ChannelId::Red, type}, {ChannelId::Green, type},
                                                              {ChannelId::Blue, type}, {ChannelId::Alpha, type}}));
        PixelPlane source(source0);
        if (!run.uniformSource.isEmpty()) {
            if (type == -3) {
                const float v = float(uniformAlpha);
                fillRect(source, run.uniformSource, &v, alphaOnly);
            } else if (type == -2) {
                const uint16_t v = uint16_t(uniformAlpha * 257.0);
                fillRect(source, run.uniformSource, &v, alphaOnly);
            } else {
                const uint8_t v = uint8_t(uniformAlpha);
                fillRect(source, run.uniformSource, &v, alphaOnly);
            }
        }
        LayerCombiner c;
        c.Blend(out, Region(run.blended), &Helpers::kRgbA, source, source.channel(ChannelId::Alpha), opacity, nullptr,
                false, nullptr, false);
        return out;
    };
    for (const Case& k : cases) {
        for (const float opacity : {1.0f, 0.6f, 0.5f}) {
            SCOPED_TRACE(std::string(k.what) + " at opacity " + std::to_string(opacity));
            const PixelPlane a = runOnce(k.first, opacity);
            const PixelPlane b = runOnce(k.second, opacity);
            for (int id : {ChannelId::Red, ChannelId::Green, ChannelId::Blue, ChannelId::Alpha}) {
                const std::vector<double> sa = samplesOf(a, id);
                const std::vector<double> sb = samplesOf(b, id);
                int differing = 0;
                for (int y = region.top; y < region.bottom; ++y)
                    for (int x = region.left; x < region.right; ++x) {
                        const size_t i = size_t(y) * planeSize.w + x;
                        if (sa[i] != sb[i] && ++differing <= 3)
                            ADD_FAILURE() << "channel " << id << " at (" << x << ", " << y << "): " << sa[i]
                                          << " against " << sb[i];
                    }
                EXPECT_EQ(differing, 0) << "channel " << id;
            }
        }
    }
}

// The same property over an opaque backdrop and for the other modes: a
// backdrop opaque over whole tiles against one whose tiles each hold one
// half-transparent sample outside the region (so no tile inside is
// uniform), a source alpha uniform over the region's tiles or not, and a
// region cut inside the tiles or covering them, all give the same pixels
// inside the region, in every mode, at several opacities.
TEST_P(BlendFixture, ModesDoNotDependOnTileUniformityOrRegionStart)
{
    const ISize planeSize{128, 128};
    const IRect region(0, 0, 100, 60);
    const IRect whole(planeSize);
    const PixelFormat alphaOnly({{ChannelId::Alpha, type}});
    const float fullF = 1.0f, halfF = 0.5f, uniformF = 0.6f;
    const uint8_t full8 = 255, half8 = 128, uniform8 = 150;
    // The 8-bit value v as a sample of the plane's type (x 257 in 16 bits).
    auto fillAlpha = [&](PixelPlane& plane, const IRect& r, float f, uint8_t v) {
        const uint16_t v16 = uint16_t(v * 257);
        if (type == -3)
            fillRect(plane, r, &f, alphaOnly);
        else if (type == -2)
            fillRect(plane, r, &v16, alphaOnly);
        else
            fillRect(plane, r, &v, alphaOnly);
    };
    const PixelPlane backdrop0 = randomPlane(Helpers::kRgbA, type, planeSize, 43);
    const PixelPlane source0 = randomPlane(Helpers::kRgbA, type, planeSize, 44);
    // How a run prepares its planes and which region it blends.
    struct Run {
        bool opaque;       // the backdrop opaque over the whole plane
        bool spoiled;      // then one half-transparent sample per tile, outside the region
        bool uniformSource; // the source alpha uniform over the whole plane
        IRect blended;
    };
    struct Case {
        const char* what;
        Run first, second;
    };
    const Case cases[] = {
        {"opaque backdrop, uniform tiles or not", {true, false, false, region}, {true, true, false, region}},
        {"opaque backdrop and uniform source, uniform tiles or not", {true, false, true, region},
         {true, true, true, region}},
        {"opaque backdrop, region cut or whole", {true, false, false, region}, {true, false, false, whole}},
        {"source alpha uniform, region cut or whole", {false, false, true, region}, {false, false, true, whole}},
        {"mixed backdrop, region cut or whole", {false, false, false, region}, {false, false, false, whole}},
    };
    auto runOnce = [&](const Run& run, int mode, float opacity) {
        PixelPlane out(backdrop0);
        if (run.opaque)
            fillAlpha(out, whole, fullF, full8);
        if (run.spoiled)
            for (const IRect& r : {IRect(10, 62, 11, 63), IRect(110, 10, 111, 11)})
                fillAlpha(out, r, halfF, half8);
        PixelPlane source(source0);
        if (run.uniformSource)
            fillAlpha(source, whole, uniformF, uniform8);
        LayerCombiner c;
        c.SetMode(mode);
        c.Blend(out, Region(run.blended), &Helpers::kRgbA, source, source.channel(ChannelId::Alpha), opacity, nullptr,
                false, nullptr, false);
        return out;
    };
    const int modes[] = {BlendMode::Normal,   BlendMode::Multiply,   BlendMode::Screen,
                         BlendMode::Overlay,  BlendMode::Darken,     BlendMode::ColorDodge,
                         BlendMode::Difference, BlendMode::Subtract, BlendMode::SoftLight};
    for (const int mode : modes) {
        for (const Case& k : cases) {
            for (const float opacity : {1.0f, 0.6f, 0.5f}) {
                SCOPED_TRACE(std::string(k.what) + ", mode " + std::to_string(mode) + " at opacity " +
                             std::to_string(opacity));
                const PixelPlane a = runOnce(k.first, mode, opacity);
                const PixelPlane b = runOnce(k.second, mode, opacity);
                for (int id : {ChannelId::Red, ChannelId::Green, ChannelId::Blue, ChannelId::Alpha}) {
                    const std::vector<double> sa = samplesOf(a, id);
                    const std::vector<double> sb = samplesOf(b, id);
                    int differing = 0;
                    for (int y = region.top; y < region.bottom; ++y)
                        for (int x = region.left; x < region.right; ++x) {
                            const size_t i = size_t(y) * planeSize.w + x;
                            if (sa[i] != sb[i] && ++differing <= 2)
                                ADD_FAILURE() << "channel " << id << " at (" << x << ", " << y << "): " << sa[i]
                                              << " against " << sb[i];
                        }
                    EXPECT_EQ(differing, 0) << "channel " << id;
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Types, BlendFixture, ::testing::Values(-1, -2, -3),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == -1   ? std::string("UInt8")
                                    : info.param == -2 ? std::string("UInt16")
                                                       : std::string("Float");
                         });

} // namespace LayerCombinerTestFile

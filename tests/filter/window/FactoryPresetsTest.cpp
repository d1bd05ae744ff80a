// The factory preset files compiled into the program: each reads as a preset
// list of its style with the presets in their order, every option inside the
// style's own group or a post-processing group, each preset with the groups
// and option counts its style's table gives, and writing the list back gives
// the file byte for byte (the points file: the same presets, but for the
// step codes of presets whose adjust group lacks its first option); and
// where the light bands of "Bright Lines" come from.

#include "filter/window/PresetList.h"

#include "datastorage/planes/PixelFormat.h"
#include "datastorage/planes/PixelPlane.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "filter/frames/FrameOptions.h"
#include "filter/postart/PostArtEngine.h"
#include "filter/postart/PostArtOptions.h"
#include "filter/postart/PostArtPipeline.h"
#include "filter/styles/PosterParams.h"
#include "filter/styles/comics/PosterFilter.h"
#include "tests/common/TestSupport.h"

#include <QBuffer>
#include <QColor>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace FactoryPresetsTestFile {

using namespace Pelor::Presets;

namespace {

struct FactoryFile {
    const char* path;
    int mode;
    std::vector<const char*> names;
};

void PrintTo(const FactoryFile& f, std::ostream* os)
{
    *os << f.path;
}

class FactoryPresets : public ::testing::TestWithParam<FactoryFile> {};

// The presets that carry all four post-processing groups.
const std::set<std::string> kWithPostProcessing = {
    "Classic Style", "Bright Effect", "Delicate Touch", "Illustration",   "Bright Lines",    "Dreamy Effect",
    "Clear Lines",   "Soft Effect",   "Fine Grain",     "Gallery Style",  "Dry Pastel",      "Classic Art",
    "Detailing",     "Expressive Style", "Mixed Technique", "Intense Strokes", "Sweetheart", "Shadow Effect",
    "Halftone Effect"};

// Options per group number a preset of the file must hold (the style's own
// group only where its count is fixed).
std::map<int, int> expectedGroups(int mode, const std::string& name)
{
    std::map<int, int> g;
    if (kWithPostProcessing.count(name))
        g = {{10, 5}, {11, 10}, {12, 21}, {13, 65}};
    if (name == "Intense Oil")
        g[11] = 6;
    if (name == "Pen Sketch")
        g[11] = 3;
    if (mode == 7 && name.find(" + ") != std::string::npos) {
        g[10] = 3;
        if (name.find("Canvas") != std::string::npos)
            g[11] = 10;
        if (name.find("Frame") != std::string::npos)
            g[13] = 45;
    }
    if (mode == 3)
        g[4] = (name == "Black Relief" || name == "White Relief" || name == "Surreal Print") ? 5 : 7;
    if (mode == 8)
        g[9] = kWithPostProcessing.count(name) ? 22 : name == "Impress" ? 17 : 21;
    return g;
}

int groupOf(quint64 code)
{
    for (const PresetOption& o : presetOptionTable())
        if (o.code == code)
            return o.group;
    return 0;
}

} // namespace

TEST_P(FactoryPresets, ReadAsTheirStyleAndWriteBackTheSameBytes)
{
    const FactoryFile& f = GetParam();
    QFile file(QString::fromLatin1(f.path));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << f.path;
    const QByteArray bytes = file.readAll();

    QBuffer in;
    in.setData(bytes);
    in.open(QIODevice::ReadOnly);
    PresetListReader reader;
    QList<PresetValues> presets;
    int mode = -1;
    ASSERT_TRUE(reader.read(&in, presets, mode)) << reader.errorString().toStdString();
    EXPECT_EQ(mode, f.mode);
    ASSERT_EQ(presets.size(), int(f.names.size()));
    for (int i = 0; i < presets.size(); ++i) {
        EXPECT_EQ(presets[i].name, QString::fromUtf8(f.names[size_t(i)]));
        const std::string name = f.names[size_t(i)];
        EXPECT_FALSE(presets[i].values.isEmpty()) << name;
        std::map<int, int> groups;
        for (const PresetValues::Entry& e : presets[i].values) {
            const int group = groupOf(e.code);
            EXPECT_TRUE(group == f.mode + 1 || group >= 10) << name << " " << optionId(uint32_t(e.code)).toStdString();
            ++groups[group];
        }
        for (const auto& [group, count] : expectedGroups(f.mode, name))
            EXPECT_EQ(groups[group], count) << name << " group " << group;
        for (const auto& [group, count] : groups)
            if (group >= 10) {
                EXPECT_EQ(expectedGroups(f.mode, name).count(group), 1u) << name << " group " << group;
            }
        // The factory signatures are off, text and picture alike.
        if (groups.count(12)) {
            EXPECT_EQ(getPresetString(presets[i], optionCode(QStringLiteral("kSap")), "?"), QStringLiteral("0"));
            EXPECT_EQ(getPresetString(presets[i], optionCode(QStringLiteral("kSUI")), "?"), QStringLiteral("0"));
        }
    }

    QBuffer out;
    out.open(QIODevice::WriteOnly);
    PresetListWriter writer;
    ASSERT_TRUE(writer.write(&out, presets, 0, mode));
    if (f.mode != 7) {
        EXPECT_EQ(out.data().toStdString(), bytes.toStdString());
        return;
    }
    // The points presets' adjust groups hold only the step codes: without
    // their first option they are not written back.
    QBuffer again;
    again.setData(out.data());
    again.open(QIODevice::ReadOnly);
    QList<PresetValues> back;
    int backMode = -1;
    ASSERT_TRUE(PresetListReader().read(&again, back, backMode));
    ASSERT_EQ(back.size(), presets.size());
    for (int i = 0; i < presets.size(); ++i) {
        PresetValues expected = presets[i];
        expected.values.erase(std::remove_if(expected.values.begin(), expected.values.end(),
                                             [](const PresetValues::Entry& e) { return groupOf(e.code) == 10; }),
                              expected.values.end());
        ASSERT_EQ(back[i].values.size(), expected.values.size()) << f.names[size_t(i)];
        for (int k = 0; k < expected.values.size(); ++k) {
            EXPECT_EQ(back[i].values[k].code, expected.values[k].code);
            EXPECT_EQ(back[i].values[k].value, expected.values[k].value);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, FactoryPresets,
    ::testing::Values(
        FactoryFile{":/Resources/presets/01_oilstr.canvora", 0,
                    {"Strong Strokes", "Long Strokes", "Dry Brush", "Light Strokes", "Heavy Strokes", "Intense Oil",
                     "Expressive", "Soft Strokes", "Small Brush", "Classic Style", "Bright Effect", "Delicate Touch"}},
        FactoryFile{":/Resources/presets/02_poster.canvora", 1,
                    {"Poster", "Illustration", "Bright Lines", "Dreamy Effect"}},
        FactoryFile{":/Resources/presets/03_outline.canvora", 2,
                    {"Pen Sketch", "Photocopy", "Clear Lines", "Soft Effect"}},
        FactoryFile{":/Resources/presets/04_linotype.canvora", 3,
                    {"Black Relief", "White Relief", "Surreal Print", "Purple Stamp", "Contrast Effect",
                     "Bold Outlines"}},
        FactoryFile{":/Resources/presets/05_watercolor.canvora", 4,
                    {"Wet on Wet", "Intense", "Haze", "Glazed Wash", "Portraiture", "Rough Strokes", "Fine Grain",
                     "Gallery Style"}},
        FactoryFile{":/Resources/presets/06_pastel.canvora", 5,
                    {"Soft Pastel", "Light Sparkles", "Smooth Strokes", "Oil Pastel", "Fine Details", "Rough Strokes",
                     "Long Strokes", "Pastel Pencils", "Dry Pastel", "Classic Art", "Detailing"}},
        FactoryFile{":/Resources/presets/07_gouache.canvora", 6,
                    {"Short Strokes", "Long Strokes", "Dry Brush", "Smooth Strokes", "Wet", "Rough Strokes",
                     "Expressive Style", "Mixed Technique", "Intense Strokes"}},
        FactoryFile{":/Resources/presets/08_points.canvora", 7,
                    {"Abstract", "Bright Dots", "Brilliance", "Color Mixer", "Crayons", "Eggshell",
                     "Impressionist Painting + Frame", "Large Spots", "Lumen", "Matt", "Mosaic", "Oil Painting",
                     "Pop Art", "Portrait 1", "Portrait 2 + Canvas", "Pulsar", "Raindrops + Canvas", "Ripple Glass",
                     "Sandcastle + Canvas & Frame", "Smooth Dots", "Snakeskin", "Solid", "Stained Glass",
                     "Sunset Colors + Frame & Canvas", "Tender Colors", "Weak Strokes"}},
        FactoryFile{":/Resources/presets/09_stencil.canvora", 8,
                    {"Aquamarine", "Contrast", "Emerald", "Halftone", "Impress", "Inverse", "Lines", "Misty Gray",
                     "Pop Art", "Poster", "Soft Gray", "Sweetheart", "Shadow Effect", "Halftone Effect"}}),
    [](const ::testing::TestParamInfo<FactoryFile>& i) { return std::string(&i.param.path[20], 2); });

// "Bright Lines" lays light streaks along the four edges of its painting:
// they are its frame, which the preset stores (the strokes frame, white
// strokes at 60 %). The comics painting of its style options alone is as
// dark along its edges as just inside them: the style's treatment of the
// picture's border lays no bands.
TEST(FactoryPresetLooks, BrightLinesStreaksAreTheStrokesFrameItStores)
{
    QFile file(QStringLiteral(":/Resources/presets/02_poster.canvora"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QList<PresetValues> presets;
    int mode = -1;
    ASSERT_TRUE(PresetListReader().read(&file, presets, mode));
    const auto found = std::find_if(presets.begin(), presets.end(),
                                    [](const PresetValues& p) { return p.name == QStringLiteral("Bright Lines"); });
    ASSERT_NE(found, presets.end());
    PostArtOptions post;
    PostArtReadPreset(*found, post);
    ASSERT_TRUE(post.frame.enabled);
    EXPECT_EQ(post.frame.type, int32_t(Strokes));
    EXPECT_EQ(post.frame.strokes.color, QColor(Qt::white));
    EXPECT_EQ(post.frame.strokes.opacity, 60);
    PosterParams style;
    posterParamsFromPreset(*found, style);

    const QImage photo = QImage(QString::fromStdString(Pelor::Test::dataFile("astronaut.png").string()))
                             .convertToFormat(QImage::Format_RGBA8888);
    ASSERT_FALSE(photo.isNull());
    const int w = photo.width(), h = photo.height();
    std::vector<uint8_t> source(size_t(w) * size_t(h) * 4), painted(source.size());
    for (int y = 0; y < h; ++y)
        std::memcpy(&source[size_t(y) * size_t(w) * 4], photo.constScanLine(y), size_t(w) * 4);
    for (size_t i = 3; i < source.size(); i += 4)
        painted[i] = source[i];
    ASSERT_TRUE(Poster::Filter(nullptr, style, source.data(), painted.data(), Pelor::IRect(0, 0, w, h), nullptr,
                               nullptr));
    // The mean grey of a ring of pixels from `from` to `to` in from the edges.
    const auto ring = [&](const std::vector<uint8_t>& px, int from, int to) {
        double sum = 0;
        long n = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int in = std::min({x, y, w - 1 - x, h - 1 - y});
                if (in < from || in >= to)
                    continue;
                const uint8_t* p = &px[(size_t(y) * size_t(w) + size_t(x)) * 4];
                sum += (p[0] + p[1] + p[2]) / 3.0;
                ++n;
            }
        return sum / double(n);
    };
    const double edge = ring(painted, 0, 16), inside = ring(painted, 16, 48);
    EXPECT_LT(std::abs(edge - inside), 10.0) << edge << " along the edges, " << inside << " inside";

    PostArtOptions frameOnly;
    frameOnly.frame = post.frame;
    PostArtEngine engine;
    Pelor::DataStorage::PixelPlane plane(Pelor::DataStorage::rgba8Format, Pelor::ISize(w, h));
    setData(plane, plane.rect(), painted.data(), unsigned(w) * 4, Pelor::DataStorage::rgba8Format);
    ASSERT_TRUE(PostArtMakeResult(engine, frameOnly, plane.rect(), plane, plane, nullptr, nullptr));
    std::vector<uint8_t> framed(painted.size());
    getData(plane, plane.rect(), framed.data(), unsigned(w) * 4, Pelor::DataStorage::rgba8Format);
    EXPECT_GT(ring(framed, 0, 16), edge + 25) << "the frame's light bands";
}

} // namespace FactoryPresetsTestFile

// The factory preset files compiled into the program: each reads as a preset
// list of its style with the presets in their order, every option inside the
// style's own group, and writing the list back gives the file byte for byte.

#include "filter/window/PresetList.h"

#include <QBuffer>
#include <QFile>

#include <gtest/gtest.h>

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
        EXPECT_FALSE(presets[i].values.isEmpty()) << f.names[size_t(i)];
        for (const PresetValues::Entry& e : presets[i].values) {
            int group = 0;
            for (const PresetOption& o : presetOptionTable())
                if (o.code == e.code)
                    group = o.group;
            EXPECT_EQ(group, f.mode + 1) << f.names[size_t(i)] << " " << optionId(uint32_t(e.code)).toStdString();
        }
    }

    QBuffer out;
    out.open(QIODevice::WriteOnly);
    PresetListWriter writer;
    ASSERT_TRUE(writer.write(&out, presets, 0, mode));
    EXPECT_EQ(out.data().toStdString(), bytes.toStdString());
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

} // namespace FactoryPresetsTestFile

// Saved without their profile (UsedProfile false), PSD files whose layers
// keep blocks of the file (effects descriptors and the old effects block,
// fills, strokes) go out with those blocks as read but for their colours:
// every colour each holds, each stop of a gradient too, as Little CMS
// converts it from the file's profile into sRGB, in its own kind (RGB; a
// grey document's greys as the greys of sRGB; HSB as RGB; Lab as it is).
// psd-tools reads the colours of both files.

#include "tests/common/LcmsProfileBytes.h"
#include "tests/fileformat/psd/PsdTestSupport.h"

#include "fileformat/core/FileSaveOptionsPelor.h"
#include "fileformat/native/FileFormatPelor.h"

#include <QColor>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <lcms2.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace PsdKeptColoursTestFile {

namespace {

using Pelor::DataStorage::PixelPlane;
using namespace Pelor::Document;
using namespace Pelor::Test::Psd;

// The colours psd-tools reads in each layer's blocks that hold colours,
// one line a block: "C", the layer's index, the key and its colours in the
// order they are stored, ";"-separated, each its class and values (the
// old effects block's as "L" with the colour space and the four stored
// words); "F" first, the colour mode and whether the file has a profile;
// "E" ends a file.
const char* const kColours = R"(import warnings, logging
warnings.filterwarnings('ignore'); logging.disable(logging.CRITICAL)
from psd_tools import PSDImage
KEYS = [b'lfx2', b'lmfx', b'lfxs', b'SoCo', b'GdFl', b'vstk', b'vscg', b'artb', b'artd', b'abdd', b'lrFX']
CLASSES = {b'RGBC': (b'Rd  ', b'Grn ', b'Bl  '), b'Grsc': (b'Gry ',), b'CMYC': (b'Cyn ', b'Mgnt', b'Ylw ', b'Blck'),
           b'LbCl': (b'Lmnc', b'A   ', b'B   '), b'HSBC': (b'H   ', b'Strt', b'Brgh'), b'BkCl': ()}
FLOATS = {b'Rd  ': b'redFloat', b'Grn ': b'greenFloat', b'Bl  ': b'blueFloat'}
def colours(node, out):
    cid = getattr(node, 'classID', None)
    if cid in CLASSES:
        values = []
        for k in CLASSES[cid]:
            v = node.get(k)
            if v is None and k in FLOATS and node.get(FLOATS[k]) is not None:
                v = float(node.get(FLOATS[k])) * 255
            values.append('%.6f' % float(v) if v is not None else 'nan')
        out.append(' '.join([cid.decode()] + values))
        return
    if hasattr(node, 'items'):
        for _, v in node.items():
            colours(v, out)
    elif hasattr(node, '__iter__') and not isinstance(node, (str, bytes)):
        for v in node:
            colours(v, out)
def old(block, out):
    for _, v in block.items():
        for a in ('color', 'native_color', 'highlight_color', 'shadow_color', 'real_highlight_color',
                  'real_shadow_color'):
            c = getattr(v, a, None)
            if c is not None:
                out.append(' '.join(['L%d' % int(c.id)] + ['%d' % x for x in c.values]))
for path in sys.argv[1:]:
    p = PSDImage.open(path)
    print('F\t%d\t%d' % (int(p.color_mode), int(1039 in p.image_resources)))
    for n, l in enumerate(p.descendants()):
        b = l.tagged_blocks
        if not b:
            continue
        keys = [getattr(t, 'value', t) for t in b.keys()]
        for k in KEYS:
            if k in keys:
                out = []
                d = b.get_data(k)
                old(d, out) if k == b'lrFX' else colours(d, out)
                print('C\t%d\t%s\t%s' % (n, k.decode(), ';'.join(out)))
    print('E')
)";

struct FileColours {
    int mode = 0;
    bool profile = false;
    // By layer and key: the colours as psd-tools prints them.
    std::map<std::pair<int, QString>, QStringList> blocks;
};

std::vector<FileColours> psdToolsColours(const QStringList& paths)
{
    QByteArray out;
    if (!runPsdPython(QString::fromLatin1(kColours), paths, &out))
        return {};
    std::vector<FileColours> files(1);
    for (const QByteArray& line : out.split('\n')) {
        const QStringList f = QString::fromUtf8(line).split(QLatin1Char('\t'));
        if (f[0] == QLatin1String("E"))
            files.emplace_back();
        else if (f[0] == QLatin1String("F") && f.size() == 3)
            files.back().mode = f[1].toInt(), files.back().profile = f[2] == QLatin1String("1");
        else if (f[0] == QLatin1String("C") && f.size() == 4)
            files.back().blocks[{f[1].toInt(), f[2]}] =
                f[3].isEmpty() ? QStringList() : f[3].split(QLatin1Char(';'));
    }
    files.pop_back();
    return files.size() == size_t(paths.size()) ? files : std::vector<FileColours>();
}

// Little CMS's conversion of colours of a document's profile into sRGB, in
// double precision (perceptual; the profiles here are matrix and curve
// profiles, for which the intents agree).
class LittleCms {
public:
    LittleCms(const QByteArray& icc, bool grey)
    {
        cmsHPROFILE from = cmsOpenProfileFromMem(icc.constData(), cmsUInt32Number(icc.size()));
        cmsHPROFILE to = cmsCreate_sRGBProfile();
        if (from)
            m_transform = cmsCreateTransform(from, grey ? TYPE_GRAY_DBL : TYPE_RGB_DBL, to, TYPE_RGB_DBL,
                                             INTENT_PERCEPTUAL, 0);
        if (from)
            cmsCloseProfile(from);
        cmsCloseProfile(to);
    }
    ~LittleCms()
    {
        if (m_transform)
            cmsDeleteTransform(m_transform);
    }
    LittleCms(const LittleCms&) = delete;
    LittleCms& operator=(const LittleCms&) = delete;
    bool ok() const { return m_transform != nullptr; }
    // Fractions 0..1 in (one for grey), sRGB fractions out, held to 0..1.
    std::array<double, 3> operator()(const double* in) const
    {
        std::array<double, 3> out{};
        cmsDoTransform(m_transform, in, out.data(), 1);
        for (double& v : out)
            v = std::clamp(v, 0.0, 1.0);
        return out;
    }

private:
    cmsHTRANSFORM m_transform = nullptr;
};

// The value list of a colour as printed ("RGBC 200.0 40.0 10.0").
std::vector<double> valuesOf(const QString& colour)
{
    std::vector<double> values;
    const QStringList f = colour.split(QLatin1Char(' '));
    for (int k = 1; k < f.size(); ++k)
        values.push_back(f[k].toDouble());
    return values;
}

// The colour the save must hold for `was` (a colour of the file), as Little
// CMS converts it, in its own kind; `moved` tells whether it changes by
// more than a level. Empty where the save keeps it as it is.
struct Expected {
    std::vector<double> values;
    double tolerance = 0;
};

Expected expectedOf(const QString& was, int mode, const LittleCms& convert, bool& moved)
{
    const QString kind = was.section(QLatin1Char(' '), 0, 0);
    const std::vector<double> v = valuesOf(was);
    Expected e;
    std::array<double, 3> rgb{};
    if (mode == 3 && kind == QLatin1String("RGBC")) {
        const double in[3] = {v[0] / 255.0, v[1] / 255.0, v[2] / 255.0};
        rgb = convert(in);
        e.values = {rgb[0] * 255.0, rgb[1] * 255.0, rgb[2] * 255.0};
        e.tolerance = 1.0;
    } else if (mode == 3 && kind == QLatin1String("HSBC")) {
        // HSB of the document's RGB: through RGB (Qt's HSV) and back.
        const QColor hsb = QColor::fromHsvF(std::fmod(v[0], 360.0) / 360.0, v[1] / 100.0, v[2] / 100.0);
        const double in[3] = {hsb.redF(), hsb.greenF(), hsb.blueF()};
        rgb = convert(in);
        const QColor back = QColor::fromRgbF(rgb[0], rgb[1], rgb[2]).toHsv();
        e.values = {std::max(0.0, back.hueF()) * 360.0, back.saturationF() * 100.0, back.valueF() * 100.0};
        e.tolerance = 1.0;
    } else if (mode == 3 && kind.startsWith(QLatin1String("L0"))) {
        const double in[3] = {v[0] / 65535.0, v[1] / 65535.0, v[2] / 65535.0};
        rgb = convert(in);
        e.values = {rgb[0] * 65535.0, rgb[1] * 65535.0, rgb[2] * 65535.0, v[3]};
        e.tolerance = 257.0;
    } else if (mode == 1 && kind == QLatin1String("Grsc")) {
        // Ink in percent; the working RGB's grey is the green of sRGB.
        const double in[1] = {1.0 - v[0] / 100.0};
        rgb = convert(in);
        e.values = {(1.0 - rgb[1]) * 100.0};
        e.tolerance = 100.0 / 255.0;
    } else {
        return e;
    }
    moved = false;
    for (size_t k = 0; k < e.values.size(); ++k)
        moved = moved || std::abs(e.values[k] - v[k]) > 2 * e.tolerance;
    return e;
}

// A file of tests/data with a profile in place of its own.
QByteArray withProfile(const QByteArray& file, const QByteArray& icc)
{
    ResourceSection s = splitResources(file);
    const int at = resourceIndex(s, 1039);
    if (at < 0)
        return {};
    s.blocks[size_t(at)].data = icc;
    return joinResources(s);
}

// The doubles after each "KEYtype" of the bytes set to the value.
QByteArray withDoubles(QByteArray bytes, const QByteArray& keyAndType, double value)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &value, 8);
    for (int at = bytes.indexOf(keyAndType); at >= 0; at = bytes.indexOf(keyAndType, at + 1))
        for (int k = 0; k < 8; ++k)
            bytes[at + keyAndType.size() + k] = char(uint8_t(bits >> (56 - 8 * k)));
    return bytes;
}

// The documents through the native format saved without the profile,
// read back.
NamedDocumentList throughNativeWithoutProfile(const NamedDocumentList& documents, const PixelPlane& composite)
{
    Pelor::Document::FileFormat::FileFormatPelor format;
    auto options = Pelor::Test::Native::pelorOptions(format, 2);
    options->SetUsedProfile(false);
    format.PrepareDocumentForSave(Pelor::Document::FileFormat::FileSaveOptionsPtr(options.get()), documents, composite);
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    options->m_device = &out;
    EXPECT_TRUE(format.Save(Pelor::Document::FileFormat::FileSaveOptionsPtr(options.get()), nullptr));
    return Pelor::Test::Native::loadDocuments(bytes);
}

} // namespace

// The files of tests/data whose profile is not the working one and whose
// layers keep colours in their blocks (an Adobe RGB file of gradient
// strokes, gradient glows and the old effects block, saved as PSD and as
// PSB; one of fills, effects and old effects blocks; wide-gamut overlays
// and fills; a grey file of a dot-gain profile with a gradient fill; HSB
// strokes in an Adobe RGB file), saved without the profile as the
// converter saves them (two also through the native format saved without
// the profile, then as PSD): the save has no profile, each block of the file
// is in it, and each of its colours is the file's as Little CMS converts
// it (within a level of 8 bits), some of them moved. Before, an effects
// block whose colours converted was written from the layer: a gradient
// stroke (four stops) went out a solid colour, an outer glow without its
// gradient, and the layers drew 0.0145 off the save's merged image.
TEST(PsdKeptColours, WithoutTheProfileEveryKeptColourGoesAsLittleCmsConvertsIt)
{
    if (!havePsdTools())
        GTEST_SKIP() << "psd-tools (python3-psd-tools) is needed to read the saves' colours";
    const QByteArray params = testDataBytes("psd-peers/layer_params.psd.gz");
    ASSERT_FALSE(params.isEmpty());
    const QByteArray adobe = splitResources(params).blocks[size_t(resourceIndex(splitResources(params), 1039))].data;
    // The HSB strokes, white in the file, given a colour the conversion moves.
    QByteArray hsb = withProfile(testDataBytes("psd-peers/descriptors__stroke-color-descriptors-hsb-with-rgb-mode.psd.gz"),
                                 adobe);
    hsb = withDoubles(withDoubles(withDoubles(hsb, QByteArray("H   UntF#Ang"), 200.0), "Strtdoub", 70.0), "Brghdoub",
                      85.0);
    const struct {
        const char* name;
        QByteArray file;
        uint16_t version;
        // Saved without the profile through the native format first, then
        // as PSD (with the working profile the document then has).
        bool native = false;
    } rows[] = {
        {"layer_params.psd", params, 1},
        {"layer_params.psd as PSB", params, 2},
        {"layer_params.psd through the native format", params, 1, true},
        {"layer_comps.psd", testDataBytes("psd-peers/layer_comps.psd.gz"), 1},
        {"layer_comps.psd through the native format", testDataBytes("psd-peers/layer_comps.psd.gz"), 1, true},
        {"overlay-widegamut.psd", testDataBytes("psd-peers/overlay-widegamut.psd"), 1},
        {"soco16-green-widegamut.psd", testDataBytes("psd-peers/soco16-green-widegamut.psd"), 1},
        {"4x4_16bit_grayscale.psd", testDataBytes("psd-editor/4x4_16bit_grayscale.psd"), 1},
        {"HSB strokes in Adobe RGB", hsb, 1},
    };
    QTemporaryDir dir;
    QStringList paths;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_FALSE(row.file.isEmpty());
        LoadedDocument loaded = loadDocument(row.file, false);
        ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
        PixelPlane shown = CompositeDocuments(loaded.list);
        if (row.native) {
            loaded.list = throughNativeWithoutProfile(loaded.list, shown);
            ASSERT_EQ(loaded.list.documents.size(), 1u);
            loaded.document = loaded.list.documents.front().document;
            shown = CompositeDocuments(loaded.list);
        }
        QStringList told;
        const QByteArray saved =
            saveDocument(loaded.document, shown, row.version, false, row.native, true, &told);
        for (const QString& line : told)
            EXPECT_FALSE(line.contains(QLatin1String("as read is not saved"))) << line.toStdString();
        const std::string stem = std::to_string(paths.size());
        paths << writeTemp(dir, (stem + "-original.psd").c_str(), row.file)
              << writeTemp(dir, (stem + "-saved.ps" + (row.version == 2 ? "b" : "d")).c_str(), saved);
    }
    const std::vector<FileColours> read = psdToolsColours(paths);
    ASSERT_EQ(read.size(), size_t(paths.size())) << "psd-tools failed";
    int moved = 0;
    for (size_t r = 0; r < std::size(rows); ++r) {
        SCOPED_TRACE(rows[r].name);
        const FileColours& was = read[2 * r];
        const FileColours& is = read[2 * r + 1];
        ASSERT_TRUE(was.profile);
        EXPECT_EQ(is.profile, rows[r].native) << "the save has no profile (through the native format, the working one)";
        const ResourceSection section = splitResources(rows[r].file);
        const LittleCms convert(section.blocks[size_t(resourceIndex(section, 1039))].data, was.mode == 1);
        ASSERT_TRUE(convert.ok()) << "Little CMS reads the file's profile";
        int compared = 0;
        for (const auto& [where, colours] : was.blocks) {
            SCOPED_TRACE("layer " + std::to_string(where.first) + ", " + where.second.toStdString());
            const auto found = is.blocks.find(where);
            ASSERT_TRUE(found != is.blocks.end()) << "the block is in the save";
            ASSERT_EQ(found->second.size(), colours.size()) << "each of its colours";
            for (int k = 0; k < colours.size(); ++k) {
                SCOPED_TRACE(colours[k].toStdString() + " saved as " + found->second[k].toStdString());
                bool changed = false;
                const Expected want = expectedOf(colours[k], was.mode, convert, changed);
                const std::vector<double> got = valuesOf(found->second[k]);
                EXPECT_EQ(found->second[k].section(QLatin1Char(' '), 0, 0).toStdString(),
                          colours[k].section(QLatin1Char(' '), 0, 0).toStdString())
                    << "in its own kind";
                if (want.values.empty()) {
                    EXPECT_EQ(found->second[k].toStdString(), colours[k].toStdString()) << "kept as it is";
                    continue;
                }
                ASSERT_EQ(got.size(), want.values.size());
                for (size_t c = 0; c < got.size(); ++c)
                    EXPECT_NEAR(got[c], want.values[c], want.tolerance) << "value " << c;
                ++compared;
                moved += changed ? 1 : 0;
            }
        }
        EXPECT_GT(compared, 0) << "colours compared";
    }
    EXPECT_GE(moved, 50) << "colours the conversion moves";
}

} // namespace PsdKeptColoursTestFile

// Colours in a document's own profile through the native format:
//  - documents of a profile other than the built-in one of their kind (a
//    wide-gamut RGB, a grey of gamma 1) whose shapes hold colours in that
//    profile, in gamut and out of sRGB's: read back as they were, values and
//    profile; a reader that passes the table of those colours over (an older
//    one) reads the records, in the built-in profile of their kind, as Little
//    CMS converts the colours there;
//  - PSD files of a wide-gamut document, a 16-bit fill record without pixels
//    and colour overlays in and out of sRGB's gamut: drawn alike directly,
//    through the native format and through it then PSD, as the merged image
//    the original holds (read by psd-tools), and saved as PSD (directly or
//    through the native format) with the descriptor colours psd-tools reads
//    in the original;
//  - the table of those colours damaged byte by byte or listed under other
//    ids: told, or drawn as the intact file.

#include "NativeFixtureWriter.h"
#include "NativeTestSupport.h"
#include "cmm/manager/ManagerProfile.h"
#include "document/layers/ShapesLayer.h"
#include "fileformat/core/FileFormatBase.h"
#include "tests/common/EmbeddedProfiles.h"
#include "tests/common/TestSupport.h"
#include "tests/fileformat/psd/PsdTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace NativeColourRecordsTestFile {

namespace {

using namespace Pelor::Test::Native;
using Pelor::DPoint;
using Pelor::ISize;
using Pelor::DataStorage::ColorExchange;
using Pelor::Document::DocumentData;
using Pelor::Document::Layer;
using Pelor::Document::NamedDocumentList;
using Pelor::Document::ShapesLayer;

QByteArray colourFile(const char* name)
{
    QFile file(QString::fromStdString(Pelor::Test::dataFile(std::string("colour/") + name).string()));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct ProfileCase {
    const char* name;
    const char* profile;
    uint32_t channels;
    int kind;
    // The colours of the shapes: fill, stroke and three gradient stops.
    std::vector<std::vector<float>> colours;
};

void PrintTo(const ProfileCase& c, std::ostream* out) { *out << c.name; }

const ProfileCase kProfiles[] = {
    {"wide-gamut RGB", "compatibleWithAdobeRGB1998.icc", 0x201C, Pelor::DataStorage::ColorSpace_RGB,
     {{0.0f, 1.0f, 0.0f}, {200 / 255.0f, 40 / 255.0f, 10 / 255.0f}, {0.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.0f},
      {0.25f, 0.5f, 0.75f}}},
    {"grey of gamma 1", "Gray.icc", 0x2002, Pelor::DataStorage::ColorSpace_Gray,
     {{0.906f}, {0.2f}, {0.0088f}, {0.5f}, {1.0f}}},
};

ColorExchange colourOf(int kind, const std::vector<float>& values, const Pelor::CMM::cProfile::ptr_t& profile)
{
    ColorExchange c(kind);
    for (size_t k = 0; k < values.size(); ++k)
        c.values[k] = values[k];
    c.profile = profile;
    return c;
}

DocumentData::ptr_t shapesDocument(const ProfileCase& c, const Pelor::CMM::cProfile::ptr_t& profile)
{
    DocumentData::ptr_t document(new DocumentData());
    document->SetSize(ISize(40, 30));
    document->SetChannels(c.channels);
    document->SetProfile(profile);
    auto* shapes = new ShapesLayer();
    Layer::ptr_t layer(shapes);
    shapes->SetName(QStringLiteral("Shapes"));
    ShapesLayer::sDataHolder::ptr_t data(new ShapesLayer::sDataHolder());
    data->paths->push_back(rectanglePath(20, 10));
    data->position = DPoint(5, 5);
    data->fill.mode = 2;
    data->fill.color = colourOf(c.kind, c.colours[0], profile);
    data->stroke.mode = 1;
    data->stroke.width = 2;
    data->stroke.color = colourOf(c.kind, c.colours[1], profile);
    data->fill.gradient.points.clear();
    for (size_t k = 2; k < c.colours.size(); ++k) {
        Pelor::DataStorage::GradientData::Point point;
        point.position = float(k - 2) / float(c.colours.size() - 3);
        point.color = colourOf(c.kind, c.colours[k], profile);
        data->fill.gradient.points.push_back(point);
    }
    shapes->SetData(data);
    document->AddLayer(layer, 0, 0, 1);
    return document;
}

std::vector<ColorExchange> shapesColours(const DocumentData& document)
{
    const auto* shapes = qobject_cast<const ShapesLayer*>(document.Root()->Children().front().get());
    std::vector<ColorExchange> out;
    if (!shapes || !shapes->Data())
        return out;
    out.push_back(shapes->Data()->fill.color);
    out.push_back(shapes->Data()->stroke.color);
    for (const auto& point : shapes->Data()->fill.gradient.points)
        out.push_back(point.color);
    return out;
}

// Little CMS's conversion of the values from the profile's bytes into the
// built-in profile of the kind (its bytes from the colour engine), floats,
// perceptual with black-point compensation, unoptimised; clamped to 0..1
// as the record stores them.
std::vector<float> lcmsConverted(const QByteArray& from, const QByteArray& to, int kind, const std::vector<float>& v)
{
    const std::unique_ptr<void, int (*)(cmsHPROFILE)> source(cmsOpenProfileFromMem(from.constData(), from.size()),
                                                             cmsCloseProfile);
    const std::unique_ptr<void, int (*)(cmsHPROFILE)> target(cmsOpenProfileFromMem(to.constData(), to.size()),
                                                             cmsCloseProfile);
    if (!source || !target)
        return {};
    const cmsUInt32Number type = kind == Pelor::DataStorage::ColorSpace_Gray ? TYPE_GRAY_FLT : TYPE_RGB_FLT;
    cmsHTRANSFORM t = cmsCreateTransform(source.get(), type, target.get(), type, INTENT_PERCEPTUAL,
                                         cmsFLAGS_BLACKPOINTCOMPENSATION | cmsFLAGS_NOOPTIMIZE);
    if (!t)
        return {};
    std::vector<float> out(v.size());
    cmsDoTransform(t, v.data(), out.data(), 1);
    cmsDeleteTransform(t);
    for (float& x : out)
        x = std::clamp(x, 0.0f, 1.0f);
    return out;
}

class NativeOwnSpaceColours : public ::testing::TestWithParam<ProfileCase> {};

// Saved and read back, every colour is the one the document held, in its
// profile; without the table (as an older reader reads it) the records
// give the colours in the built-in profile, as Little CMS converts them.
TEST_P(NativeOwnSpaceColours, ComeBackAsTheDocumentHeldThem)
{
    const ProfileCase& c = GetParam();
    const QByteArray icc = colourFile(c.profile);
    const Pelor::CMM::cProfile::ptr_t profile = Pelor::Test::profileOfBytes(icc);
    ASSERT_TRUE(profile);
    NamedDocumentList list;
    list.documents.push_back({shapesDocument(c, profile), QString()});
    list.current = 0;
    const QByteArray file =
        saveDocuments(list, PixelPlane(c.channels, -1, ISize(40, 30)), 2, false);
    QString error;
    const NamedDocumentList back = loadDocuments(file, &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    const DocumentData& read = *back.documents.front().document;
    const std::vector<ColorExchange> colours = shapesColours(read);
    ASSERT_EQ(colours.size(), c.colours.size());
    for (size_t k = 0; k < colours.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(colours[k].colorSpace, c.kind);
        EXPECT_EQ(colours[k].profile, read.Profile()) << "in the document's profile";
        for (size_t v = 0; v < c.colours[k].size(); ++v)
            EXPECT_EQ(colours[k].values[v], c.colours[k][v]);
    }

    BlockTree tree = blockTree(file);
    bool table = false;
    tree.forEach([&](BlockTree& block) {
        for (BlockTree& sub : block.subs)
            if (sub.id == 0x7F0007) {
                sub.id = 0x7F00FF;
                table = true;
            }
    });
    ASSERT_TRUE(table) << "the document block holds the table";
    const NamedDocumentList older = loadDocuments(tree.bytes(), &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    const std::vector<ColorExchange> records = shapesColours(*older.documents.front().document);
    ASSERT_EQ(records.size(), c.colours.size());
    auto* manager = Pelor::DataStorage::cManagerCMM_Profile::Instance();
    ASSERT_TRUE(manager);
    const QByteArray builtIn = Pelor::Document::FileFormat::SerializedProfile(
        manager->GetProfile(Pelor::DataStorage::cManagerCMM_Profile::DefaultProfileName(c.kind)));
    for (size_t k = 0; k < records.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_FALSE(records[k].profile) << "a record holds no profile";
        const std::vector<float> expected = lcmsConverted(icc, builtIn, c.kind, c.colours[k]);
        ASSERT_EQ(expected.size(), c.colours[k].size());
        for (size_t v = 0; v < expected.size(); ++v)
            EXPECT_NEAR(records[k].values[v], expected[v], 2e-3);
    }
}

INSTANTIATE_TEST_SUITE_P(Profiles, NativeOwnSpaceColours, ::testing::ValuesIn(kProfiles),
                         Pelor::Test::Psd::CaseName());

// The descriptor colours of a PSD's layers as psd-tools reads them (fill
// blocks and effects, tab-separated per layer), then the merged image it
// reads as RGB bytes in base64 on a line of its own.
const char* const kColours = R"(from psd_tools import PSDImage
from psd_tools.constants import Tag
import base64
def numbers(d):
    return ' '.join('%s %.3f' % (k.decode().strip(), float(d[k])) for k in sorted(d.keys()))
for path in sys.argv[1:]:
    image = PSDImage.open(path)
    for l in image.descendants():
        parts = [l.name]
        b = l.tagged_blocks
        if b and Tag.SOLID_COLOR_SHEET_SETTING in b:
            parts.append('fill ' + numbers(b.get_data(Tag.SOLID_COLOR_SHEET_SETTING)[b'Clr ']))
        for e in l.effects:
            parts.append(e.__class__.__name__ + ' ' + numbers(e.color))
        print('L\t' + '\t'.join(parts))
    merged = image.topil().convert('RGB')
    print('C\t' + base64.b64encode(merged.tobytes()).decode())
)";

struct PsdColours {
    QStringList layers;
    QByteArray composite;
};

std::vector<PsdColours> psdColours(const std::vector<QByteArray>& files)
{
    QTemporaryDir dir;
    QStringList paths;
    for (size_t k = 0; k < files.size(); ++k)
        paths << Pelor::Test::Psd::writeTemp(dir, ("colours" + std::to_string(k) + ".psd").c_str(), files[k]);
    QByteArray out;
    if (!Pelor::Test::Psd::runPsdPython(QString::fromLatin1(kColours), paths, &out))
        return {};
    std::vector<PsdColours> readings(1);
    for (const QByteArray& line : out.split('\n')) {
        if (line.startsWith("L\t")) {
            readings.back().layers << QString::fromUtf8(line.mid(2));
        } else if (line.startsWith("C\t")) {
            readings.back().composite = QByteArray::fromBase64(line.mid(2));
            readings.emplace_back();
        }
    }
    readings.pop_back();
    return readings.size() == files.size() ? readings : std::vector<PsdColours>();
}

// Our composite of a document as 8-bit RGB in the document's space.
QByteArray rgbBytes(const DocumentData::ptr_t& document)
{
    NamedDocumentList list = Pelor::Test::Psd::documentList(document);
    const PixelPlane composite = Pelor::Document::CompositeDocuments(list);
    QByteArray bytes(composite.width() * composite.height() * 3, '\0');
    Pelor::DataStorage::getData(composite, composite.rect(), bytes.data(), unsigned(composite.width() * 3),
                                Pelor::DataStorage::PixelFormat({2, 3, 4}, -1));
    return bytes;
}

int largestDifference(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return 256;
    int most = 0;
    for (int k = 0; k < a.size(); ++k)
        most = std::max(most, std::abs(int(uint8_t(a[k])) - int(uint8_t(b[k]))));
    return most;
}

// A document whose profile is the built-in one of its kind (a Lab or an sRGB
// document, as a file without a profile reads), whose colour records hold
// their values in that very profile: its colours come back in the
// document's profile, so that they draw as they did before the save (a
// 16-bit fill drawn from its data, the same samples), with the values they
// had, those a little past 0 to 1 as a file's rounding leaves them too
// (1.0000029: 255.00073 of 255), and none past them differently.
TEST(NativeOwnSpaceColours, ColoursOfADocumentInTheBuiltInProfileComeBackInIt)
{
    auto* manager = Pelor::DataStorage::cManagerCMM_Profile::Instance();
    ASSERT_TRUE(manager);
    const ProfileCase cases[] = {
        {"Lab", "", 0x2E00, Pelor::DataStorage::ColorSpace_LAB,
         {{0.353f, 0.737f, 0.185f}, {1.0000029f, 0.5f, 0.5f}, {0.0f, 0.25f, 1.0f}, {0.5f, 0.9999989f, 0.5f},
          {0.971f, 0.417f, 0.872f}}},
        {"sRGB", "", 0x201C, Pelor::DataStorage::ColorSpace_RGB,
         {{1.0000029f, 0.9999989f, 1.0000035f}, {0.2f, 0.4f, 0.6f}, {0.0f, 0.0f, 1.0f}, {-0.0000011f, 0.5f, 1.0f},
          {0.25f, 0.5f, 0.75f}}},
    };
    for (const ProfileCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Pelor::CMM::cProfile::ptr_t profile =
            manager->GetProfile(Pelor::DataStorage::cManagerCMM_Profile::DefaultProfileName(c.kind));
        ASSERT_TRUE(profile);
        for (const bool stored : {false, true}) {
            SCOPED_TRACE(stored ? "the profile stored" : "no profile stored");
            NamedDocumentList list;
            list.documents.push_back({shapesDocument(c, profile), QString()});
            list.current = 0;
            FF::FileFormatPelor format;
            auto options = pelorOptions(format, 2);
            options->m_writePreview = false;
            options->SetUsedProfile(stored);
            format.PrepareDocumentForSave(FF::FileSaveOptionsPtr(options.get()), list,
                                          PixelPlane(c.channels, -1, ISize(40, 30)));
            Memory out;
            options->m_device = &out.buffer;
            ASSERT_TRUE(format.Save(FF::FileSaveOptionsPtr(options.get()), nullptr))
                << format.ErrorText().toStdString();
            QString error;
            const NamedDocumentList back = loadDocuments(out.data, &error);
            ASSERT_TRUE(error.isEmpty()) << error.toStdString();
            const DocumentData& read = *back.documents.front().document;
            const std::vector<ColorExchange> colours = shapesColours(read);
            ASSERT_EQ(colours.size(), c.colours.size());
            for (size_t k = 0; k < colours.size(); ++k) {
                SCOPED_TRACE(k);
                EXPECT_EQ(colours[k].colorSpace, c.kind);
                EXPECT_EQ(colours[k].profile, read.Profile()) << "in the document's profile";
                for (size_t v = 0; v < c.colours[k].size(); ++v)
                    EXPECT_EQ(colours[k].values[v], c.colours[k][v]);
            }
        }
    }
}

// The document block's table of colours in their own space, damaged as a
// file can be: each of its bytes changed (its bits flipped), or the table
// listed under another id (the miter limit's 0x7F0004, the first and last
// ids of the private range, one no reader knows yet, other private ids and
// the earlier ids 51 to 55). Every mutant is refused or read with damage
// that says so, or is drawn as the intact file (within a level: a value's
// low bits); never a silently other picture, as the wide-gamut green (0,
// 255, 0) drawn from its clipped record. A table relabelled with another
// known id is damage; under an id no reader of this version knows it is a
// later version's block, passed over with a note naming the id.
TEST(NativeOwnSpaceColours, ADamagedTableIsToldOrReadAsTheIntactOne)
{
    const Pelor::Test::Psd::LoadedDocument psd =
        Pelor::Test::Psd::loadDocument(colourFile("soco16-green-widegamut.psd"), false);
    ASSERT_TRUE(psd.ok) << psd.error.toStdString();
    NamedDocumentList list = Pelor::Test::Psd::documentList(psd.document);
    const QByteArray intact = saveDocuments(list, Pelor::Document::CompositeDocuments(list), 2);
    const LoadReport sound = loadReporting(intact);
    ASSERT_TRUE(sound.ok && sound.warnings.isEmpty()) << sound.warnings.join(QLatin1Char('\n')).toStdString();
    const QByteArray drawn = rgbBytes(sound.document);
    BlockTree file = blockTree(intact);
    BlockTree* document = file.find(0x800017);
    ASSERT_TRUE(document);
    BlockTree* table = document->find(0x7F0007);
    ASSERT_TRUE(table) << "the document holds no table";
    const QByteArray bytes = table->header;
    // Without its table the file draws the fill otherwise: the mutants
    // below can tell.
    {
        BlockTree without = file;
        BlockTree* inner = without.find(0x800017);
        inner->subs.erase(std::find_if(inner->subs.begin(), inner->subs.end(),
                                       [](const BlockTree& b) { return b.id == 0x7F0007; }));
        const LoadReport bare = loadReporting(without.bytes());
        ASSERT_TRUE(bare.ok);
        EXPECT_GT(largestDifference(rgbBytes(bare.document), drawn), 50);
    }
    // A change may pass without a word only in the three low bytes of a
    // value (an entry: an 8-byte offset, a length and a kind byte, three
    // floats), where it moves the value by a level or less.
    struct Mutant {
        std::string name;
        QByteArray file;
        bool mayPass;
        bool knownId = false; // listed under an id of this reader's
        bool laterId = false; // listed under an id no owner holds
        uint32_t id = 0x7F0007;
    };
    std::vector<Mutant> mutants;
    for (int k = 0; k < bytes.size(); ++k) {
        table->header = bytes;
        table->header[k] = char(~uint8_t(bytes[k]));
        const int inEntry = (k - 4) % 22;
        const bool lowValueByte = k >= 4 && inEntry >= 10 && (inEntry - 10) % 4 != 3;
        mutants.push_back({"byte " + std::to_string(k) + " changed", file.bytes(), lowValueByte});
    }
    table->header = bytes;
    for (const uint32_t id : {0x7F0004u, 0x7F0000u, 0x7FFFFFu, 0x7F0009u, 0x7F0001u, 0x7F0002u, 0x7F0008u, 51u, 52u,
                              53u, 54u, 55u}) {
        table->id = id;
        const bool known = id != 0x7F0000u && id != 0x7FFFFFu;
        mutants.push_back({"listed as block " + std::to_string(id), file.bytes(), false, known, !known, id});
    }
    for (const Mutant& m : mutants) {
        SCOPED_TRACE(m.name);
        const LoadReport read = loadReporting(m.file);
        const QString warnings = read.warnings.join(QLatin1Char('\n'));
        const QString notes = read.notes.join(QLatin1Char('\n'));
        if (m.laterId) {
            ASSERT_TRUE(read.ok) << read.error.toStdString();
            EXPECT_TRUE(read.warnings.isEmpty()) << warnings.toStdString();
            EXPECT_TRUE(notes.contains(QStringLiteral("block 0x%1 of ").arg(m.id, 0, 16)) &&
                        notes.contains(QLatin1String("a later version's data")) &&
                        notes.contains(QLatin1String("the block is passed over")))
                << notes.toStdString();
            continue;
        }
        EXPECT_TRUE(read.notes.isEmpty()) << notes.toStdString();
        if (read.ok && read.warnings.isEmpty()) {
            EXPECT_TRUE(m.mayPass) << "read without a word";
            EXPECT_LE(largestDifference(rgbBytes(read.document), drawn), 1) << "another picture without a word";
        } else if (read.ok) {
            EXPECT_TRUE(warnings.contains(QLatin1String("colours in its own space")) ||
                        warnings.contains(QLatin1String("the block is passed over")))
                << warnings.toStdString();
        }
        if (m.knownId) {
            EXPECT_FALSE(warnings.contains(QLatin1String("does not know"))) << warnings.toStdString();
        }
    }
}

// A wide-gamut document's fill record without pixels (16-bit) and colour
// overlays in and out of sRGB's gamut: our composite directly, through the
// native format and through it then PSD is the merged image psd-tools reads
// in the original (within a level), and the PSDs saved directly and through the
// native format hold the descriptor colours psd-tools reads in the
// original.
TEST(NativeOwnSpaceColours, AWideGamutPsdKeepsItsColoursThroughTheFormat)
{
    for (const char* name : {"soco16-green-widegamut.psd", "overlay-widegamut.psd"}) {
        SCOPED_TRACE(name);
        const QByteArray original = colourFile(name);
        ASSERT_FALSE(original.isEmpty());
        const Pelor::Test::Psd::LoadedDocument direct = Pelor::Test::Psd::loadDocument(original, false);
        ASSERT_TRUE(direct.ok) << direct.error.toStdString();
        const DocumentData::ptr_t native = Pelor::Test::Psd::throughNative(direct.document);
        ASSERT_TRUE(native);
        NamedDocumentList nativeList = Pelor::Test::Psd::documentList(native);
        const QByteArray viaNative = Pelor::Test::Psd::saveDocument(
            native, Pelor::Document::CompositeDocuments(nativeList), 1, false, true);
        NamedDocumentList directList = Pelor::Test::Psd::documentList(direct.document);
        const QByteArray directly = Pelor::Test::Psd::saveDocument(
            direct.document, Pelor::Document::CompositeDocuments(directList), 1, false, true);
        const Pelor::Test::Psd::LoadedDocument again = Pelor::Test::Psd::loadDocument(viaNative, false);
        ASSERT_TRUE(again.ok) << again.error.toStdString();
        if (!Pelor::Test::Psd::havePsdTools())
            GTEST_SKIP() << "psd-tools (python3-psd-tools) is needed to read the files";
        const std::vector<PsdColours> readings = psdColours({original, directly, viaNative});
        ASSERT_EQ(readings.size(), 3u);
        for (const auto& [what, document] : {std::pair{"directly", direct.document}, std::pair{"through .pelor", native},
                                             std::pair{"through .pelor then .psd", again.document}}) {
            SCOPED_TRACE(what);
            EXPECT_LE(largestDifference(rgbBytes(document), readings[0].composite), 1);
        }
        for (size_t n : {size_t(1), size_t(2)}) {
            SCOPED_TRACE(n == 1 ? "saved directly" : "saved through .pelor");
            EXPECT_EQ(readings[n].layers.join(QLatin1Char('\n')).toStdString(),
                      readings[0].layers.join(QLatin1Char('\n')).toStdString());
        }
    }
}


// Every descriptor colour of a PSD's layers as psd-tools reads it: each
// colour object (RGB, CMYK, grey, Lab, HSB) anywhere in a tagged block's
// descriptor, with the layer, the block and its place, one a line.
const char* const kEveryColour = R"(from psd_tools import PSDImage
from collections.abc import Mapping
def colours(obj, path, out):
    if isinstance(obj, Mapping):
        items = list(obj.items())
        if getattr(obj, 'classID', None) in (b'RGBC', b'CMYC', b'Grsc', b'LbCl', b'HSBC'):
            out.append(path + ' ' + ' '.join('%s %.3f' % (k.decode('latin1'), float(v)) for k, v in sorted(items)))
            return
        for k, v in items:
            colours(v, path + '/' + (k.decode('latin1') if isinstance(k, bytes) else str(k)), out)
    elif isinstance(obj, (list, tuple)):
        for i, v in enumerate(obj):
            colours(v, path + '/%d' % i, out)
for path in sys.argv[1:]:
    out = []
    for l in PSDImage.open(path).descendants():
        if l.tagged_blocks:
            for key in l.tagged_blocks.keys():
                colours(l.tagged_blocks.get_data(key), l.name + ':' + str(key), out)
    print('\n'.join(out))
    print('=')
)";

// Every editor file and the wide-gamut ones: the same picture directly,
// through the native format and through it then PSD, and saved as PSD
// directly and through the native format, the same descriptor colours as
// psd-tools reads them.
TEST(NativeOwnSpaceColours, EveryEditorFileKeepsItsPictureAndColoursThroughTheFormat)
{
    QStringList names;
    const QDir editor(QString::fromStdString(Pelor::Test::dataFile("psd-editor").string()));
    for (const QString& file : editor.entryList({QStringLiteral("*.psd")}, QDir::Files, QDir::Name))
        names << editor.filePath(file);
    for (const char* name : {"soco16-green-widegamut.psd", "overlay-widegamut.psd"})
        names << QString::fromStdString(Pelor::Test::dataFile(std::string("colour/") + name).string());
    ASSERT_GE(names.size(), 20);
    std::vector<QByteArray> saves;
    for (const QString& path : names) {
        SCOPED_TRACE(path.toStdString());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const Pelor::Test::Psd::LoadedDocument direct = Pelor::Test::Psd::loadDocument(file.readAll(), false);
        ASSERT_TRUE(direct.ok) << direct.error.toStdString();
        const DocumentData::ptr_t native = Pelor::Test::Psd::throughNative(direct.document);
        ASSERT_TRUE(native);
        NamedDocumentList directList = Pelor::Test::Psd::documentList(direct.document);
        NamedDocumentList nativeList = Pelor::Test::Psd::documentList(native);
        const PixelPlane before = Pelor::Document::CompositeDocuments(directList);
        const PixelPlane through = Pelor::Document::CompositeDocuments(nativeList);
        EXPECT_TRUE(planesIdentical(through, before)) << "through .pelor";
        saves.push_back(Pelor::Test::Psd::saveDocument(direct.document, before, 1, false, true));
        saves.push_back(Pelor::Test::Psd::saveDocument(native, through, 1, false, true));
        const Pelor::Test::Psd::LoadedDocument again = Pelor::Test::Psd::loadDocument(saves.back(), false);
        ASSERT_TRUE(again.ok) << again.error.toStdString();
        NamedDocumentList againList = Pelor::Test::Psd::documentList(again.document);
        // A pattern fill goes out as its pixels under its vector mask, which
        // the read applies to them again: within a few levels at its edge.
        const PixelPlane back = Pelor::Document::CompositeDocuments(againList);
        if (path.endsWith(QLatin1String("vector-mask2.psd"))) {
            EXPECT_LE(Pelor::Test::Psd::maxDifferenceOverWhite(Pelor::Test::Psd::rgbaFloats(back),
                                                               Pelor::Test::Psd::rgbaFloats(before)),
                      0.03)
                << "through .pelor then .psd";
        } else {
            EXPECT_TRUE(planesIdentical(back, before)) << "through .pelor then .psd";
        }
    }
    if (!Pelor::Test::Psd::havePsdTools())
        GTEST_SKIP() << "psd-tools (python3-psd-tools) is needed to read the colours";
    QTemporaryDir dir;
    QStringList paths;
    for (size_t k = 0; k < saves.size(); ++k)
        paths << Pelor::Test::Psd::writeTemp(dir, ("save" + std::to_string(k) + ".psd").c_str(), saves[k]);
    QByteArray out;
    ASSERT_TRUE(Pelor::Test::Psd::runPsdPython(QString::fromLatin1(kEveryColour), paths, &out));
    const QList<QByteArray> listings = out.split('=');
    ASSERT_GE(listings.size(), qsizetype(saves.size()));
    EXPECT_GE(out.count('\n'), 60) << "the files' colours are read";
    for (int k = 0; k + 1 < int(saves.size()); k += 2) {
        SCOPED_TRACE(names[k / 2].toStdString());
        EXPECT_EQ(listings[k + 1].trimmed().toStdString(), listings[k].trimmed().toStdString());
    }
}

} // namespace

} // namespace NativeColourRecordsTestFile

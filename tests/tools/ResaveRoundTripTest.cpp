// The layered formats' round trip (ResaveRoundTrip.h) on the seeds of its
// harness (tests/fuzz/tools/seeds/fuzz_resave.py): native documents, PSD
// and PSB files, each read, saved through its own format as the converter
// saves it, read back and saved again to the same bytes.

#include "tests/common/SourceTree.h"
#include "tests/tools/ResaveRoundTrip.h"

#include "datastorage/channels/DataChannel.h"
#include "datastorage/core/ElementTypes.h"
#include "datastorage/planes/PixelPlane.h"
#include "document/DocumentData.h"
#include "document/combiner/LayerCombiner.h"
#include "document/layers/LayerGroup.h"
#include "document/layers/RasterLayer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>
#include <iterator>
#include <string>

namespace {

void app()
{
    if (QCoreApplication::instance())
        return;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "test_tools_resave";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);
}

// Every seed with the save options a harness input chooses beside its
// format: the defaults, the profile left out (the layers, their colours and
// the file's own picture in the working profile), and everything else left
// out (the PSD flat, without alpha, metadata or paths). PSD and PSB seeds also
// go through the native format, whose file saves again as itself.
TEST(ResaveRoundTrip, EverySeedOfTheHarnessSavesTheSameBytesTwice)
{
    app();
    QTemporaryDir seeds, work;
    ASSERT_TRUE(seeds.isValid() && work.isValid());
    QProcess generator;
    generator.start(QStringLiteral("python3"),
                    {QString::fromStdString(Pelor::Test::sourceFile("tests/fuzz/tools/seeds/fuzz_resave.py").string()),
                     seeds.path(), QStringLiteral("--all")});
    ASSERT_TRUE(generator.waitForFinished(60000));
    ASSERT_EQ(generator.exitCode(), 0) << generator.readAllStandardError().toStdString();
    const size_t formats = std::size(Pelor::Test::kResaveFormats);
    int compared = 0, seen = 0;
    for (const QString& name : QDir(seeds.path()).entryList(QDir::Files, QDir::Name)) {
        QFile file(QDir(seeds.path()).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        QByteArray bytes = file.readAll();
        ASSERT_FALSE(bytes.isEmpty()) << name.toStdString();
        const uint8_t format = uint8_t(uint8_t(bytes[0]) % formats);
        ++seen;
        for (const unsigned bits : {0u, 1u, 30u}) {
            bytes[0] = char(uint8_t(format + formats * bits));
            const Pelor::Test::ResaveResult r = Pelor::Test::resaveInput(
                reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()), work.path());
            compared += r.compared && bits == 0;
            EXPECT_EQ(r.fault, "") << name.toStdString() << ", options " << bits;
            if (std::getenv("RESAVE_LIST"))
                std::printf("SEED %s %u %s %s\n", qPrintable(name), bits, r.compared ? "compared" : "not-read",
                            r.fault.empty() ? "same" : r.fault.c_str());
        }
    }
    // The corpora hold hostile files that do not read; most of the seeds
    // read and go round.
    EXPECT_GE(seen, 90);
    EXPECT_GE(compared, 70);
}

// Files whose two saves once differed, each for a cause of its own, named
// here so that no change of the seeds leaves them out: a PSD whose read
// selects no layer (the save named the bottom layer as its target, which
// the read of the save then selected), pattern fills saved as pixels under
// their vector mask where the other program's edge is wider than the mask
// drawn here (the edge pixels cannot be drawn again through the mask, which
// goes out turned off), and a native document whose shapes' stroke is wider
// than the stroke record holds (read as the record would hold it).
TEST(ResaveRoundTrip, FilesWhoseSavesOnceDifferedSaveTheSameBytesTwice)
{
    app();
    struct Case {
        const char* file;
        int format; // the byte choosing the format, or -1 where the file has it
    };
    const Case cases[] = {
        {"tests/fuzz/tools/corpus/fuzz_resave/psd-no-selection-439c9542", -1},
        {"tests/fuzz/tools/corpus/fuzz_resave/psd-no-selection-73937deb", -1},
        {"tests/data/psd-editor/vector-mask2.psd", 1},
        {"tests/fuzz/fileformat/corpus/fuzz_native_read/kinds-hostile-6.pelor", 0},
        // Effects in the document's global light: the save writes the light
        // back, so the read of the save draws them as the first read did.
        {"tests/data/faults/psd_shadow_glow_falloff.psd", 1},
        // A gradient fill whose damaged descriptor gives no stops: drawn as
        // the default gradient, it was held without stops, and the native
        // file's reader gave it the default ones.
        {"tests/fuzz/tools/corpus/fuzz_resave/psd-gradient-fill-without-stops", -1},
        // A hue/saturation block of values past the adjustment's ranges,
        // which the native file's reader held to them.
        {"tests/fuzz/tools/corpus/fuzz_resave/psd-huesaturation-past-its-ranges", -1},
        // A resolution below the resolution resource's step, which the save
        // wrote as 0 and the read of the save took for none.
        {"tests/fuzz/tools/corpus/fuzz_resave/psd-resolution-below-its-step", -1},
        // A resolution per centimetre the save wrote to the Exif block in
        // full and to the resolution resource to its step: the read of the
        // save took the two for different values, and its save wrote others.
        {"tests/fuzz/tools/corpus/fuzz_resave/psd-resolution-in-centimetres", -1},
        // A solid colour whose descriptor value is past a float's range: the
        // document held it infinite, and the native file's reader took the
        // value it wrote for 0.
        {"tests/fuzz/tools/corpus/fuzz_resave/psd-colour-beyond-a-float", -1},
        // A colour overlay whose colour item is damaged, in a document of a
        // wide-gamut profile: its own colour was drawn as the screen's red
        // and written as values the read of the save took in the document's
        // space.
        {"tests/fuzz/tools/corpus/fuzz_resave/psd-effect-without-its-colour", -1},
        // A shape whose record is damaged (vector-mask flags past 0x7), saved
        // as its pixels: the record went out with the pixels marked
        // irrelevant, which the read of the save, a pixel layer, did not keep.
        {"tests/fuzz/tools/corpus/fuzz_resave/psd-shape-without-its-record", -1},
        // A shape whose paths start within a millionth of a pixel of the
        // origin, which moving paths passes over: placed again at every
        // read, its position moved by that corner and its paths did not.
        {"tests/fuzz/tools/corpus/fuzz_resave/psd-shape-a-hair-off-the-origin", -1},
        // A layer named "</Layer group>" whose section block is damaged, read
        // as a layer: saved without a section block, the read of the save
        // took it for a divider by its name and dropped it.
        {"tests/fuzz/tools/corpus/fuzz_resave/psd-layer-named-as-a-divider", -1},
        // Fills whose colour block is damaged (one dissolved), kept as their
        // pixels: their vector mask, not applied to the pixels it already
        // shapes, went out on, and the read of the save cut them to it.
        {"tests/fuzz/tools/corpus/fuzz_resave/psd-colour-fill-that-cannot-be-read", -1},
        {"tests/fuzz/tools/corpus/fuzz_resave/psd-dissolved-fill-that-cannot-be-read", -1},
        // A text's default size of more digits than its markup says it
        // with: the read of the save gave its characters a size of their own.
        {"tests/fuzz/tools/corpus/fuzz_resave/pelor-text-size-of-many-digits", -1},
        // A 32-bit gradient fill whose name-source block holds a key of no
        // characters: the record the read kept with it was one no save
        // writes, so that the native save dropped it, and its read drew the
        // gradient with its ends off whole pixels (the layer's plane and
        // picture differed) and the PSD save wrote the fill as pixels.
        {"tests/fuzz/tools/corpus/fuzz_resave/psd-32-bit-gradient-fill-of-a-damaged-source-key", -1},
        // A native document whose channels carry the mask bit, with a
        // layer of other colour channels and no mask: the layer took the
        // document's channels, its mask bit among them, and lost it again
        // at the next read.
        {"tests/fuzz/tools/corpus/fuzz_resave/pelor-document-channels-with-the-mask-bit", -1},
        // A vector mask of paths combined (a subtraction, an intersection or
        // an exclusion), far past the document: the combined shape's bounds
        // hold to the flattening of the combination and moved by 0.09 px
        // with the paths' position, so that each read of the native save
        // placed the paths again.
        {"tests/fuzz/tools/corpus/fuzz_resave/psd-combined-vector-mask-far-past-the-document", -1},
        // Another such mask of damaged paths whose combination's bounds
        // move by 90 px as its paths move: placed by them, the paths went
        // between two places at every read. They are placed by the paths'
        // own bounds where the combination's do not hold under the move.
        {"tests/fuzz/tools/corpus/fuzz_resave/psd-combined-vector-mask-that-moves-its-bounds", -1},
        // A native alpha channel whose mask reads as 0 x 0 pixels: dropped,
        // it left the channel's caches marked as a mask's, which its record
        // wrote and the read of the save did not give.
        {"tests/fuzz/tools/corpus/fuzz_resave/pelor-alpha-channel-of-an-empty-mask", -1},
        // A shape layer whose damaged record leaves it no pixels, at an
        // offset: its record went out at the offset, an empty rectangle the
        // read of the save took for one at (0, 0).
        {"tests/fuzz/tools/corpus/fuzz_resave/psd-empty-layer-at-an-offset", -1},
    };
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        QFile file(QString::fromStdString(Pelor::Test::sourceFile(c.file).string()));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QByteArray bytes = file.readAll();
        if (c.format >= 0)
            bytes.prepend(char(c.format));
        const Pelor::Test::ResaveResult r = Pelor::Test::resaveInput(
            reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()), work.path());
        EXPECT_TRUE(r.compared);
        EXPECT_EQ(r.fault, "");
    }
}

namespace {

using Pelor::Document::DocumentData;
using Pelor::Document::Layer;

// A document of one raster layer of flat colour on an 8-bit RGB page, the
// layer `inset` pixels inside the page on every side (0: over it all).
DocumentData::ptr_t onePictureDocument(int inset, const Pelor::ISize& page)
{
    DocumentData::ptr_t document(new DocumentData());
    document->SetSize(page);
    document->SetChannels(0x201C);
    document->SetColorType(Pelor::DataStorage::ElementType::UInt8);
    const Pelor::ISize size(page.w - 2 * inset, page.h - 2 * inset);
    Pelor::DataStorage::PixelPlane::ptr_t plane(new Pelor::DataStorage::PixelPlane(
        Pelor::DataStorage::ChannelSet(0x201C), Pelor::DataStorage::ElementType::UInt8, size));
    const uint8_t values[] = {0, 200, 120, 40, 255};
    for (int id = 1; id <= 13; ++id)
        if (Pelor::DataStorage::DataChannel* channel = plane->channelForOverwrite(id))
            channel->fillRect(Pelor::IRect(size), &values[id == 13 ? 4 : id % 4]);
    auto* raster = new Pelor::Document::RasterLayer();
    Layer::ptr_t layer(raster);
    raster->SetName(QStringLiteral("Picture"));
    raster->SetPlane(plane);
    raster->SetChannels(0x201C);
    raster->SetCombiner(Pelor::Document::LayerCombiner::ptr_t(new Pelor::Document::LayerCombiner()));
    raster->SetPosition(inset, inset);
    document->AddLayer(layer, 0, 0, 1);
    return document;
}

// The bytes of the document saved as the extension's format, as the
// converter saves it, behind the byte that chooses that format.
QByteArray harnessInput(const DocumentData::ptr_t& document, const char* extension, int format)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("made.") + QLatin1String(extension));
    Pelor::Document::NamedDocumentList list;
    list.documents.push_back({document, QString()});
    list.current = 0;
    Pelor::DataStorage::PixelPlane picture;
    QString message;
    if (!Pelor::Tools::Convert::documentPicture(list, picture, message))
        return {};
    const std::unique_ptr<Pelor::Document::FileFormat::FileFormatBase> target =
        Pelor::Tools::Convert::formatForExtension(QLatin1String(extension));
    if (!target || !Pelor::Tools::Convert::savePicture(*target, list, picture, path, message))
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return char(format) + file.readAll();
}

} // namespace

// Documents made here whose native file once changed at its first save
// again: a page of one masked picture layer inside it, read from a PSD (the
// converter composites it, which fits the layer and its mask to the page and
// marks the mask fitted; read from the native file the layer covers the
// page and is the picture, composited by no one: the bit that tells whether
// the mask was fitted went out set at the second save).
TEST(ResaveRoundTrip, MadeDocumentsAreTheirOwnNativeSave)
{
    app();
    struct Case {
        const char* name;
        int inset;
        bool masked;
    };
    const Case cases[] = {
        {"one picture layer over the page, masked", 0, true},
        {"one picture layer inside the page, masked", 3, true},
        {"one picture layer inside the page", 3, false},
    };
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Pelor::ISize page(37, 29);
        const DocumentData::ptr_t document = onePictureDocument(c.inset, page);
        if (c.masked) {
            Layer::ptr_t& layer = document->FindLayerRW(document->Root()->Children().front()->Id());
            const Pelor::ISize size(page.w - 2 * c.inset, page.h - 2 * c.inset);
            Pelor::DataStorage::DataChannel::shared_ptr_t mask(
                new Pelor::DataStorage::DataChannel(size, Pelor::DataStorage::ElementType::UInt8));
            const uint8_t shown = 255, hidden = 0;
            mask->fillRect(Pelor::IRect(size), &shown);
            mask->fillRect(Pelor::IRect(2, 2, size.w / 2, size.h / 2), &hidden);
            layer.Detach()->SetMask(mask);
            layer.Detach()->SetMaskOffset(Pelor::IPoint(c.inset, c.inset));
        }
        for (const auto& [extension, format] : {std::pair{"psd", 1}, std::pair{"pelor", 0}}) {
            SCOPED_TRACE(extension);
            const QByteArray bytes = harnessInput(document, extension, format);
            ASSERT_FALSE(bytes.isEmpty());
            const Pelor::Test::ResaveResult r = Pelor::Test::resaveInput(
                reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()), work.path());
            EXPECT_TRUE(r.compared);
            EXPECT_EQ(r.fault, "");
        }
    }
}

// The save times compared as zeros wherever they lie, also past the zero
// bytes that come before them in every file.
TEST(ResaveRoundTrip, SaveTimesAreComparedAsZeros)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("stamped"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const QByteArray bytes("8BPS\0\x01\0\0 2027:01:02 14:35:59\0 12:34:56 1999:12:31 23:59:59", 58);
    file.write(bytes);
    file.close();
    EXPECT_EQ(Pelor::Test::withoutSaveTimes(path),
              QByteArray("8BPS\0\x01\0\0 0000:00:00 00:00:00\0 12:34:56 0000:00:00 00:00:00", 58));
}

} // namespace

// The records of the native format (colours, gradients, vector paths,
// metadata values, channel blocks) at the byte level, and the entry points'
// rules: probing, files without documents, active-document indexes, the
// preview, thumbnails, image information, resolutions and guides.

#include "NativeFixtureWriter.h"
#include "NativeTestSupport.h"
#include "tests/common/TestSupport.h"
#include "tests/common/WorkMeasures.h"

#include "cmm/manager/ManagerProfile.h"
#include "cmm/planes/Thumbnail.h"
#include "document/core/DocPath.h"
#include "document/DocumentData.h"
#include "document/layers/LayerGroup.h"
#include "document/layers/RasterLayer.h"
#include "fileformat/core/FileFormatError.h"
#include "fileformat/native/PelorChannels.h"
#include "fileformat/native/PelorColorRecords.h"
#include "fileformat/native/PelorDocumentBlocks.h"
#include "fileformat/native/PelorPaths.h"

#include <QColor>
#include <QFile>

#include <cstdint>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace Pelor::Test::Native;
using Pelor::IRect;
using Pelor::ISize;
using Pelor::DataStorage::ColorExchange;
using Pelor::Document::DocumentData;
using Pelor::Document::documentIndexWork;
using Pelor::Document::Layer;
using Pelor::Document::LayerGroup;
using Pelor::Document::layerTreeWork;
using Pelor::Document::MetaData;
using Pelor::Document::MetaDataSection;
using Pelor::Document::NamedDocument;
using Pelor::Document::NamedDocumentList;
using FF::BlockFileStruct;
using FF::FileFormatError;
using FF::PelorFileStruct;

// Writes with the product's writer into memory; the bytes.
template <class Write>
QByteArray written(Write write)
{
    Memory mem;
    PelorFileStruct file(&mem.buffer);
    const int64_t n = write(file);
    EXPECT_EQ(n, mem.data.size()) << "a writer returns the bytes it wrote";
    return mem.data;
}

// Reads from a view over the bytes.
template <class Read>
auto readBack(const QByteArray& bytes, Read read)
{
    Memory mem(bytes);
    PelorFileStruct file(&mem.buffer);
    BlockFileStruct view(&file, 0, uint64_t(std::max(bytes.size(), 1)));
    return read(view);
}

TEST(NativeColorRecords, SizesByKindAndAlpha)
{
    struct Case {
        int kind;
        float values[5];
        int size;
    };
    const Case cases[] = {
        {2, {0.1f, 0.2f, 0.3f, 1.0f}, 14}, {2, {0.1f, 0.2f, 0.3f, 0.5f}, 18}, {3, {0.1f, 0.2f, 0.3f, 0.4f, 1.0f}, 18},
        {1, {0.7f, 0.25f}, 10},            {4, {0.5f, 0.4f, 0.6f, 1.0f}, 14},
    };
    for (const Case& c : cases) {
        ColorExchange color(c.kind);
        std::copy(std::begin(c.values), std::end(c.values), color.values);
        const QByteArray bytes = written([&](PelorFileStruct& f) { return FF::WriteColorRecord(f, color); });
        EXPECT_EQ(bytes.size(), c.size) << "kind " << c.kind;
        EXPECT_EQ(uint8_t(bytes[0]), c.size);
        const ColorExchange back = readBack(bytes, [](BlockFileStruct& v) { return FF::ReadColorRecord(v); });
        EXPECT_EQ(back.colorSpace, c.kind);
        EXPECT_FALSE(back.profile);
        const int stored = c.kind == 3 ? 5 : (c.kind == 1 ? 2 : 4);
        for (int i = 0; i < stored; ++i)
            EXPECT_EQ(back.values[i], color.values[i]) << "kind " << c.kind << " value " << i;
    }
    ColorExchange extra(0);
    extra.extraChannel = 14;
    extra.values[0] = 0.75f;
    const QByteArray bytes = written([&](PelorFileStruct& f) { return FF::WriteColorRecord(f, extra); });
    EXPECT_EQ(bytes, Bytes().u8(7).u8(0).u8(14).f32(0.75f).data);
}

TEST(NativeColorRecords, DamagedRecords)
{
    EXPECT_EQ(errorOf([] { readBack(Bytes().u8(6).u8(5).f32(0), FF::ReadColorRecord); }),
              "Damaged file! (the colour record at byte 0 has the kind 5; kinds go from 0 to 4)");
    EXPECT_EQ(errorOf([] { readBack(Bytes().u8(7).u8(0).u8(12).f32(0), FF::ReadColorRecord); }),
              "Damaged file! (the colour record at byte 0 names the channel 12; an extra channel's id is 13 to 16)");
    EXPECT_EQ(errorOf([] { readBack(Bytes().u8(40).u8(2).f32(0).f32(0).f32(0), FF::ReadColorRecord); }),
              "Read beyond of file! (the colour record at byte 0 of 40 bytes passes the end of the top level at byte "
              "14)");
}

// Colour values are data as stored, those a little past 0 to 1 too (a
// file's 1.0000029 of a glow's red, 255.00073 of 255, as the editor's
// rounding leaves it): a record and a gradient stop give them back; values
// that are no finite numbers take their defaults, and a stop that the
// gradient's sorting moves is held to 0..1.
TEST(NativeColorRecords, FiniteValuesPastZeroToOneAreKeptAsStored)
{
    ColorExchange colour(2);
    colour.values[0] = 1.0000029f;
    colour.values[1] = -0.0000011f;
    colour.values[2] = 0.5f;
    colour.values[3] = 1.0000035f;
    const QByteArray bytes = written([&](PelorFileStruct& f) { return FF::WriteColorRecord(f, colour); });
    const ColorExchange back = readBack(bytes, [](BlockFileStruct& v) { return FF::ReadColorRecord(v); });
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(back.values[i], colour.values[i]) << i;
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const ColorExchange fallback =
        readBack(Bytes().u8(18).u8(2).f32(nan).f32(inf).f32(-inf).f32(nan).data,
                 [](BlockFileStruct& v) { return FF::ReadColorRecord(v); });
    EXPECT_EQ(fallback.values[0], 0.0f);
    EXPECT_EQ(fallback.values[1], 0.0f);
    EXPECT_EQ(fallback.values[2], 0.0f);
    EXPECT_EQ(fallback.values[3], 1.0f) << "an alpha that is no number is opaque";

    Pelor::DataStorage::GradientData gradient;
    gradient.points[0].color = colour;
    const QByteArray stops = written([&](PelorFileStruct& f) { return FF::WriteGradientStops(f, gradient); });
    const auto kept = readBack(stops, [](BlockFileStruct& v) { return FF::ReadGradientStops(v); });
    ASSERT_EQ(kept.points.size(), gradient.points.size());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(kept.points[0].color.values[i], colour.values[i]) << i;
    // Stops out of order: sorted, and held to 0..1.
    const QByteArray unsorted = Bytes().u32(100).u32(2).f32(1.0f).u8(1).u8(1).u32(100).raw(rgbColor(1.5f, 0, 0))
                                    .f32(0.0f).u8(1).u8(1).u32(100).raw(rgbColor(0, 0, 1)).data;
    const auto sorted = readBack(unsorted, [](BlockFileStruct& v) { return FF::ReadGradientStops(v); });
    ASSERT_EQ(sorted.points.size(), 2u);
    EXPECT_EQ(sorted.points[1].position, 1.0f);
    EXPECT_EQ(sorted.points[1].color.values[0], 1.0f);
}

TEST(NativeColorRecords, ProfiledColoursAreStoredInTheDefaultProfileOfTheirKind)
{
    const QString path = QStringLiteral("/usr/share/color/icc/compatibleWithAdobeRGB1998.icc");
    QFile icc(path);
    if (!icc.open(QIODevice::ReadOnly))
        GTEST_SKIP() << "icc-profiles-free is not installed (" << path.toStdString() << ")";
    const QByteArray bytes = icc.readAll();
    Pelor::CMM::cProfile::ptr_t adobe(new Pelor::CMM::cProfile);
    ASSERT_TRUE(adobe->LoadFromMemory(bytes.constData(), bytes.size()));
    ColorExchange color(2);
    color.profile = adobe;
    // Inside both gamuts.
    color.values[0] = 0.6f;
    color.values[1] = 0.5f;
    color.values[2] = 0.3f;
    const QByteArray record = written([&](PelorFileStruct& f) { return FF::WriteColorRecord(f, color); });
    const ColorExchange stored = readBack(record, [](BlockFileStruct& v) { return FF::ReadColorRecord(v); });
    EXPECT_FALSE(stored.profile);
    float moved = 0;
    for (int i = 0; i < 3; ++i)
        moved = std::max(moved, std::abs(stored.values[i] - color.values[i]));
    EXPECT_GT(moved, 0.01f) << "the values are those of sRGB";
    // Taken from sRGB back into the first profile, they are the colour again.
    ColorExchange srgb = stored;
    srgb.profile = Pelor::DataStorage::cManagerCMM_Profile::Instance()->GetProfile(QStringLiteral("*sRGB"));
    ColorExchange again(2);
    again.profile = adobe;
    srgb.convertToSpaceOf(again);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(again.values[i], color.values[i], 2e-3) << i;
}

TEST(NativeGradientRecords, StopsAndGeometry)
{
    Pelor::DataStorage::GradientData gradient;
    gradient.smooth = 40;
    Pelor::DataStorage::GradientData::Point middle;
    middle.position = 0.25f;
    middle.opacityEnabled = false;
    middle.opacity = 60;
    middle.color.values[0] = 1.0f;
    gradient.addPoint(middle);
    const QByteArray bytes = written([&](PelorFileStruct& f) { return FF::WriteGradientStops(f, gradient); });
    const auto back = readBack(bytes, [](BlockFileStruct& v) { return FF::ReadGradientStops(v); });
    EXPECT_TRUE(back == gradient);

    // One stop: the default gradient with the stored smoothness.
    const QByteArray one = Bytes().u32(77).u32(1).f32(0.5f).u8(1).u8(1).u32(100).raw(rgbColor(1, 0, 0));
    const auto single = readBack(one, [](BlockFileStruct& v) { return FF::ReadGradientStops(v); });
    Pelor::DataStorage::GradientData defaults;
    defaults.smooth = 77;
    EXPECT_TRUE(single == defaults);
    // More stops than the record can hold.
    EXPECT_EQ(errorOf([] { readBack(Bytes().u32(100).u32(1000000).data, FF::ReadGradientStops); }),
              "Damaged file! (1,000,000 gradient stops of at least 16 bytes each from byte 8 need at least 16,000,000 bytes; "
              "the top level at byte 0 has 0 left)");

    Pelor::DataStorage::GradientPlacement placement;
    placement.shape = 3;
    placement.reverse = true;
    placement.offsetX = -0.25;
    placement.angle = 33.5;
    placement.scale = 0.5;
    const QByteArray geometry = written([&](PelorFileStruct& f) { return FF::WriteGradientGeometry(f, placement); });
    EXPECT_EQ(geometry.size(), 4 + 4 + 3 + 32);
    const auto g = readBack(geometry, [](BlockFileStruct& v) { return FF::ReadGradientGeometry(v); });
    EXPECT_EQ(g.shape, 3);
    EXPECT_TRUE(g.reverse);
    EXPECT_EQ(g.offsetX, -0.25);
    EXPECT_EQ(g.angle, 33.5);
    EXPECT_EQ(g.scale, 0.5);
    QByteArray odd = geometry;
    odd[10] = char(7);
    EXPECT_EQ(readBack(odd, [](BlockFileStruct& v) { return FF::ReadGradientGeometry(v); }).shape, 0);
}

TEST(NativeVectorPaths, FormsAndOddBytes)
{
    // Form 4 written by the product: a closed winding path with an empty name.
    Pelor::DataStorage::VPath path;
    path.moveTo(1, 2);
    path.lineTo(3, 4);
    path.setClosed(true);
    path.setWindingFill(true);
    const QByteArray bytes = written([&](PelorFileStruct& f) { return FF::WriteVectorPath(f, path); });
    EXPECT_EQ(bytes.size(), 4 + 4 + 16 + 3 + 4 + 2 * 17 + 1) << "a single zero byte for the empty name";
    EXPECT_EQ(bytes.mid(24, 3), hexBytes("000101")) << "kind, closed, winding";

    // Older forms, each with a point of type 9 (read as a move).
    struct Case {
        int form;
        QByteArray bytes;
        int group, start;
        bool winding;
    };
    const QByteArray points = Bytes().u32(2).f64(1).f64(2).u8(0).f64(5).f64(6).u8(9);
    const Case cases[] = {
        {1, Bytes().u32(1).u8(1).u8(1).raw(points), 0, 0, false},
        {2, Bytes().u32(1).u32(4).u8(2).u8(0).raw(points), 0, 4, false},
        {3, Bytes().u32(1).u32(8).u32(1).f64(0.5).f64(0.5).u8(7).u8(1).u8(1).raw(points), 8, 1, true},
        {4, Bytes().u32(1).u32(8).u32(1).f64(0.5).f64(0.5).u8(1).u8(1).u8(0).raw(points).cstr("nm"), 8, 1, false},
    };
    for (const Case& c : cases) {
        const auto list = readBack(c.bytes, [&](BlockFileStruct& v) {
            Pelor::DataStorage::VPaths::shared_ptr_t paths;
            FF::ReadVectorPaths(v, paths, c.form);
            return paths;
        });
        ASSERT_EQ(list->size(), 1u) << "form " << c.form;
        const auto& p = *(*list)[0];
        EXPECT_EQ(p.group(), c.group) << "form " << c.form;
        EXPECT_EQ(p.startIndex(), c.start);
        EXPECT_EQ(p.isWindingFill(), c.winding);
        EXPECT_EQ(p.kind(), c.form == 2 ? 2 : (c.form == 4 ? 1 : (c.form == 1 ? 1 : 0))) << "kind 7 reads as 0";
        EXPECT_EQ(p.name(), c.form == 4 ? QByteArray("nm") : QByteArray());
        ASSERT_EQ(p.points().size(), 2u);
        EXPECT_EQ(p.points()[1].type, 0) << "type 9 reads as a move";
        EXPECT_EQ(p.points()[1].x, 5.0);
    }
    // A point count that the record cannot hold.
    EXPECT_THAT(errorOf([] {
                  readBack(Bytes().u32(1).u8(0).u8(0).u32(0x7FFFFFFF).data, [](BlockFileStruct& v) {
                      Pelor::DataStorage::VPaths::shared_ptr_t paths;
                      FF::ReadVectorPaths(v, paths, 1);
                      return 0;
                  });
              }),
              testing::AllOf(IsRefusal("Damaged file!"),
                             testing::HasSubstr("(2,147,483,647 path points of 17 bytes each from byte 10 need "
                                                "36,507,221,999 bytes; the top level at byte 0 has 0 left)")));
}

TEST(NativeMetadataBlocks, WhatIsSavedAndHowValuesAreStored)
{
    // Only "TMP": no block at all.
    MetaData::ptr tmp(new MetaData());
    tmp->GetSectionRW("/TMP")->SetValue("A", 1);
    EXPECT_TRUE(written([&](PelorFileStruct& f) { return FF::WriteMetaDataBlock(f, tmp, true); }).isEmpty());

    // The Exif family only when asked for.
    MetaData::ptr metadata(new MetaData());
    for (const char* name : {"/EXIF", "/IPTC", "/GPS", "/XMP", "/STD", "/Other"})
        metadata->GetSectionRW(name)->SetValue("V", 1);
    for (bool exif : {false, true}) {
        const QByteArray bytes = written([&](PelorFileStruct& f) { return FF::WriteMetaDataBlock(f, metadata, exif); });
        MetaData back;
        readBack(bytes, [&](BlockFileStruct& v) {
            FF::BlockReadContext context;
            return FF::ReadMetaDataBlock(v, context, back);
        });
        for (const char* name : {"/EXIF", "/IPTC", "/GPS", "/XMP"})
            EXPECT_EQ(back.HasSection(name), exif) << name;
        EXPECT_TRUE(back.HasSection("/STD"));
        EXPECT_TRUE(back.HasSection("/Other"));
    }
    // The names are compared as written: "exif" in lower case is saved.
    MetaData::ptr lower(new MetaData());
    lower->GetSectionRW("/exif")->SetValue("V", 1);
    EXPECT_FALSE(written([&](PelorFileStruct& f) { return FF::WriteMetaDataBlock(f, lower, false); }).isEmpty());

    // A list of three ints: code 6 with the list bit, a count, three uint32.
    const QByteArray list = written([](PelorFileStruct& f) {
        return FF::WriteMetaValueBlock(f, {QByteArray("L"), QVariant(QVariantList{1, 2, 3})});
    });
    EXPECT_EQ(list, Bytes().cstr("L").u16(0x8006).u16(3).u32(1).u32(2).u32(3).data);
    // A float is stored as code 10 (the camera RAW reader's capture and
    // lens numbers are floats), as the reader reads it.
    EXPECT_EQ(written([](PelorFileStruct& f) { return FF::WriteMetaValueBlock(f, {QByteArray("F"), QVariant(1.5f)}); }),
              Bytes().cstr("F").u16(10).f32(1.5f).data);
    // Values without a stored form write nothing.
    EXPECT_TRUE(written([](PelorFileStruct& f) {
                    return FF::WriteMetaValueBlock(f, {QByteArray("E"), QVariant(QVariantList{})});
                }).isEmpty());

    // Read back: a byte array is cut at a zero byte; float values read.
    const QByteArray cut = block(Bytes().cstr("/"), {{0x800005, block(Bytes().cstr("S"),
                                                                        {{4, Bytes().cstr("B").u16(13).cstr("ab").data},
                                                                         {4, Bytes().cstr("F").u16(10).f32(0.5f).data}})}});
    MetaData back;
    readBack(cut, [&](BlockFileStruct& v) {
        FF::BlockReadContext context;
        return FF::ReadMetaDataBlock(v, context, back);
    });
    EXPECT_EQ(back.GetSection("/S")->GetValue("B"), QVariant(QByteArray("ab")));
    EXPECT_EQ(back.GetSection("/S")->GetValue("F"), QVariant(0.5f));

    // Sections that come back empty merge nothing: the target is untouched.
    const QByteArray empty = block(Bytes().cstr("/"), {{0x800005, block(Bytes().cstr("S"), {{4, Bytes().cstr("X").u16(99).data}})}});
    MetaData kept;
    kept.GetSectionRW("/Keep")->SetValue("K", 1);
    const bool merged = readBack(empty, [&](BlockFileStruct& v) {
        FF::BlockReadContext context;
        return FF::ReadMetaDataBlock(v, context, kept);
    });
    EXPECT_FALSE(merged);
    EXPECT_FALSE(kept.HasSection("/S"));
    EXPECT_TRUE(kept.HasSection("/Keep"));
}

TEST(NativeChannelBlocks, LayoutOfChannelsAndPools)
{
    // 100 x 70: 2 x 2 tiles, four pool numbers after the 10-byte header.
    Memory mem;
    PelorFileStruct file(&mem.buffer);
    const DataChannel channel = patternChannel(ISize(100, 70), -1, 3);
    const int64_t bytes = FF::WriteTiledChannel(file, channel);
    EXPECT_EQ(bytes, 14);
    EXPECT_EQ(mem.data.mid(8, 2), hexBytes("ff00"));
    EXPECT_EQ(mem.data.mid(10), hexBytes("00010203"));
    EXPECT_EQ(file.m_pendingTiles.size(), 4u);
    // The same tiles again refer to the same records.
    const int64_t again = FF::WriteTiledChannel(file, DataChannel(channel));
    EXPECT_EQ(again, 14);
    EXPECT_EQ(mem.data.mid(24), hexBytes("00010203"));
    EXPECT_EQ(file.m_pendingTiles.size(), 4u);

    // A plane of uniform channels adds no tile record.
    const PixelPlane flat(0x201C, -2, ISize(300, 200));
    Memory flatMem;
    PelorFileStruct flatFile(&flatMem.buffer);
    EXPECT_EQ(FF::WritePlaneBlock(flatFile, flat), 4 + 4 * 12 + 8 + 4 * 8);
    EXPECT_TRUE(flatFile.m_pendingTiles.empty());
    // The empty-plane form: mask, element type, empty directory.
    const PixelPlane none(0x1C, -3, ISize(0, 5));
    Memory noneMem;
    PelorFileStruct noneFile(&noneMem.buffer);
    FF::WritePlaneBlock(noneFile, none);
    EXPECT_EQ(noneMem.data, Bytes().u32(0x1C).i8(-3).u32(0).u32(4).data);
}

TEST(NativeChannelBlocks, ReadingFormsAndPools)
{
    // Records of a pool of kind 0 (raw) although the view starts with the
    // deflate codec; form byte 5 reads as the tiled form; the older form
    // tells a uniform block by its size.
    QByteArray raw(4096, '\0');
    for (int i = 0; i < 4096; ++i)
        raw[i] = char(i % 251);
    const QByteArray pool = tilePool(0, {tileRecord(raw), tileRecord(Bytes().u8(9))});
    const QByteArray tiled = tiledChannel(64, 64, -1, {0}, false, 5);
    const QByteArray uniformOld = uniformChannel(64, 64, -1, Bytes().u8(3), true);
    const QByteArray plane =
        block(Bytes().u32(0x1C), {{25, tiled}, {2, uniformOld}, {25, tiledChannel(64, 64, -1, {1})}});
    const QByteArray file = nativeFile(0, {{0x800001, plane}, {30, pool}});
    Memory mem(file);
    PelorFileStruct structure(&mem.buffer);
    BlockFileStruct top(&structure, 8, uint64_t(file.size() - 8));
    const FF::BlockDirectory directory = FF::ReadBlockDirectory(top);
    FF::BlockReadContext context;
    context.topView = &top;
    FF::IndexTilePools(top, 2, directory, context);
    BlockFileStruct view = FF::OpenBlock(top, 2, directory[0]);
    PixelPlane read;
    FF::ReadPlaneBlock(view, context, read, nullptr);
    EXPECT_EQ(elementsOf(*read.channel(2)), bytesOf(raw));
    const std::vector<uint8_t> threes(4096, 3), nines(4096, 9);
    EXPECT_EQ(elementsOf(*read.channel(3)), threes) << "an older block of 9 + 1 bytes is uniform";
    EXPECT_EQ(elementsOf(*read.channel(4)), nines) << "a record as long as an element holds one value";
}

// A file through the product's writer with one small document.
QByteArray smallFile(int documents, uint16_t active, bool preview, int codec = 2)
{
    NamedDocumentList list;
    for (int i = 0; i < documents; ++i) {
        DocumentData::ptr_t document(new DocumentData());
        document->SetSize(ISize(300, 200));
        auto* raster = new Pelor::Document::RasterLayer();
        Layer::ptr_t layer(raster);
        raster->SetPlane(patternPlane(0x201C, -1, ISize(300, 200), uint32_t(i)));
        document->AddLayer(layer, 0, 0, 1);
        MetaData::ptr metadata(new MetaData());
        metadata->GetSectionRW("/PELOR")->SetValue("Index", i);
        document->SetMetaData(metadata);
        list.documents.push_back(NamedDocument{document, QStringLiteral("D%1").arg(i)});
    }
    list.current = documents ? 0 : -1;
    const PixelPlane::ptr_t composite = patternPlane(0x201C, -1, ISize(300, 200), 99);
    QByteArray file = saveDocuments(list, *composite, codec, preview);
    file[8] = char(active & 0xFF);
    file[9] = char(active >> 8);
    return file;
}

TEST(NativeEntryPoints, ProbeAndFilesWithoutDocuments)
{
    FF::FileFormatPelor format;
    // What is not the format is refused naming why: the magic's bytes differ
    // (a near miss, 300 bytes of noise) or are not all there.
    QByteArray noise;
    uint32_t state = 12345;
    for (int k = 0; k < 300; ++k) {
        state = state * 1103515245u + 12345u;
        noise.append(char(state >> 24));
    }
    const QString different =
        QStringLiteral("Bad File Format (the file does not start with the native format's magic \"Pelor\\r\\n\\0\")");
    for (const auto& [bytes, words] :
         {std::pair{QByteArray("Pelor\r\nX", 8), different}, std::pair{noise, different},
          std::pair{QByteArray("Pel"), QStringLiteral("Bad File Format (the file holds 3 bytes, fewer than the 8 of "
                                                      "the native format's magic \"Pelor\\r\\n\\0\")")}}) {
        Memory file(bytes);
        EXPECT_FALSE(format.Probe(&file.buffer));
        EXPECT_EQ(format.ErrorText(), words);
    }
    EXPECT_FALSE(format.Probe(nullptr));

    const QByteArray none = smallFile(0, 0, true);
    QString error;
    loadDocuments(none, &error);
    const QString noDocument =
        QStringLiteral("Damaged file! (the top level's directory lists no document, block 0x800017 or block 0x80000d)");
    EXPECT_EQ(error, noDocument);
    Memory in(none);
    EXPECT_EQ(loadPlane(none).error, noDocument);
    MetaData::ptr metadata(new MetaData());
    EXPECT_TRUE(format.LoadMetaInfo(&in.buffer, metadata));
    EXPECT_EQ(metadata->GetSection("/STD")->GetValue("XResolution"), QVariant(72.0));
    EXPECT_FALSE(metadata->GetSection("/STD")->HasValue("Width"));
    EXPECT_EQ(metadata->GetSection("/TMP/FileHints")->GetValue("FileFormat"), QVariant(QStringLiteral("Pelor")));
    FF::ImageInfo info;
    EXPECT_FALSE(format.GetImageInfo(&in.buffer, info));
}

TEST(NativeEntryPoints, ActiveDocumentIndexes)
{
    const QByteArray file = smallFile(2, 5, false);
    FF::FileFormatPelor format;
    const NamedDocumentList list = loadDocuments(file);
    ASSERT_EQ(list.documents.size(), 2u);
    EXPECT_EQ(list.current, -1) << "an index past the documents makes the last one current";
    Memory in(file);
    const LoadedPlane first = loadPlane(file);
    ASSERT_TRUE(first.loaded);
    EXPECT_EQ(first.metadata->GetSection("/PELOR")->GetValue("Index"), QVariant(0)) << "LoadPlane takes the first";
    MetaData::ptr info(new MetaData());
    ASSERT_TRUE(format.LoadMetaInfo(&in.buffer, info));
    EXPECT_EQ(info->GetSection("/PELOR")->GetValue("Index"), QVariant(0));
    FF::ImageInfo image;
    EXPECT_FALSE(format.GetImageInfo(&in.buffer, image));

    const QByteArray second = smallFile(2, 1, false);
    Memory in2(second);
    ASSERT_TRUE(format.GetImageInfo(&in2.buffer, image));
    EXPECT_EQ(image.width, 300);
    EXPECT_EQ(image.height, 200);
    EXPECT_EQ(image.channels, 4);
    EXPECT_EQ(image.colorModel, 2);
    EXPECT_EQ(image.bitsPerSample, 8);
    EXPECT_EQ(loadDocuments(second).current, 1);
}

TEST(NativeEntryPoints, PreviewThumbnailsAndSizes)
{
    const QByteArray withPreview = smallFile(1, 0, true);
    const QByteArray without = smallFile(1, 0, false);
    EXPECT_LT(without.size(), withPreview.size());

    // The preview's tiles land in a pool of kind 3, the composite's in a
    // second one of the save's codec.
    {
        Memory mem(withPreview);
        PelorFileStruct structure(&mem.buffer);
        BlockFileStruct top(&structure, 8, uint64_t(withPreview.size() - 8));
        const FF::BlockDirectory directory = FF::ReadBlockDirectory(top);
        ASSERT_GE(directory.size(), 4u);
        EXPECT_EQ(directory.front().id, 0x800013u);
        EXPECT_EQ(directory[1].id, 0x800001u);
        std::vector<int> kinds;
        for (const FF::BlockEntry& e : directory)
            if (e.id == 30) {
                BlockFileStruct pool = FF::OpenBlock(top, 2, e);
                kinds.push_back(pool.ReadU8());
            }
        EXPECT_EQ(kinds, (std::vector<int>{3, 2}));
    }

    FF::FileFormatPelor format;
    Memory in(withPreview);
    const QList<ISize> sizes = format.GetThumbnailSizes(&in.buffer);
    ASSERT_EQ(sizes.size(), 2);
    EXPECT_EQ(sizes[0].w, 300);
    EXPECT_EQ(sizes[1].w, 256);
    EXPECT_EQ(sizes[1].h, 171);

    // Up to 256 from the preview, larger sides from the composite.
    QImage small, large;
    ASSERT_TRUE(format.LoadThumbnail(&in.buffer, small, 256, nullptr));
    ASSERT_TRUE(format.LoadThumbnail(&in.buffer, large, 257, nullptr));
    EXPECT_EQ(small.width(), 256);
    EXPECT_EQ(large.width(), 257);
    QImage direct;
    Pelor::DataStorage::thumbnail(direct, *patternPlane(0x201C, -1, ISize(300, 200), 99), 257);
    EXPECT_EQ(large, direct) << "the composite's own thumbnail";

    // LoadData hands the preview to the root group.
    const NamedDocumentList list = loadDocuments(withPreview);
    QImage root;
    EXPECT_TRUE(list.documents[0].document->Root()->GetThumbnail(root, false, -1));
    EXPECT_EQ(root.width(), 256);
    Memory in2(without);
    EXPECT_EQ(format.GetThumbnailSizes(&in2.buffer).size(), 1);
}

TEST(NativeEntryPoints, NoPreviewBlockWithoutAPreviewImage)
{
    // Nothing to make a preview of: no preview block, rather than one that
    // no image comes out of (which would fail every later load).
    NamedDocumentList list;
    DocumentData::ptr_t document(new DocumentData());
    document->SetSize(ISize(10, 10));
    list.documents.push_back(NamedDocument{document, QString()});
    list.current = 0;
    const QByteArray file = saveDocuments(list, PixelPlane(), 2, true);
    Memory mem(file);
    PelorFileStruct structure(&mem.buffer);
    BlockFileStruct top(&structure, 8, uint64_t(file.size() - 8));
    const FF::BlockDirectory directory = FF::ReadBlockDirectory(top);
    EXPECT_FALSE(FF::FindBlock(directory, 0x800013));
    EXPECT_EQ(loadDocuments(file).documents.size(), 1u);
}

TEST(NativeEntryPoints, ResolutionsAndOlderGuides)
{
    NamedDocumentList list;
    DocumentData::ptr_t document(new DocumentData());
    document->SetSize(ISize(400, 100));
    MetaData::ptr metadata(new MetaData());
    metadata->GetSectionRW("/STD")->SetValue("XResolution", 240.0);
    metadata->GetSectionRW("/PELOR")->SetValue("GuidelinesVert", QStringLiteral("10;;25.5;x"));
    metadata->GetSectionRW("/PELOR")->SetValue("Guidelines", QStringLiteral("replaced"));
    document->SetMetaData(metadata);
    list.documents.push_back(NamedDocument{document, QString()});
    list.current = 0;
    const QByteArray file = saveDocuments(list, PixelPlane(0x1C, -1, ISize(400, 100)), 2);

    const NamedDocumentList back = loadDocuments(file);
    const DocumentData& doc = *back.documents[0].document;
    EXPECT_EQ(doc.GetMetaSection("/STD")->GetValue("XResolution"), QVariant(240.0)) << "kept by LoadData";
    EXPECT_EQ(doc.GetMetaSection("/STD")->GetValue("Height"), QVariant(100u));
    EXPECT_EQ(doc.GetMetaSection("/PELOR")->GetValue("Guidelines"), QVariant(QStringLiteral("10:50:90;25.5:50:90;")));
    EXPECT_FALSE(doc.GetMetaSection("/PELOR")->HasValue("GuidelinesVert"));

    const LoadedPlane loaded = loadPlane(file);
    ASSERT_TRUE(loaded.loaded);
    EXPECT_EQ(loaded.metadata->GetSection("/STD")->GetValue("XResolution"), QVariant(72.0)) << "LoadPlane always says 72";
    EXPECT_EQ(loaded.metadata->GetSection("/STD")->GetValue("Width"), QVariant(400u));
}

TEST(NativeEntryPoints, SavingAPlaneAndSavingNothing)
{
    FF::FileFormatPelor format;
    const PixelPlane::ptr_t plane = patternPlane(0x201C, -2, ISize(90, 70), 8);
    MetaData::ptr metadata(new MetaData());
    metadata->GetSectionRW("/PELOR")->SetValue("Note", QStringLiteral("plane"));
    auto options = pelorOptions(format, 1);
    options->m_writePreview = false;
    format.SetPlaneForSave(FF::FileSaveOptionsPtr(options.get()), *plane, {}, metadata);
    Memory out;
    options->m_device = &out.buffer;
    ASSERT_TRUE(format.Save(FF::FileSaveOptionsPtr(options.get()), nullptr));
    const NamedDocumentList list = loadDocuments(out.data);
    ASSERT_EQ(list.documents.size(), 1u);
    const DocumentData& doc = *list.documents[0].document;
    EXPECT_EQ(doc.ColorType(), -2);
    ASSERT_EQ(doc.Root()->Children().size(), 1u);
    const Layer& layer = *doc.Root()->Children()[0];
    EXPECT_EQ(layer.Id(), 1u);
    // The plane's layer is saved with the flags 0x16B; the bits of its
    // caches are stored as "to be found again" (bounds and mask bounds
    // stale, not empty; content changed), whatever they were.
    EXPECT_EQ(layer.Flags(), (0x16Bu & ~uint32_t(Layer::BoundsEmpty | Layer::MaskBoundsEmpty)) | Layer::BoundsStale |
                                 Layer::MaskBoundsStale | Layer::ContentChanged);
    EXPECT_TRUE(planesIdentical(*layer.GetPlane(), *plane));
    EXPECT_EQ(doc.GetMetaSection("/PELOR")->GetValue("Note"), QVariant(QStringLiteral("plane")));

    // Nothing to save: a valid container without documents.
    auto nothing = pelorOptions(format, 2);
    Memory empty;
    nothing->m_device = &empty.buffer;
    ASSERT_TRUE(format.Save(FF::FileSaveOptionsPtr(nothing.get()), nullptr));
    QString error;
    loadDocuments(empty.data, &error);
    EXPECT_EQ(error,
              QStringLiteral("Damaged file! (the top level's directory lists no document, block 0x800017 or block 0x80000d)"));
}

TEST(NativeDocumentPaths, IdsAreGivenAnewInFileOrder)
{
    // Saved paths 2 and 5 with 5 active: they read back as 2 and 3, none
    // active.
    Pelor::Document::DocPath work;
    const QByteArray pathRecord = written([&](PelorFileStruct& f) { return FF::WritePathRecord(f, &work); });
    const QByteArray root = block(LayerHeader().bytes(), {});
    const QByteArray document = block(documentHeader(QString(), 10, 10, 0x201C, -1, 0, true, 5),
                                      {{0x800006, root}, {39, pathRecord}, {39, pathRecord}});
    const QByteArray file = nativeFile(0, {{0x800017, document}});
    const NamedDocumentList list = loadDocuments(file);
    ASSERT_EQ(list.documents.size(), 1u);
    const DocumentData& doc = *list.documents[0].document;
    ASSERT_EQ(doc.Paths().size(), 2u);
    EXPECT_EQ(doc.Paths()[0]->Id(), 2u);
    EXPECT_EQ(doc.Paths()[1]->Id(), 3u);
    EXPECT_EQ(doc.Active().activePathId, 0u);
}


// A stored group: its header id, whether it is active, and its children in
// the order the file lists them (the last child first).
struct StoredGroup {
    uint32_t id;
    bool active;
    std::vector<StoredGroup> children;
};

QByteArray groupRecord(const StoredGroup& group)
{
    LayerHeader header;
    header.id = group.id;
    header.active = group.active ? 1 : 0;
    SubBlocks children;
    for (const StoredGroup& child : group.children)
        children.emplace_back(0x800006, groupRecord(child));
    return block(header.bytes(), children);
}

// The tree of a document as text: "id(children top first)".
std::string treeText(const Layer& layer)
{
    std::string text = std::to_string(layer.Id());
    if (layer.Kind() != Layer::GroupKind)
        return text;
    text += "(";
    for (const Layer::ptr_t& child : static_cast<const LayerGroup&>(layer).Children())
        text += treeText(*child) + " ";
    return text + ")";
}

// Ids given in reading order (a group, then its children as listed), each
// group keeping its stored id unless a group read before holds it, and then
// taking the smallest id that none holds; the tree as the file nests it,
// every list turned round; the active ids in reading order.
struct ExpectedTree {
    std::set<uint32_t> used;
    std::vector<uint32_t> active;

    std::string read(const StoredGroup& group)
    {
        uint32_t id = group.id;
        if (used.count(id)) {
            id = 1;
            while (used.count(id))
                ++id;
        }
        used.insert(id);
        if (group.active)
            active.push_back(id);
        std::vector<std::string> children;
        for (const StoredGroup& child : group.children)
            children.push_back(read(child));
        std::string text = std::to_string(id) + "(";
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            text += *it + " ";
        return text + ")";
    }
};

// Two groups of one stored id: the children of the later one were added to
// the earlier one (a parent is found by its id), so the tree lost its shape
// and every later search for a parent walked past them. A repeated id is
// given anew like a missing one; every layer stays where the file puts it.
TEST(NativeLayerIds, RepeatedIdsAreGivenAnewAndChildrenStayInTheirGroup)
{
    const std::vector<StoredGroup> top = {
        {5, false,
         {{7, false,
           {{5, true, {{9, false, {}}, {9, true, {}}, {7, false, {}}}}, {5, false, {}}, {12, false, {}}}},
          {1, false, {}}}},
        {5, true, {{1, false, {}}}},
        {3, false, {}},
    };
    SubBlocks children;
    ExpectedTree expected;
    std::vector<std::string> texts;
    for (const StoredGroup& group : top) {
        children.emplace_back(0x800006, groupRecord(group));
        texts.push_back(expected.read(group));
    }
    std::string want = "0(";
    for (auto it = texts.rbegin(); it != texts.rend(); ++it)
        want += *it + " ";
    want += ")";

    const NamedDocumentList list = loadDocuments(documentFile(children));
    ASSERT_EQ(list.documents.size(), 1u);
    DocumentData& doc = *list.documents[0].document;
    EXPECT_EQ(treeText(*doc.Root()), want);
    EXPECT_EQ(doc.Active().layers.ids, expected.active);
    EXPECT_EQ(doc.MakeLayerId(), [&] {
        uint32_t id = 1;
        while (expected.used.count(id))
            ++id;
        return id;
    }());
}

// The same shape grown: 20,000 groups read into a group of a repeated id
// and 20,000 more into the group around it, whose parent search walked past
// the first 20,000 for each of the others (ten seconds); now the layers
// looked at grow linearly with the groups.
TEST(NativeLayerIds, ManyChildrenOfARepeatedIdReadWithoutAWalkEach)
{
    auto measure = [](int n) {
        const uint32_t half = uint32_t(n);
        StoredGroup inner{5, false, {}};
        StoredGroup middle{7, false, {}};
        for (uint32_t k = 0; k < half; ++k)
            inner.children.push_back({1000 + k, false, {}});
        middle.children.push_back(inner);
        for (uint32_t k = 0; k < half; ++k)
            middle.children.push_back({1000 + half + k, false, {}});
        const StoredGroup outer{5, false, {middle}};
        const QByteArray file = documentFile({{0x800006, groupRecord(outer)}});
        NamedDocumentList list;
        const uint64_t work = Pelor::Test::countedWork({&layerTreeWork, &documentIndexWork},
                                                       [&] { list = loadDocuments(file); });
        if (list.documents.size() != 1u) {
            ADD_FAILURE() << list.documents.size() << " documents";
            return work;
        }
        DocumentData& doc = *list.documents[0].document;
        const Layer::ptr_t& renamed = doc.FindLayer(1);
        EXPECT_TRUE(renamed) << "the inner group's repeated 5 became 1";
        if (renamed) {
            EXPECT_EQ(static_cast<const LayerGroup&>(*renamed).Children().size(), size_t(half));
        }
        EXPECT_EQ(static_cast<const LayerGroup&>(*doc.FindLayer(7)).Children().size(), size_t(half + 1));
        return work;
    };
    EXPECT_TRUE(Pelor::Test::WorkGrowsLinearly(measure, Pelor::Test::kSanitized ? 4000 : 20000));
}

// 50,000 alpha channels and 50,000 paths, the work path among them: each
// new id was a sort of every id before it and each anchor a search from the
// front (about a minute in all); they read with work linear in their number,
// in file order, channels 1 to 50,000, saved paths from 2 around the work
// path's 1.
TEST(NativeDocumentPaths, FiftyThousandChannelsAndPathsReadInFileOrderWithoutASortEach)
{
    Pelor::Document::DocPath empty;
    const QByteArray pathRecord = written([&](PelorFileStruct& f) { return FF::WritePathRecord(f, &empty); });
    const QByteArray channelRecord = block(Bytes().utf16(QString()).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0), {});
    auto measure = [&](int count) {
        SubBlocks extra;
        for (int k = 0; k < count; ++k)
            extra.emplace_back(0x80000e, channelRecord);
        for (int k = 0; k < count; ++k)
            extra.emplace_back(k == count / 3 ? 40 : 39, pathRecord);
        const QByteArray file = documentFile({}, extra);
        NamedDocumentList list;
        const uint64_t work = Pelor::Test::countedWork({&layerTreeWork, &documentIndexWork},
                                                       [&] { list = loadDocuments(file); });
        if (list.documents.size() != 1u) {
            ADD_FAILURE() << list.documents.size() << " documents";
            return work;
        }
        const DocumentData& doc = *list.documents[0].document;
        if (doc.AlphaChannels().size() != size_t(count) || doc.Paths().size() != size_t(count)) {
            ADD_FAILURE() << doc.AlphaChannels().size() << " channels and " << doc.Paths().size() << " paths of "
                          << count;
            return work;
        }
        int right = 0;
        for (int k = 0; k < count; ++k) {
            right += doc.AlphaChannels()[size_t(k)]->Id() == uint32_t(k + 1);
            const uint32_t path = k < count / 3 ? uint32_t(k + 2) : k == count / 3 ? 1u : uint32_t(k + 1);
            right += doc.Paths()[size_t(k)]->Id() == path;
        }
        EXPECT_EQ(right, 2 * count);
        return work;
    };
    EXPECT_TRUE(Pelor::Test::WorkGrowsLinearly(measure, Pelor::Test::kSanitized ? 10000 : 50000));
}

// A layer name holding NUL characters (a PSD file's Unicode name ending in
// one), which the header's string ended by 0 cannot hold, travels in a block
// of its own, 0x7F000C, with every one of its UTF-16 units; a name without
// one writes no block. A reader that passes the block over reads the name
// without its NULs. A block of an odd size, or one whose name without its
// NULs is not the header's, is a damage line naming the layer, and the
// layer keeps the header's name.
TEST(NativeLayerNames, ANameWithNulCharactersTravelsInItsOwnBlock)
{
    const QString named = QStringLiteral("Background") + QChar(0);
    DocumentData::ptr_t document(new DocumentData());
    document->SetSize(ISize(8, 6));
    document->SetChannels(0x201C);
    for (const QString& name : {named, QStringLiteral("Plain")}) {
        auto* raster = new Pelor::Document::RasterLayer();
        Layer::ptr_t layer(raster);
        raster->SetName(name);
        raster->SetChannels(0x201C);
        raster->SetPlane(patternPlane(0x201C, -1, ISize(8, 6), 3));
        document->AddLayer(layer, 0, 0, 1);
    }
    NamedDocumentList list;
    list.documents.push_back(NamedDocument{document, QString()});
    list.current = 0;
    const QByteArray file = saveDocuments(list, *patternPlane(0x201C, -1, ISize(8, 6), 1), 2, false);
    const auto names = [](const LoadReport& loaded) {
        QStringList out;
        for (const Layer::ptr_t& layer : loaded.document->Root()->Children())
            out << layer->Name();
        return out;
    };
    const LoadReport loaded = loadReporting(file);
    ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
    EXPECT_TRUE(loaded.warnings.isEmpty()) << loaded.warnings.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(names(loaded), (QStringList{QStringLiteral("Plain"), named}));

    BlockTree tree = blockTree(file);
    std::vector<BlockTree*> found;
    tree.forEach([&](BlockTree& block) {
        if (BlockTree* sub = block.find(0x7F000C))
            found.push_back(sub);
    });
    ASSERT_EQ(found.size(), 1u) << "only the name with a NUL";
    EXPECT_EQ(found.front()->header, Bytes().raw(QByteArray(reinterpret_cast<const char*>(named.utf16()), 22)).data);
    found.front()->id = 0x7F00FF;
    const LoadReport older = loadReporting(tree.bytes());
    ASSERT_TRUE(older.ok) << older.error.toStdString();
    EXPECT_EQ(names(older), (QStringList{QStringLiteral("Plain"), QStringLiteral("Background")}));

    const QString other = QStringLiteral("Backdrop") + QChar(0);
    for (const auto& [block, words] :
         {std::pair{QByteArray(reinterpret_cast<const char*>(named.utf16()), 21), "holds 21 bytes"},
          std::pair{QByteArray(reinterpret_cast<const char*>(other.utf16()), 18), "not the header's"}}) {
        SCOPED_TRACE(words);
        found.front()->id = 0x7F000C;
        found.front()->header = block;
        const LoadReport damaged = loadReporting(tree.bytes());
        ASSERT_TRUE(damaged.ok) << damaged.error.toStdString();
        ASSERT_EQ(damaged.warnings.size(), 1);
        const std::string line = damaged.warnings.front().toStdString();
        EXPECT_NE(line.find(words), std::string::npos) << line;
        EXPECT_NE(line.find("\"Background\""), std::string::npos) << line;
        EXPECT_EQ(names(damaged), (QStringList{QStringLiteral("Plain"), QStringLiteral("Background")}));
    }
}

} // namespace

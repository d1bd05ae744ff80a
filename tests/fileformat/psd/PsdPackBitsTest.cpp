// Run-length (PackBits) rows as the readers of their formats decode them.
// PSD and PSB channel data pack every row alone in the bytes its row count
// gives: psd-tools decodes each row from its own bytes, passing the no-op
// byte -128 anywhere in them (the last row's included) and refusing a run
// that a row's end cuts and a row whose bytes decode to more or less than
// the row. Our reader reads whole what psd-tools reads and tells what it
// refuses, over the family of the rule: the layer's colour channels, its
// alpha and its user mask, and the merged image, at 8, 16 and 32 bits, in
// PSD and PSB files; ImageMagick's files of every channel kind and depth
// (which end every run-length channel in a no-op) read whole as psd-tools
// reads them, and a deflated channel that holds twice its rows' bytes stays
// told, as psd-tools refuses it. TIFF strips are one stream each, as libtiff
// decodes them: the no-op byte and runs that cross a row's end read as
// libtiff's tiff2rgba draws them.

#include "tests/fileformat/psd/PsdTestSupport.h"
#include "tests/fileformat/tiff/TiffTestSupport.h"

#include "datastorage/channels/DataChannel.h"
#include "fileformat/psd/PsdFileStruct.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace PsdPackBitsTestFile {

namespace {

using Pelor::DataStorage::DataChannel;
using Pelor::DataStorage::PixelPlane;
using Pelor::Document::CompositeDocuments;
using Pelor::Document::NamedDocumentList;
using namespace Pelor::Test::Psd;

constexpr int kWidth = 5, kHeight = 3;

// The stored bytes of one row of a channel (big-endian samples): a ramp
// of values, the middle row one value all along (a repetition when its
// bytes are all equal).
QByteArray rowBytes(int channel, int y, int depth)
{
    QByteArray row;
    for (int x = 0; x < kWidth; ++x) {
        const int v = y == 1 ? 20 + 40 * channel : (37 * x + 59 * y + 83 * channel + 17) % 256;
        if (depth == 8) {
            row.append(char(v));
        } else if (depth == 16) {
            row.append(char(v)).append(char(v));
        } else {
            const float f = float(v) / 255.0f;
            uint32_t bits = 0;
            std::memcpy(&bits, &f, 4);
            for (int shift = 24; shift >= 0; shift -= 8)
                row.append(char(uint8_t(bits >> shift)));
        }
    }
    return row;
}

// One row packed alone: a repetition when its bytes are all equal, else one
// literal.
QByteArray packed(const QByteArray& row)
{
    if (row.count(row[0]) == row.size())
        return Bytes().u8(uint32_t(257 - row.size())).u8(uint8_t(row[0])).data;
    return Bytes().u8(uint32_t(row.size() - 1)).raw(row).data;
}

// What is done to the packed rows of the channel under test.
struct Variant {
    const char* name;
    // psd-tools reads the rows (they are valid PackBits, each row in its
    // count's bytes).
    bool valid;
    // The rows packed, from the rows' bytes; the row counts are their sizes
    // unless the variant changes them.
    std::function<void(const std::vector<QByteArray>& rows, std::vector<QByteArray>& out,
                       std::vector<uint32_t>& counts)>
        pack;
};

std::vector<QByteArray> packedAll(const std::vector<QByteArray>& rows)
{
    std::vector<QByteArray> out;
    for (const QByteArray& row : rows)
        out.push_back(packed(row));
    return out;
}

const QByteArray kNoOp(1, char(0x80));

const Variant kVariants[] = {
    {"intact", true, [](const auto& rows, auto& out, auto&) { out = packedAll(rows); }},
    {"a no-op before every row", true,
     [](const auto& rows, auto& out, auto&) {
         out = packedAll(rows);
         for (QByteArray& row : out)
             row.prepend(kNoOp);
     }},
    {"a no-op between two literals of a row", true,
     [](const auto& rows, auto& out, auto&) {
         out = packedAll(rows);
         const QByteArray& row = rows[0];
         const int half = row.size() / 2;
         out[0] = Bytes().u8(uint32_t(half - 1)).raw(row.left(half)).raw(kNoOp).u8(uint32_t(row.size() - half - 1))
                      .raw(row.mid(half)).data;
     }},
    {"a no-op after the first row", true,
     [](const auto& rows, auto& out, auto&) {
         out = packedAll(rows);
         out[0] += kNoOp;
     }},
    {"a no-op after the last row", true,
     [](const auto& rows, auto& out, auto&) {
         out = packedAll(rows);
         out.back() += kNoOp;
     }},
    {"three no-ops after the last row", true,
     [](const auto& rows, auto& out, auto&) {
         out = packedAll(rows);
         out.back() += kNoOp + kNoOp + kNoOp;
     }},
    {"a no-op after every row", true,
     [](const auto& rows, auto& out, auto&) {
         out = packedAll(rows);
         for (QByteArray& row : out)
             row += kNoOp;
     }},
    // Packed for a wider row: the first row's literal takes the next row's
    // first byte.
    {"a literal past the first row's end", false,
     [](const auto& rows, auto& out, auto&) {
         out = packedAll(rows);
         const QByteArray wider = rows[0] + rows[1].left(1);
         out[0] = Bytes().u8(uint32_t(wider.size() - 1)).raw(wider).data;
         out[1] = packed(rows[1].mid(1));
     }},
    // The rows whole, their counts not theirs (the total is).
    {"the first two row counts swapped", false,
     [](const auto& rows, auto& out, auto& counts) {
         out = packedAll(rows);
         out[0].prepend(kNoOp);
         counts = {uint32_t(out[1].size()), uint32_t(out[0].size()), uint32_t(out[2].size())};
     }},
    {"a byte that is no no-op after the last row, in its count", false,
     [](const auto& rows, auto& out, auto&) {
         out = packedAll(rows);
         out.back() += QByteArray(1, '\0');
     }},
};

// Where the rows under test lie.
enum class Place { Colour, Alpha, UserMask, Merged };

const struct {
    Place place;
    const char* name;
    int psdId;
} kPlaces[] = {{Place::Colour, "a colour channel", 0},
               {Place::Alpha, "the layer's alpha", -1},
               {Place::UserMask, "the layer's user mask", -2},
               {Place::Merged, "the merged image", 0}};

struct PackBitsFile {
    std::string name;
    QByteArray bytes;
    Place place;
    int depth;
    bool psb;
    bool valid;
    // The channel's rows as stored, big-endian.
    QByteArray rows;
};

// A channel block of run-length rows (its compression code, counts and
// rows).
QByteArray channelBlock(const std::vector<QByteArray>& out, const std::vector<uint32_t>& counts, bool psb)
{
    Bytes b;
    b.u16(1);
    for (uint32_t count : counts)
        psb ? b.u32(count) : b.u16(count);
    for (const QByteArray& row : out)
        b.raw(row);
    return b.data;
}

// The channel block of the rows under test (its compression code
// included), or an empty one for the variant's run-length rows.
using BlockMaker = std::function<QByteArray(const std::vector<QByteArray>& rows)>;

// A 5 x 3 RGB file of one layer (its alpha, three colours and a user mask
// over the whole layer) and the merged image, every channel in run-length
// rows packed alone, those of the place as the variant packs them (or in
// the block `maker` makes of them).
PackBitsFile packBitsFile(const Variant& variant, Place place, int psdId, int depth, bool psb,
                          const BlockMaker& maker = nullptr)
{
    const auto rowsOf = [&](int channel) {
        std::vector<QByteArray> rows;
        for (int y = 0; y < kHeight; ++y)
            rows.push_back(rowBytes(channel, y, depth));
        return rows;
    };
    const auto block = [&](int channel, bool underTest) {
        const std::vector<QByteArray> rows = rowsOf(channel);
        std::vector<QByteArray> out;
        std::vector<uint32_t> counts;
        if (underTest)
            variant.pack(rows, out, counts);
        else
            out = packedAll(rows);
        if (counts.empty())
            for (const QByteArray& row : out)
                counts.push_back(uint32_t(row.size()));
        return std::pair{out, counts};
    };
    const auto u32or64 = [psb](Bytes& b, uint64_t v) { psb ? b.u64(v) : b.u32(uint32_t(v)); };

    // The layer: channel ids -1, 0, 1, 2, -2 (the channel numbers 3, 0,
    // 1, 2, 4 of rowBytes).
    const int16_t ids[] = {-1, 0, 1, 2, -2};
    const int numbers[] = {3, 0, 1, 2, 4};
    std::vector<QByteArray> blocks;
    for (int k = 0; k < 5; ++k) {
        const bool underTest = place != Place::Merged && ids[k] == psdId;
        const auto [out, counts] = block(numbers[k], underTest);
        blocks.push_back(underTest && maker ? maker(rowsOf(numbers[k])) : channelBlock(out, counts, psb));
    }
    Bytes record;
    record.u32(0).u32(0).u32(kHeight).u32(kWidth).u16(5);
    for (int k = 0; k < 5; ++k) {
        record.u16(uint16_t(ids[k]));
        u32or64(record, uint64_t(blocks[size_t(k)].size()));
    }
    record.text("8BIMnorm").u8(255).u8(0).u8(8).u8(0);
    const QByteArray mask = Bytes().u32(20).u32(0).u32(0).u32(kHeight).u32(kWidth).u8(0).u8(0).u16(0).data;
    const QByteArray extra = mask + Bytes().u32(0).data + Bytes().u8(1).text("L").u16(0).data;
    record.u32(uint32_t(extra.size())).raw(extra);
    Bytes info;
    info.u16(1).raw(record.data);
    for (const QByteArray& b : blocks)
        info.raw(b);
    if (info.size() % 2)
        info.u8(0);
    Bytes section;
    u32or64(section, uint64_t(info.size()));
    section.raw(info.data).u32(0);
    Bytes file = header(3, kHeight, kWidth, uint16_t(depth), 3, psb ? 2 : 1);
    file.u32(0).u32(0);
    u32or64(file, uint64_t(section.size()));
    file.raw(section.data);
    // The merged image: the counts of every channel's rows, then the rows.
    std::vector<QByteArray> mergedRows;
    std::vector<uint32_t> mergedCounts;
    for (int c = 0; c < 3; ++c) {
        const auto [out, counts] = block(c, place == Place::Merged && c == psdId);
        mergedRows.insert(mergedRows.end(), out.begin(), out.end());
        mergedCounts.insert(mergedCounts.end(), counts.begin(), counts.end());
    }
    file.raw(channelBlock(mergedRows, mergedCounts, psb));

    const int channel = place == Place::Merged ? psdId : numbers[size_t(std::find(ids, ids + 5, psdId) - ids)];
    QByteArray rows;
    for (const QByteArray& row : rowsOf(channel))
        rows += row;
    return {std::string(variant.name) + ", " + (psb ? "PSB " : "PSD ") + std::to_string(depth) + "-bit", file.data,
            place, depth, psb, variant.valid, rows};
}

// What our reader makes of the file's rows under test: whether it told
// them ("the run-length rows were not packed", or a refusal of the read),
// and their samples.
struct OurReading {
    bool told = false;
    QByteArray samples;
    QString lines;
};

OurReading ourReading(const PackBitsFile& f, int psdId)
{
    OurReading reading;
    const auto tell = [&](const QStringList& lines) {
        reading.lines = lines.join(QLatin1Char('\n'));
        reading.told = reading.lines.contains(QLatin1String("the run-length rows were not packed"));
    };
    if (f.place == Place::Merged) {
        QByteArray data = f.bytes;
        QBuffer buffer(&data);
        Pelor::Document::FileFormat::FileFormatPSD format;
        PixelPlane plane;
        Pelor::CMM::cProfile::ptr_t profile;
        Pelor::Document::MetaData::ptr metadata;
        if (!format.LoadPlane(&buffer, plane, profile, metadata, nullptr, nullptr)) {
            reading.told = true;
            reading.lines = format.m_error;
            return reading;
        }
        tell(format.m_warnings);
        if (const DataChannel* channel = plane.channel(2 + psdId))
            reading.samples = storedSamples(*channel);
        return reading;
    }
    MemoryFile read(f.bytes, f.psb ? 2 : 1);
    readHeaderToLayers(*read.file);
    tell(read.file->m_damage);
    if (read.file->layerRecords.size() != 1)
        return reading;
    for (const Pelor::Document::FileFormat::PsdChannelEntry& entry : read.file->layerRecords[0].channels)
        if (entry.psdId == psdId && entry.data)
            reading.samples = storedSamples(*entry.data);
    return reading;
}

// psd-tools' decode of the rows under test of each file ("L <id>" a layer
// channel, "M <index>" a channel of the merged image): their bytes in
// hexadecimal, or "refused"; one line a file.
QStringList psdToolsReadings(const QStringList& paths, const QStringList& targets)
{
    QByteArray out;
    if (!runPsdPython(QStringLiteral(
                          "from psd_tools.psd import PSD\n"
                          "n = (len(sys.argv) - 1) // 2\n"
                          "for path, target in zip(sys.argv[1:1 + n], sys.argv[1 + n:]):\n"
                          "    kind, which = target.split(':')\n"
                          "    try:\n"
                          "        p = PSD.read(open(path, 'rb'))\n"
                          "        h = p.header\n"
                          "        if kind == 'M':\n"
                          "            d = p.image_data.get_data(h)[int(which)]\n"
                          "        else:\n"
                          "            li = p.layer_and_mask_information.layer_info\n"
                          "            r = li.layer_records[0]\n"
                          "            for ci, cd in zip(r.channel_info, li.channel_image_data[0]):\n"
                          "                if ci.id == int(which):\n"
                          "                    d = cd.get_data(r.width, r.height, h.depth, h.version)\n"
                          "        print(d.hex())\n"
                          "    except Exception:\n"
                          "        print('refused')\n"),
                      paths + targets, &out))
        return {};
    QStringList lines = QString::fromLatin1(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return lines.size() == paths.size() ? lines : QStringList();
}

// Every variant of the rows at every place, depth and version: our reader
// reads whole (the rows' samples) what psd-tools reads, and tells what it
// refuses.
TEST(PackBitsRows, EveryPlaceDepthAndVersionReadsAsPsdToolsDecodes)
{
    if (!havePsdTools())
        GTEST_SKIP() << "psd-tools (python3-psd-tools) is needed to decode the rows";
    QTemporaryDir dir;
    std::vector<PackBitsFile> files;
    std::vector<int> ids;
    QStringList paths, targets;
    for (const Variant& variant : kVariants)
        for (const auto& place : kPlaces)
            for (const int depth : {8, 16, 32})
                for (const bool psb : {false, true}) {
                    files.push_back(packBitsFile(variant, place.place, place.psdId, depth, psb));
                    files.back().name += std::string(" in ") + place.name;
                    ids.push_back(place.psdId);
                    paths << writeTemp(dir, ("rows" + std::to_string(files.size()) + ".psd").c_str(),
                                       files.back().bytes);
                    targets << QStringLiteral("%1:%2")
                                   .arg(place.place == Place::Merged ? QLatin1Char('M') : QLatin1Char('L'))
                                   .arg(place.psdId);
                }
    const QStringList theirs = psdToolsReadings(paths, targets);
    ASSERT_EQ(theirs.size(), int(files.size())) << "psd-tools failed";
    int whole = 0, told = 0;
    for (size_t k = 0; k < files.size(); ++k) {
        const PackBitsFile& f = files[k];
        SCOPED_TRACE(f.name);
        // The oracle reads the valid variants as the rows and refuses the
        // others: the table is what it says.
        const bool read = theirs[int(k)] != QLatin1String("refused");
        ASSERT_EQ(read, f.valid) << theirs[int(k)].toStdString();
        if (read) {
            EXPECT_EQ(theirs[int(k)].toStdString(), f.rows.toHex().toStdString());
        }
        const OurReading ours = ourReading(f, ids[k]);
        if (read) {
            EXPECT_FALSE(ours.told) << ours.lines.toStdString();
            EXPECT_EQ(ours.samples.toHex().toStdString(), f.rows.toHex().toStdString());
            whole += !ours.told;
        } else {
            EXPECT_TRUE(ours.told) << "read without a word: " << ours.lines.toStdString();
            told += ours.told;
        }
    }
    EXPECT_EQ(whole + told, int(files.size()));
}

// Layered PSD files ImageMagick writes with run-length channels (each
// ending in the no-op byte), of every channel kind and depth it writes:
// read whole, every layer's channels as psd-tools decodes them.
TEST(PackBitsRows, ImageMagicksRunLengthLayersReadWholeAsPsdToolsDecodesThem)
{
    if (!haveMagick() || !havePsdTools())
        GTEST_SKIP() << "ImageMagick and psd-tools are needed";
    QTemporaryDir dir;
    const char* const kinds[][2] = {
        {"grey", "-colorspace gray"},
        {"grey with alpha", "-colorspace gray -alpha set -channel A -fx 0.5+0.5*i/w +channel"},
        {"RGB", ""},
        {"RGB with alpha", "-alpha set -channel A -fx 0.5+0.5*i/w +channel"},
        {"CMYK", "-colorspace cmyk"},
        {"CMYK with alpha", "-colorspace cmyk -alpha set -channel A -fx 0.5+0.5*i/w +channel"},
    };
    for (const auto& [kind, options] : kinds)
        for (const int depth : {8, 16}) {
            SCOPED_TRACE(std::string(kind) + ", " + std::to_string(depth) + "-bit");
            const QString path = dir.filePath(QStringLiteral("magick.psd"));
            QStringList args;
            const QStringList own = QString::fromLatin1(options).split(QLatin1Char(' '), Qt::SkipEmptyParts);
            int seed = 1;
            for (const char* size : {"40x30", "40x30", "24x18"}) {
                args << QStringLiteral("(") << QStringLiteral("-seed") << QString::number(seed++)
                     << QStringLiteral("-size") << QLatin1String(size) << QStringLiteral("plasma:") << own;
                if (seed == 4)
                    args << QStringLiteral("-repage") << QStringLiteral("+5+4");
                args << QStringLiteral(")");
            }
            args << QStringLiteral("-depth") << QString::number(depth) << QStringLiteral("-compress")
                 << QStringLiteral("RLE") << QStringLiteral("-adjoin") << path;
            ASSERT_TRUE(runTool(QStringLiteral("convert"), args));
            const QByteArray bytes = readAll(path);
            QByteArray reference;
            ASSERT_TRUE(runPsdPython(
                QStringLiteral("from psd_tools.psd import PSD\n"
                               "p = PSD.read(open(sys.argv[1], 'rb'))\n"
                               "li = p.layer_and_mask_information.layer_info\n"
                               "for r, cs in zip(li.layer_records, li.channel_image_data):\n"
                               "    for ci, cd in zip(r.channel_info, cs):\n"
                               "        print(ci.id, cd.compression, cd.get_data(r.width, r.height, p.header.depth)"
                               ".hex())\n"),
                {path}, &reference));
            MemoryFile read(bytes);
            readHeaderToLayers(*read.file);
            EXPECT_TRUE(read.file->m_damage.isEmpty()) << read.file->m_damage.join('\n').toStdString();
            QByteArray ours;
            for (const Pelor::Document::FileFormat::PsdLayerRecord& record : read.file->layerRecords)
                for (const Pelor::Document::FileFormat::PsdChannelEntry& entry : record.channels) {
                    ASSERT_TRUE(entry.data);
                    // CMYK inks are stored inverted and read as ink.
                    QByteArray samples = storedSamples(*entry.data);
                    if (std::string(kind).rfind("CMYK", 0) == 0 && entry.psdId >= 0)
                        for (char& c : samples)
                            c = char(~uint8_t(c));
                    ours += QByteArray::number(entry.psdId) + " 1 " + samples.toHex() + '\n';
                }
            EXPECT_EQ(ours.toStdString(), reference.toStdString());
            EXPECT_GE(read.file->layerRecords.size(), 2u);
        }
}

// A deflated layer channel whose stream holds twice its rows' bytes (as
// ImageMagick wrote grey files): psd-tools refuses it, and we tell it.
TEST(PackBitsRows, ADeflatedChannelOfTwiceItsRowsStaysTold)
{
    if (!havePsdTools())
        GTEST_SKIP() << "psd-tools (python3-psd-tools) is needed";
    const PackBitsFile f = packBitsFile(kVariants[0], Place::Colour, 0, 8, false, [](const std::vector<QByteArray>& rows) {
        QByteArray twice;
        for (int k = 0; k < 2; ++k)
            for (const QByteArray& row : rows)
                twice += row;
        uLongf length = compressBound(uLong(twice.size()));
        QByteArray deflated(int(length), '\0');
        compress2(reinterpret_cast<Bytef*>(deflated.data()), &length, reinterpret_cast<const Bytef*>(twice.constData()),
                  uLong(twice.size()), 6);
        deflated.resize(int(length));
        return Bytes().u16(2).raw(deflated).data;
    });
    QTemporaryDir dir;
    const QStringList theirs = psdToolsReadings({writeTemp(dir, "twice.psd", f.bytes)}, {QStringLiteral("L:0")});
    ASSERT_EQ(theirs, QStringList(QStringLiteral("refused")));
    MemoryFile read(f.bytes);
    readHeaderToLayers(*read.file);
    EXPECT_TRUE(read.file->m_damage.join('\n').contains(QLatin1String("record 1, channel 0")))
        << read.file->m_damage.join('\n').toStdString();
    const PackBitsFile intact = packBitsFile(kVariants[0], Place::Colour, 0, 8, false);
    MemoryFile sound(intact.bytes);
    readHeaderToLayers(*sound.file);
    EXPECT_TRUE(sound.file->m_damage.isEmpty()) << sound.file->m_damage.join('\n').toStdString();
}

// TIFF strips of 8 and 16-bit grey rows (two strips of two rows and one),
// PackBits coded as one stream each, as libtiff decodes a strip: the
// no-op byte after a row, a strip's last row included, a literal and a
// repetition that go on past a row's end. Each reads whole, as libtiff's
// tiff2rgba draws it.
TEST(PackBitsRows, TiffStripsReadAsLibtiffDrawsThem)
{
    using Pelor::Test::Tiff::TinyIfd;
    using Pelor::Test::Tiff::TinyTiff;
    if (!Pelor::Test::Tiff::haveTool("tiff2rgba"))
        GTEST_SKIP() << "libtiff's tiff2rgba is needed";
    constexpr int kRows = 3, kRowsPerStrip = 2;
    // Row y of the picture: a ramp, the middle row one value (as 16-bit,
    // v * 257: the high byte libtiff draws is v).
    const auto value = [](int x, int y) { return y == 1 ? 90 : (41 * x + 67 * y + 13) % 256; };
    struct StripCase {
        const char* name;
        // The packed bytes of one strip from its rows' bytes.
        std::function<QByteArray(const std::vector<QByteArray>&)> pack;
    };
    const StripCase cases[] = {
        {"rows packed alone", [](const auto& rows) {
             QByteArray out;
             for (const QByteArray& row : rows)
                 out += packed(row);
             return out;
         }},
        {"a no-op after every row", [](const auto& rows) {
             QByteArray out;
             for (const QByteArray& row : rows)
                 out += packed(row) + kNoOp;
             return out;
         }},
        {"the strip's rows in one literal", [](const auto& rows) {
             QByteArray all;
             for (const QByteArray& row : rows)
                 all += row;
             return Bytes().u8(uint32_t(all.size() - 1)).raw(all).data;
         }},
        {"a repetition of the first row's last byte into the next", [](const auto& rows) {
             QByteArray all;
             for (const QByteArray& row : rows)
                 all += row;
             // Literal up to the last byte of row 0, then that byte
             // repeated once more than it is, then the rest.
             const int cut = rows[0].size() - 1;
             QByteArray out = Bytes().u8(uint32_t(cut - 1)).raw(all.left(cut)).data;
             if (all.size() > cut + 1 && all.at(cut + 1) == all.at(cut)) {
                 out += Bytes().u8(255).u8(uint8_t(all[cut])).data;
                 if (all.size() > cut + 2)
                     out += Bytes().u8(uint32_t(all.size() - cut - 3)).raw(all.mid(cut + 2)).data;
             } else {
                 out += Bytes().u8(uint32_t(all.size() - cut - 1)).raw(all.mid(cut)).data;
             }
             return out;
         }},
    };
    QTemporaryDir dir;
    for (const int depth : {8, 16})
        for (const StripCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(depth) + "-bit");
            // Row bytes little-endian, as the file's byte order.
            const auto rowOf = [&](int y) {
                QByteArray row;
                for (int x = 0; x < kWidth; ++x) {
                    row.append(char(value(x, y)));
                    if (depth == 16)
                        row.append(char(value(x, y)));
                }
                return row;
            };
            QByteArray samples;
            std::vector<uint32_t> offsets, counts;
            for (int first = 0; first < kRows; first += kRowsPerStrip) {
                std::vector<QByteArray> rows;
                for (int y = first; y < std::min(kRows, first + kRowsPerStrip); ++y)
                    rows.push_back(rowOf(y));
                const QByteArray strip = c.pack(rows);
                offsets.push_back(uint32_t(samples.size()));
                counts.push_back(uint32_t(strip.size()));
                samples += strip;
            }
            TinyIfd ifd;
            ifd.width = kWidth;
            ifd.height = kRows;
            ifd.samples = samples;
            // Strip offsets count from the samples' place in the file
            // (TinyTiff puts them first after the header).
            std::vector<uint32_t> absolute;
            for (uint32_t o : offsets)
                absolute.push_back(8 + o);
            ifd.tags = {{258, 3, {uint32_t(depth)}}, {259, 3, {32773}}, {278, 3, {uint32_t(kRowsPerStrip)}},
                        {273, 4, absolute}, {279, 4, counts}};
            const QByteArray file = TinyTiff().build({ifd});
            const QString path = Pelor::Test::Tiff::writeFile(dir, QStringLiteral("strips.tif"), file);
            const QImage theirs = Pelor::Test::Tiff::libtiffDecode(path, dir);
            ASSERT_FALSE(theirs.isNull()) << "tiff2rgba draws no picture";
            PixelPlane plane;
            QString error;
            ASSERT_TRUE(Pelor::Test::Tiff::loadBytes(file, plane, &error)) << error.toStdString();
            const QByteArray ours = planeBytes(plane, 0x2);
            for (int y = 0; y < kRows; ++y)
                for (int x = 0; x < kWidth; ++x) {
                    const int theirValue = qRed(theirs.pixel(x, y));
                    const int ourValue = uint8_t(ours[(y * kWidth + x) * (depth / 8)]);
                    EXPECT_EQ(theirValue, value(x, y)) << x << ", " << y;
                    EXPECT_EQ(ourValue, theirValue) << x << ", " << y;
                }
        }
}

// The shared fault files: a layer channel whose last row ends in the no-op
// byte reads whole, as the same byte after row 3 does, both as psd-tools
// decodes the layer; a user mask flagged as rendered from other data on a
// layer without a vector mask is applied, our composite psd-tools' (within
// a level of its rounding).
TEST(PackBitsRows, TheSharedFaultFilesReadAsTheirRowsSay)
{
    if (!havePsdTools())
        GTEST_SKIP() << "psd-tools (python3-psd-tools) is needed";
    QTemporaryDir dir;
    for (const char* name : {"psd_rle_noop_after_last_row.psd", "psd_rle_noop_after_row3_reads.psd"}) {
        SCOPED_TRACE(name);
        const QByteArray bytes = testDataBytes(std::string("faults/") + name);
        ASSERT_FALSE(bytes.isEmpty());
        QByteArray reference;
        ASSERT_TRUE(runPsdPython(
            QStringLiteral("from psd_tools.psd import PSD\n"
                           "p = PSD.read(open(sys.argv[1], 'rb'))\n"
                           "li = p.layer_and_mask_information.layer_info\n"
                           "for r, cs in zip(li.layer_records, li.channel_image_data):\n"
                           "    for ci, cd in zip(r.channel_info, cs):\n"
                           "        print(ci.id, cd.get_data(r.width, r.height, p.header.depth).hex())\n"),
            {writeTemp(dir, name, bytes)}, &reference));
        const LoadedDocument loaded = loadDocument(bytes, false);
        ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
        EXPECT_TRUE(loaded.warnings.isEmpty()) << loaded.warnings.join('\n').toStdString();
        MemoryFile read(bytes);
        readHeaderToLayers(*read.file);
        QByteArray ours;
        for (const Pelor::Document::FileFormat::PsdLayerRecord& record : read.file->layerRecords)
            for (const Pelor::Document::FileFormat::PsdChannelEntry& entry : record.channels) {
                ASSERT_TRUE(entry.data);
                ours += QByteArray::number(entry.psdId) + ' ' + storedSamples(*entry.data).toHex() + '\n';
            }
        EXPECT_EQ(ours.toStdString(), reference.toStdString());
    }
    const QByteArray masked = testDataBytes("faults/psd_mask_flag_bit3_no_vector_mask.psd");
    const LoadedDocument loaded = loadDocument(masked, false);
    ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
    EXPECT_TRUE(loaded.warnings.isEmpty()) << loaded.warnings.join('\n').toStdString();
    bool hasMask = false;
    for (const auto& layer : loaded.document->Root()->Children())
        hasMask = hasMask || layer->Mask();
    EXPECT_TRUE(hasMask) << "the flagged mask is the layer's";
    NamedDocumentList list = documentList(loaded.document);
    const std::vector<float> ours = rgbaFloats(CompositeDocuments(list));
    const std::vector<float> theirs = psdToolsComposite(masked);
    ASSERT_EQ(ours.size(), theirs.size());
    EXPECT_LE(maxDifferenceOverWhite(ours, theirs), 1.5 / 255);
}

} // namespace

} // namespace PsdPackBitsTestFile

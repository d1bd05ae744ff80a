// Every reader that inflates a zlib stream to a size it knows inflates on to
// the stream's end, so that zlib compares the stream's Adler-32. One table
// of readers, each given the same kinds of streams: intact; with a bit
// flipped in the last literal and in the check value; cut before the check
// value; cut where the reader's bytes end, after a block that is not the
// last; going on one byte past what the reader wants (past the rows of a
// whole strip, for a strip's last of fewer rows, whose stream may hold
// those); a compressed stream with its check value flipped; and bytes after
// the stream's end (four, or a second stream), told where the reference
// reader tells them (libpng, in IDAT and iCCP) and passed over where it
// passes them over (libtiff's strips and tiles, psd-tools' channels, the
// native format's records). Stored streams (level 0) make the
// last literal the byte before the check value, so the flip is where zlib
// alone can tell it; which of the reader's reads holds the trailer when its
// output fills depends on how it reads ahead, and both ways are damage.
// Before, a reader stopped once its output was full and took such streams
// for sound (the native format's tiles, PSD's deflated channels, the TIFF
// strips read through zlib's stream, a TIFF strip's last of fewer rows), or
// refused the whole file where the trailer happened to be at hand. Two files made by flipping a Huffman-coded
// literal (tests/data/faults) show the same through the codes.

#include "tests/fileformat/PngTestSupport.h"
#include "tests/fileformat/native/NativeFixtureWriter.h"
#include "tests/fileformat/psd/PsdTestSupport.h"
#include "tests/fileformat/tiff/TiffTestSupport.h"

#include "fileformat/native/FileFormatPelor.h"
#include "fileformat/png/FileFormatPNG.h"
#include "fileformat/psd/FileFormatPSD.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>

#include <zlib.h>

#include <functional>
#include <memory>

namespace {

namespace FF = Pelor::Document::FileFormat;
namespace Native = Pelor::Test::Native;
namespace Psd = Pelor::Test::Psd;
namespace Png = Pelor::Test::Png;
namespace Tiff = Pelor::Test::Tiff;

// One final stored block of the bytes (fewer than 65,536) with its
// Adler-32: the last literal is the byte before the check value.
QByteArray storedStream(const QByteArray& bytes)
{
    QByteArray s("\x78\x01\x01", 3);
    const uint16_t n = uint16_t(bytes.size());
    s.append(char(n & 0xFF)).append(char(n >> 8)).append(char(~n & 0xFF)).append(char((~n >> 8) & 0xFF));
    s += bytes;
    const uint32_t adler = uint32_t(adler32(1, reinterpret_cast<const Bytef*>(bytes.constData()), uInt(bytes.size())));
    for (int shift = 24; shift >= 0; shift -= 8)
        s.append(char((adler >> shift) & 0xFF));
    return s;
}

QByteArray flipped(QByteArray stream, int fromEnd)
{
    stream[stream.size() - fromEnd] = char(stream[stream.size() - fromEnd] ^ 0x01);
    return stream;
}

struct LoadResult {
    bool ok = false;
    QString error;
    QString warnings;
};

LoadResult loadData(FF::FileFormatBase& format, const QByteArray& bytes)
{
    QByteArray data = bytes;
    QBuffer buffer(&data);
    Pelor::Document::NamedDocumentList documents;
    LoadResult r;
    r.ok = format.LoadData(&buffer, documents, nullptr);
    r.error = format.m_error;
    r.warnings = format.m_warnings.join(QLatin1Char('\n'));
    return r;
}

QByteArray bytesOf(int n, int seed)
{
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i)
        b[i] = char((i * 7 + seed) & 0xFF);
    return b;
}

QByteArray profileBytes()
{
    QFile file(QString::fromStdString(Pelor::Test::dataFile("colour/compatibleWithAdobeRGB1998.icc").string()));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// PNG rows of 8 x 4 pixels of `samples` samples: filter byte 0, then the
// samples.
QByteArray pngRows(int samples)
{
    QByteArray rows;
    for (int y = 0; y < 4; ++y)
        rows += QByteArray(1, '\0') + bytesOf(8 * samples, y);
    return rows;
}

QByteArray pngFile(int colorType, const QByteArray& idat, const QByteArray& extra = {})
{
    return Png::signature() + Png::ihdr(8, 4, 8, colorType) + extra + Png::chunk("IDAT", idat) +
           Png::chunk("IEND", QByteArray());
}

// A 3 x 4 RGB PSD of one 3 x 2 layer whose four channels hold the block (the
// compression code, then the stream), over a raw merged image.
QByteArray psdLayerFile(uint16_t code, const QByteArray& stream)
{
    Psd::Bytes block;
    block.u16(code).raw(stream);
    Psd::Bytes info;
    info.u16(1).u32(0).u32(0).u32(2).u32(3).u16(4);
    for (int16_t id : {-1, 0, 1, 2})
        info.u16(uint16_t(id)).u32(uint32_t(block.size()));
    info.text("8BIMnorm").u8(255).u8(0).u8(8).u8(0);
    info.u32(12).u32(0).u32(0).u8(3).text("Lay");
    for (int k = 0; k < 4; ++k)
        info.raw(block.data);
    if (info.size() % 2)
        info.u8(0);
    Psd::Bytes file = Psd::header(3, 4, 4, 8, 3);
    file.u32(0).u32(0).u32(uint32_t(info.size() + 8)).u32(uint32_t(info.size())).raw(info.data).u32(0);
    file.u16(0).raw(QByteArray(48, char(77)));
    return file.data;
}

// A 4 x 4 RGB PSD without layers whose merged image is one deflated stream.
QByteArray psdMergedFile(const QByteArray& stream)
{
    Psd::Bytes file = Psd::header(3, 4, 4, 8, 3);
    file.u32(0).u32(0).u32(0).u16(2).raw(stream);
    return file.data;
}

// A native file of one 64 x 64 8-bit layer whose one tile is the stream
// (codec kind 1: the tile's 4,096 bytes as they are).
QByteArray nativeTileFile(const QByteArray& stream)
{
    const QByteArray raster =
        Native::block(Native::LayerHeader{1, QString()}.bytes(),
                      {{0x800002, Native::planeBlock(0x4, {Native::tiledChannel(64, 64, -1, {0})})}});
    return Native::documentFile({{0x800007, raster}}, {},
                                {{30, Native::tilePool(1, {Native::tileRecord(stream)})}});
}

QByteArray nativeProfileFile(const QByteArray& stream, int size)
{
    return Native::documentFile({}, {{3, Native::Bytes().u32(uint32_t(size)).raw(stream).data}});
}

QByteArray tiffFile(const QByteArray& stream, bool byteCounts)
{
    std::vector<Tiff::TinyTag> tags{{259, 3, {8}}};
    if (!byteCounts)
        tags.push_back({279, 4, {}});
    return Tiff::TinyTiff().build({Tiff::TinyIfd{8, 4, stream, tags, {}}});
}

// An 8 x 5 page of `bits`-bit grey in strips of 3 rows under `compression`
// (and `predictor`): an intact first strip, then the short last one of 2
// rows, the stream.
QByteArray tiffShortStripFile(const QByteArray& stream, uint32_t bits, uint32_t compression, uint32_t predictor,
                              bool byteCounts)
{
    const QByteArray first = Png::deflated(bytesOf(int(3 * bits), 8));
    std::vector<Tiff::TinyTag> tags{{258, 3, {bits}},
                                    {259, 3, {compression}},
                                    {317, 3, {predictor}},
                                    {278, 4, {3}},
                                    {273, 4, {8, 8 + uint32_t(first.size())}},
                                    {279, 4, {uint32_t(first.size()), uint32_t(stream.size())}}};
    if (!byteCounts)
        tags.back().values.clear();
    return Tiff::TinyTiff().build({Tiff::TinyIfd{8, 5, first + stream, tags, {}}});
}

// A 16 x 16 page of one deflated 16 x 16 tile, the stream.
QByteArray tiffTileFile(const QByteArray& stream)
{
    return Tiff::TinyTiff().build({Tiff::TinyIfd{
        16, 16, stream, {{259, 3, {8}}, {273, 4, {}}, {279, 4, {}}, {322, 3, {16}}, {323, 3, {16}}, {324, 4, {8}},
                         {325, 4, {uint32_t(stream.size())}}}, {}}});
}

struct Reader {
    const char* name;
    QByteArray payload;
    std::function<QByteArray(const QByteArray& stream, int payloadSize)> file;
    std::function<std::unique_ptr<FF::FileFormatBase>()> format;
    QString place;     // the unit the damage names
    bool zlibWords;    // whether its damage repeats zlib's words
    bool knownSize;    // whether it wants a size given before the stream
    // Bytes after the stream's end, in the unit: told as libpng tells them
    // in IDAT and iCCP ("Extra compressed data", the damage naming this
    // place); passed over, as libtiff and psd-tools pass them over, where
    // empty.
    QString bytesAfterPlace = {};
    // The bytes a stream may hold past the reader's rows without going on
    // past them: the rest of the segment of a strip's last of fewer rows.
    int slack = 0;
};

struct Mutation {
    const char* name;
    std::function<QByteArray(const QByteArray& payload, int slack)> stream;
    const char* words; // in the damage of a reader that repeats zlib's words (empty: none)
    bool bytesAfter = false; // bytes after the stream's end
};

std::vector<Reader> readers()
{
    const auto psd = [] { return std::make_unique<FF::FileFormatPSD>(); };
    const auto png = [] { return std::make_unique<FF::FileFormatPNG>(); };
    const auto tiff = [] { return std::make_unique<FF::FileFormatTiff>(); };
    const auto pelor = [] { return std::make_unique<FF::FileFormatPelor>(); };
    const QByteArray profile = profileBytes();
    return {
        {"native tile", bytesOf(4096, 3), [](const QByteArray& s, int) { return nativeTileFile(s); }, pelor,
         QStringLiteral("tile 1 of 1: pool record 0 at byte"), true, true},
        {"native profile block", profile, [](const QByteArray& s, int n) { return nativeProfileFile(s, n); }, pelor,
         QStringLiteral("the document's ICC profile in block 3 at byte"), true, true},
        {"PSD layer channel, deflate", bytesOf(6, 5), [](const QByteArray& s, int) { return psdLayerFile(2, s); }, psd,
         QStringLiteral("layer channel data: record 1, channel -1:"), true, true},
        {"PSD layer channel, deflate with prediction", bytesOf(6, 9),
         [](const QByteArray& s, int) { return psdLayerFile(3, s); }, psd,
         QStringLiteral("layer channel data: record 1, channel -1:"), true, true},
        {"PSD merged image, deflate", bytesOf(48, 1), [](const QByteArray& s, int) { return psdMergedFile(s); }, psd,
         QStringLiteral("merged image:"), true, true},
        {"TIFF strip, deflate", bytesOf(32, 2), [](const QByteArray& s, int) { return tiffFile(s, true); }, tiff,
         QStringLiteral("strip 1:"), true, true},
        {"TIFF strip without a byte count, deflate", bytesOf(32, 4),
         [](const QByteArray& s, int) { return tiffFile(s, false); }, tiff, QStringLiteral("strip 1:"), true, true},
        {"TIFF short last strip, deflate", bytesOf(16, 6),
         [](const QByteArray& s, int) { return tiffShortStripFile(s, 8, 8, 1, true); }, tiff,
         QStringLiteral("strip 2:"), true, true, {}, 8},
        {"TIFF short last strip, 16 bits, compression 32946, Predictor 2", bytesOf(32, 7),
         [](const QByteArray& s, int) { return tiffShortStripFile(s, 16, 32946, 2, true); }, tiff,
         QStringLiteral("strip 2:"), true, true, {}, 16},
        {"TIFF short last strip without byte counts, deflate", bytesOf(16, 10),
         [](const QByteArray& s, int) { return tiffShortStripFile(s, 8, 8, 1, false); }, tiff,
         QStringLiteral("strip 2:"), true, true, {}, 8},
        {"TIFF tile, deflate", bytesOf(256, 11), [](const QByteArray& s, int) { return tiffTileFile(s); }, tiff,
         QStringLiteral("tile 1:"), true, true},
        {"PNG image data", pngRows(1), [](const QByteArray& s, int) { return pngFile(0, s); }, png,
         QStringLiteral("the image data"), true, true, QStringLiteral("the image data hold")},
        {"PNG iCCP profile", profile,
         [](const QByteArray& s, int) {
             return pngFile(2, Png::deflated(pngRows(3)), Png::chunk("iCCP", QByteArray("icc\0\0", 5) + s));
         },
         png, QStringLiteral("the ICC profile of the iCCP chunk does not inflate to its end"), false, false,
         QStringLiteral("the iCCP chunk holds")},
    };
}

TEST(StreamEnd, EveryInflatingReaderChecksTheStreamToItsEnd)
{
    Pelor::Test::coreApplication();
    const std::vector<Mutation> mutations{
        {"intact", [](const QByteArray& p, int) { return storedStream(p); }, nullptr},
        {"last literal flipped", [](const QByteArray& p, int) { return flipped(storedStream(p), 5); },
         "incorrect data check"},
        {"check value flipped", [](const QByteArray& p, int) { return flipped(storedStream(p), 1); },
         "incorrect data check"},
        {"compressed, check value flipped", [](const QByteArray& p, int) { return flipped(Png::deflated(p), 2); },
         "incorrect data check"},
        {"cut before its check value", [](const QByteArray& p, int) { return storedStream(p).chopped(4); }, ""},
        // The reader's bytes in a block that is not the last, and no more:
        // a stream cut where a row ends, its final block missing.
        {"cut after a block that is not its last",
         [](const QByteArray& p, int) {
             QByteArray s = storedStream(p).chopped(4);
             s[2] = '\0';
             return s;
         },
         ""},
        {"one byte past the reader's",
         [](const QByteArray& p, int slack) { return storedStream(p + QByteArray(slack + 1, '\0')); }, "go on past"},
        {"the rest of its segment past the reader's",
         [](const QByteArray& p, int slack) { return storedStream(p + QByteArray(slack, '\0')); }, nullptr},
        {"four bytes after its check value",
         [](const QByteArray& p, int) { return storedStream(p) + QByteArray("\0\0\0\0", 4); }, nullptr, true},
        {"a second stream after it", [](const QByteArray& p, int) { return storedStream(p) + Png::deflated(p); },
         nullptr, true},
    };
    for (const Reader& reader : readers()) {
        ASSERT_FALSE(reader.payload.isEmpty()) << reader.name;
        for (const Mutation& mutation : mutations) {
            const QByteArray name(mutation.name);
            if (!reader.knownSize && (name.startsWith("one byte past") || name.startsWith("the rest")))
                continue; // a longer stream is another profile
            if (reader.slack == 0 && name.startsWith("the rest"))
                continue; // the intact stream
            SCOPED_TRACE(std::string(reader.name) + ", " + mutation.name);
            const std::unique_ptr<FF::FileFormatBase> format = reader.format();
            const LoadResult r = loadData(
                *format, reader.file(mutation.stream(reader.payload, reader.slack), reader.payload.size()));
            ASSERT_TRUE(r.ok) << r.error.toStdString();
            if (mutation.bytesAfter) {
                if (reader.bytesAfterPlace.isEmpty()) {
                    EXPECT_EQ(r.warnings.toStdString(), "");
                } else {
                    EXPECT_TRUE(r.warnings.startsWith(reader.bytesAfterPlace)) << r.warnings.toStdString();
                }
                continue;
            }
            if (!mutation.words) {
                EXPECT_EQ(r.warnings.toStdString(), "");
                continue;
            }
            EXPECT_TRUE(r.warnings.contains(reader.place)) << r.warnings.toStdString();
            if (reader.zlibWords && *mutation.words) {
                EXPECT_TRUE(r.warnings.contains(QLatin1String(mutation.words))) << r.warnings.toStdString();
            }
        }
    }
}

// A stream whose data fail right where a row's bytes end (a block of the
// first two rows, then a block header of no type): zlib fails once the rows
// asked for are out, which the reader keeps for the stream's end; the next
// row's read puts the failure inside the data and refuses the file in zlib's
// words, not as data that end before that row.
TEST(StreamEnd, AFailureWhereARowEndsIsToldInZlibsWordsWhenTheNextRowIsRead)
{
    Pelor::Test::coreApplication();
    const QByteArray rows = pngRows(3).left(2 * 25);
    QByteArray stream("\x78\x01\x00", 3);
    const uint16_t n = uint16_t(rows.size());
    stream.append(char(n & 0xFF)).append(char(n >> 8)).append(char(~n & 0xFF)).append(char((~n >> 8) & 0xFF));
    stream += rows;
    stream += QByteArray("\x07\x00\x00\x00\x00", 5);
    FF::FileFormatPNG format;
    const LoadResult r = loadData(format, pngFile(2, stream));
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains(QLatin1String("invalid block type"))) << r.error.toStdString();
}

// Bits flipped inside Huffman-coded literals near a stream's end, found by
// hand (zlib: "incorrect data check"): a native tile and the alpha channel of
// a 16-bit PSD layer with prediction, whose stream then runs past its
// channel. Both read with damage naming the unit, the data kept.
TEST(StreamEnd, FlippedLiteralsOfTheFaultFilesAreToldNamingTheirUnit)
{
    Pelor::Test::coreApplication();
    const struct {
        const char* file;
        std::function<std::unique_ptr<FF::FileFormatBase>()> format;
        const char* damage;
    } cases[] = {
        {"faults/pelor_tile_adler_flip.pelor", [] { return std::make_unique<FF::FileFormatPelor>(); },
         "block 26 at byte 22,417, tile 7 of 16: pool record 60 at byte 51,878: the deflated data go on past the "
         "4,097 bytes read; the tile is read as inflated"},
        {"faults/psd16_zip_alpha_flip.psd.gz", [] { return std::make_unique<FF::FileFormatPSD>(); },
         "layer channel data: record 1, channel -1: the deflated data go on past the channel's rows (the rows are "
         "kept)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const QByteArray bytes = Psd::testDataBytes(c.file);
        ASSERT_FALSE(bytes.isEmpty());
        const std::unique_ptr<FF::FileFormatBase> format = c.format();
        const LoadResult r = loadData(*format, bytes);
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        EXPECT_EQ(r.warnings.toStdString(), c.damage);
    }
}

} // namespace

// The TIFF writer: files of every sample type, colour model, compression,
// organisation and byte order are read back by libtiff (each strip or tile
// through libtiff's own decoding) sample for sample and by our reader,
// JPEG by its PSNR through libtiff's decode; tiffinfo -D reports no fault;
// the layout of the examples (header, strips, tiles, the thumbnail
// directory), metadata and resolution, float Lab written and read back
// within the rounding of its 0.5 shift, failing devices, and files too
// large for 32-bit offsets.

#include "tests/fileformat/tiff/TiffTestSupport.h"

#include "app/JobsPool.h"
#include "datastorage/planes/PlaneCopy.h"
#include "document/core/MetaData.h"
#include "fileformat/core/FileSaveOptionsTiff.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>

// Names of this file, apart from those of the files it is compiled with.
namespace TiffWriteTestFile {

namespace {

using Pelor::ISize;
using Pelor::DataStorage::PixelFormat;
using Pelor::DataStorage::PixelPlane;
using Pelor::Document::MetaData;
using namespace Pelor::Document::FileFormat;
using namespace Pelor::Test::Tiff;

// Each set is a bit mask in which bit n stands for channel n: gray is bit 1, RGB bits 2 to 4, CMYK
// bits 5 to 8, Lab bits 9 to 11 and alpha bit 13. The masks used below follow from that: 0x3FFFE
// covers bits 1 to 17, alpha included, while 0x1FFE stops at bit 12 and so takes the colours
// without alpha.
constexpr uint32_t kGray = 0x2, kRgb = 0x1C, kCmyk = 0x1E0, kLab = 0xE00, kAlpha = 0x2000;

// A plane whose samples vary in every channel; floats inside 0..1.
PixelPlane makePlane(uint32_t channels, int type, int w, int h, int seed = 1)
{
    // The type is -1 for 8-bit samples, -2 for 16-bit ones and -3 for floats; here whatever is
    // neither -1 nor -2 is filled as float.
    PixelPlane plane(channels, type, ISize(w, h));
    const PixelFormat format = plane.pixelFormat(0x3FFFE);
    const int n = format.count();
    // A fixed seed gives the same samples on every run, so a failure can be repeated; callers pass
    // different seeds to get different planes.
    std::mt19937 random{static_cast<uint32_t>(seed)};
    const size_t count = size_t(w) * h * n;
    if (type == -1) {
        std::vector<uint8_t> v(count);
        // The index expression groups from the left: pixel number modulo 13, times 3. With n = 3,
        // sample 30 is 210 + 10 * 3 = 240, and the random low two bits then make it 240 to 243.
        // Larger sums wrap at 256 in the cast.
        for (size_t i = 0; i < count; ++i)
            v[i] = uint8_t((i * 7 + (i / n) % 13 * 3) ^ (random() & 3));
        Pelor::DataStorage::setData(plane, plane.rect(), v.data(), unsigned(w * n), format);
    } else if (type == -2) {
        std::vector<uint16_t> v(count);
        // The ramp wraps at 65536, so high and low bytes both vary: sample 68 is 68 * 977 = 66436,
        // which becomes 900, plus 0 to 49 of noise.
        for (size_t i = 0; i < count; ++i)
            v[i] = uint16_t(i * 977 + random() % 50);
        // Row strides are given in bytes, hence the factor 2 here and 4 for floats: 61 RGB pixels
        // of 16 bits take 61 * 3 * 2 = 366.
        Pelor::DataStorage::setData(plane, plane.rect(), v.data(), unsigned(w * n * 2), format);
    } else {
        std::vector<float> v(count);
        // The remainder runs from 0 to 100000, so both ends, 0.0 and 1.0, can occur. Nothing lies
        // outside, which matters because the writer limits floats to 0..1 and the comparisons
        // expect them back unlimited.
        for (size_t i = 0; i < count; ++i)
            v[i] = float(random() % 100001) / 100000.0f;
        Pelor::DataStorage::setData(plane, plane.rect(), v.data(), unsigned(w * n * 4), format);
    }
    return plane;
}

// What a test asks of the writer. The codes are TIFF's own: compression 1 is none, 5 LZW, 7 JPEG,
// 8 Deflate and 32773 PackBits; planar 1 keeps a pixel's samples together and 2 gives each channel
// its own strips or tiles; byte order 0x4949 is "II", little-endian, and 0x4D4D "MM", big-endian.
struct SaveSettings {
    uint16_t compression = 1;
    uint16_t planar = 1;
    uint16_t byteOrder = 0x4949;
    int division = 0; // 0 one strip, 1 strips, 2 tiles
    // Has an effect with division 1 only; one strip takes the whole height, as the layout test
    // shows with 278=800 for a plane of 800 rows.
    uint32_t rowsPerStrip = 20;
    // A wish, not a promise: a plane without an alpha channel is still written without one.
    bool alpha = true;
    bool metadataFeature = true;
    MetaData::ptr metadata;
};

// Writes the plane with the given settings and hands back the file's bytes in `out`, or writes to
// `device` when one is given. The error text is copied out on success as well as on failure, as
// the format object that holds it ends with this function.
bool save(const PixelPlane& plane, const SaveSettings& s, QByteArray& out, QString* error = nullptr,
          QIODevice* device = nullptr)
{
    FileFormatTiff format;
    const int model = colorModelOfChannels(plane.presentChannels(0x3FFFE));
    // The options come with defaults chosen from the model, type and size (a large picture
    // defaults to strips, for one), so the settings have to be put in after this call to win over
    // them.
    FileSaveOptionsPtr options =
        format.CreateSaveOptions(model, plane.colorType(), plane.size(), unsigned(format.Capabilities()), 0, QString());
    auto* tiff = dynamic_cast<FileSaveOptionsTiff*>(options.get());
    tiff->SetUsedAlpha(s.alpha);
    tiff->SetUsedProfile(true);
    tiff->SetUsedExif(s.metadataFeature);
    tiff->m_compression = s.compression;
    tiff->m_planar = s.planar;
    tiff->m_byteOrder = s.byteOrder;
    tiff->m_division = s.division;
    tiff->m_rowsPerStrip = s.rowsPerStrip;
    // Tiles of 32 x 32 cut the usual 61 x 37 plane into 2 x 2, and the right and bottom ones are
    // only partly filled: 29 columns and 5 rows. That puts the padding of edge tiles under test.
    tiff->m_tileWidth = tiff->m_tileHeight = 32;
    // Matters for JPEG alone; the PSNR limits of the JPEG test hold for this quality, so lowering
    // it can fail them.
    tiff->m_quality = 90;
    tiff->m_plane = plane;
    tiff->m_metadata = s.metadata;
    QBuffer buffer(&out);
    // Truncate empties `out` first, so one byte array can serve many saves in a row, and it stays
    // empty when the writer refuses before writing or when another device takes the data.
    buffer.open(QIODevice::ReadWrite | QIODevice::Truncate);
    tiff->m_device = device ? device : &buffer;
    const bool ok = format.Save(options, nullptr);
    if (error)
        *error = format.m_error;
    return ok;
}

// The file's signed 16-bit CIELab a or b (a x 256) of a plane value, whose
// a is value / 257 - 128.
int16_t fileLab16(uint16_t plane)
{
    // The neutral 32896 is 128 * 257 and gives 0; the ends 0 and 65535 give -32768 and 127 * 256 =
    // 32512. The result therefore fits 16 signed bits for every plane value.
    return int16_t(std::lround((plane / 257.0 - 128.0) * 256.0));
}

// The plane value the reader gives a file's signed 16-bit a or b.
uint16_t planeLab16(int16_t stored)
{
    // The limit is needed at the upper end: a stored 32767 comes to about 65791, which the cast
    // would wrap to 255. At the lower end -32768 gives exactly 0, so no limit is needed there.
    return uint16_t(std::min(65535L, std::lround((stored / 256.0 + 128.0) * 257.0)));
}

// The samples as the file stores them: Lab a and b signed, float Lab a
// and b shifted by -0.5, floats limited to 0..1.
std::vector<uint8_t> storedSamples(const PixelPlane& plane, bool alpha)
{
    // Without alpha the mask leaves out bit 13, and the samples of each pixel close up, as they do
    // in a file written without it.
    const PixelFormat format = plane.pixelFormat(alpha ? 0x3FFFE : 0x1FFE);
    const int n = format.count();
    const size_t count = size_t(plane.width()) * plane.height() * n;
    // The pixel size divided by the channel count is the bytes per sample: 1, 2 or 4.
    std::vector<uint8_t> out(count * size_t(format.pixelSize() / n));
    Pelor::DataStorage::getData(plane, plane.rect(), out.data(), unsigned(plane.width() * format.pixelSize()), format);
    // Alpha lies outside the 0x1FFE mask, so Lab with alpha compares equal to kLab too and gets
    // the same conversion.
    const bool lab = (plane.presentChannels(0x1FFE).bits()) == kLab;
    if (!lab)
        return out;
    for (size_t i = 0; i < count; ++i) {
        // Samples lie pixel by pixel, so the remainder tells the channel: 0 is L, 1 a, 2 b and 3
        // alpha. L and alpha are stored as they are.
        const size_t slot = i % size_t(n);
        if (slot != 1 && slot != 2)
            continue;
        // Flipping the top bit turns a value offset by 128 into its signed form: 128 becomes 0,
        // 200 becomes 72, and 100 (0x64) becomes 0xE4, which is -28.
        if (plane.colorType() == -1) {
            out[i] ^= 0x80;
        } else if (plane.colorType() == -2) {
            uint16_t v;
            // The byte vector is read and written through memcpy, since treating its bytes as
            // 16-bit values or floats through a cast pointer would break the aliasing rules.
            std::memcpy(&v, out.data() + 2 * i, 2);
            const int16_t stored = fileLab16(v);
            std::memcpy(out.data() + 2 * i, &stored, 2);
        } else {
            float v;
            std::memcpy(&v, out.data() + 4 * i, 4);
            v -= 0.5f;
            std::memcpy(out.data() + 4 * i, &v, 4);
        }
    }
    return out;
}

// Float Lab a and b are stored less 0.5 and read back plus 0.5 in float:
// values from 0.25 up come back exactly, smaller ones within half a unit of
// the stored value's last place, 2^-26; L comes back exactly.
void expectFloatLabBack(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want, int n, const char* name)
{
    // The loop reads both vectors by the length of `got`, so the sizes must agree first. A failed
    // ASSERT leaves this helper only; the calling test goes on.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size() / 4; ++i) {
        float g, w;
        std::memcpy(&g, got.data() + 4 * i, 4);
        std::memcpy(&w, want.data() + 4 * i, 4);
        const size_t slot = i % size_t(n);
        // From 0.25 to 1, w - 0.5 has an exact float result, and adding 0.5 gives w again. Below
        // that, the stored value is between -0.5 and -0.25, where floats lie 2^-25 apart: 0.1 is
        // stored as about -0.4 and may be off by half that step.
        if ((slot == 1 || slot == 2) && w < 0.25f)
            ASSERT_LE(std::fabs(g - w), std::ldexp(1.0f, -26)) << name << " sample " << i;
        else
            ASSERT_EQ(g, w) << name << " sample " << i;
    }
}

// 16-bit Lab a and b go to the file's steps of 1/256 and back to the
// plane's of 1/257: what the reader gives for what the writer stored,
// within one step of the plane's value; L and alpha come back exactly.
void expectLab16Back(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want, int n, const char* name)
{
    // Same order as for floats: the size check guards the reads of `want` in the loop.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size() / 2; ++i) {
        uint16_t g, w;
        std::memcpy(&g, got.data() + 2 * i, 2);
        std::memcpy(&w, want.data() + 2 * i, 2);
        const size_t slot = i % size_t(n);
        if (slot == 1 || slot == 2) {
            // The exact value is foretold, not just a range. Plane value 128 is stored as -32640,
            // which reads back as 128.5 rounded up to 129: this line expects 129, and the next
            // accepts it as one step away.
            ASSERT_EQ(g, planeLab16(fileLab16(w))) << name << " sample " << i;
            ASSERT_LE(std::abs(int(g) - int(w)), 1) << name << " sample " << i;
        } else {
            ASSERT_EQ(g, w) << name << " sample " << i;
        }
    }
}

// One row of a table of files to write; the name appears in the failure messages, and channels and
// type go to makePlane as they are.
struct WriteCase {
    const char* name;
    uint32_t channels;
    int type;
    SaveSettings settings;
};

// libtiff's reading of every file: each strip or tile decoded by libtiff
// itself (TIFFReadEncodedStrip / TIFFReadEncodedTile through ctypes; tiffcp
// is not used, as Debian 12's copies separate tiles of more than 8 bits
// wrongly), put together as samples channel after channel within a pixel;
// and tiffinfo -D's complaints.
struct LibtiffReading {
    // Rows without padding, always little-endian whatever the file's byte order, to be compared
    // with samples held in memory.
    std::vector<uint8_t> samples;
    QString complaints;
    // Starts as false, so a file that the script never reached counts as not read.
    bool read = false;
};

// Reads all files in one python run, which leaves two files beside each: `.samples` with the raw
// samples and `.libtiff` with a flag and tiffinfo's complaints. They are then collected in the
// order of `files`, so index i of the result belongs to files[i].
std::vector<LibtiffReading> readWithLibtiff(const QStringList& files)
{
    // Segments are numbered through the first channel plane, then the next: with 2 x 2 tiles, tile
    // 5 of a planar file is plane 1, k = 1, so it starts at row 0, column 32. libtiff returns edge
    // tiles at full size, which are cropped here, but a short last strip with its real rows only,
    // hence two limits for `read`. Mode "c" keeps one big strip whole; split up, its numbers would
    // no longer match those in the file. libtiff hands out samples in the machine's byte order,
    // whatever the file's.
    static const char* script =
        "import sys, ctypes, ctypes.util, subprocess, tifffile, numpy as np\n"
        "L = ctypes.CDLL(ctypes.util.find_library('tiff') or 'libtiff.so.6')\n"
        "L.TIFFOpen.restype = ctypes.c_void_p\n"
        "L.TIFFOpen.argtypes = [ctypes.c_char_p, ctypes.c_char_p]\n"
        "L.TIFFClose.argtypes = [ctypes.c_void_p]\n"
        "for f in (L.TIFFReadEncodedStrip, L.TIFFReadEncodedTile):\n"
        "    f.restype = ctypes.c_ssize_t\n"
        "    f.argtypes = [ctypes.c_void_p, ctypes.c_uint32, ctypes.c_void_p, ctypes.c_ssize_t]\n"
        "for path in sys.argv[1:]:\n"
        "    info = subprocess.run(['tiffinfo', '-D', path], capture_output=True, text=True)\n"
        "    complaints = info.stderr.strip().replace('\\n', ' | ')\n"
        "    with tifffile.TiffFile(path) as t:\n"
        "        p = t.pages[0]\n"
        "        W, H, S = p.imagewidth, p.imagelength, p.samplesperpixel\n"
        "        planes = S if p.planarconfig == 2 else 1\n"
        "        spp = 1 if p.planarconfig == 2 else S\n"
        "        dtype = np.dtype(p.dtype).newbyteorder('=')\n"
        "        tiled = p.is_tiled\n"
        "        tw, tl = (p.tilewidth, p.tilelength) if tiled else (W, min(p.rowsperstrip, H))\n"
        "        segments = len(p.dataoffsets)\n"
        "    out = np.zeros((planes, H, W, spp), dtype)\n"
        "    tif = L.TIFFOpen(path.encode(), b'rc')  # no strip chopping\n"
        "    ok = bool(tif)\n"
        "    size = tw * tl * spp * dtype.itemsize\n"
        "    buf = ctypes.create_string_buffer(size)\n"
        "    across, down = (W + tw - 1) // tw, (H + tl - 1) // tl\n"
        "    for i in range(segments if ok else 0):\n"
        "        plane, k = divmod(i, across * down)\n"
        "        y0, x0 = (k // across) * tl, (k % across) * tw\n"
        "        read = (L.TIFFReadEncodedTile if tiled else L.TIFFReadEncodedStrip)(tif, i, buf, size)\n"
        "        rows = min(tl, H - y0)\n"
        "        if read < (size if tiled else rows * W * spp * dtype.itemsize):\n"
        "            ok = False\n"
        "            break\n"
        "        seg = np.frombuffer(buf.raw, dtype)\n"
        "        seg = seg[:tl * tw * spp].reshape(tl, tw, spp) if tiled else seg[:rows * W * spp].reshape(rows, W, spp)\n"
        "        cols = min(tw, W - x0)\n"
        "        out[plane, y0:y0 + rows, x0:x0 + cols] = seg[:rows, :cols]\n"
        "    if tif:\n"
        "        L.TIFFClose(tif)\n"
        "    a = np.moveaxis(out, 0, -1).reshape(H, W, planes * spp) if planes > 1 else out[0]\n"
        "    open(path + '.samples', 'wb').write(np.ascontiguousarray(a).astype(dtype.newbyteorder('<')).tobytes())\n"
        "    open(path + '.libtiff', 'w').write(('1 ' if ok else '0 ') + complaints)\n";
    std::vector<LibtiffReading> result(size_t(files.size()));
    // When the script fails as a whole, every entry stays unread and the callers' checks of `read`
    // fail.
    if (!runPython(QString::fromLatin1(script), files))
        return result;
    for (int i = 0; i < files.size(); ++i) {
        const QByteArray report = readAll(files[i] + QStringLiteral(".libtiff"));
        result[size_t(i)].read = report.startsWith('1');
        // The report is "1 " or "0 " followed by the complaints, so the text starts at the third
        // character. A missing report reads as empty and leaves `read` false.
        result[size_t(i)].complaints = QString::fromUtf8(report.mid(2));
        const QByteArray samples = readAll(files[i] + QStringLiteral(".samples"));
        result[size_t(i)].samples.assign(samples.begin(), samples.end());
    }
    return result;
}

// Each case is written, read back by our reader and compared at once; the files are kept, and
// libtiff then judges them together. JPEG has a test of its own, as it does not return the exact
// samples compared here.
TEST(TiffWrite, LibtiffAndOurReaderReadBackEveryLayout)
{
    Pelor::Test::coreApplication();
    if (python().isEmpty() || !haveTool("tiffinfo"))
        GTEST_SKIP() << "python3 with tifffile and numpy, libtiff and tiffinfo are needed";
    // The arguments are compression, planar, byte order, division and alpha. Strips of 7 rows cut
    // 37 rows into five full strips and a last one of 2, so a short last strip is covered.
    const auto with = [](uint16_t compression, uint16_t planar, uint16_t order, int division, bool alpha = true) {
        SaveSettings s;
        s.compression = compression;
        s.planar = planar;
        s.byteOrder = order;
        s.division = division;
        s.rowsPerStrip = 7;
        s.alpha = alpha;
        return s;
    };
    // The rows mix the settings rather than crossing all of them, so a row taken out may remove
    // the only test of a pair, such as float CMYK in planar tiles.
    const WriteCase cases[] = {
        {"rgb8 none", kRgb, -1, with(1, 1, 0x4949, 0)},
        {"rgb8 lzw strips", kRgb, -1, with(5, 1, 0x4949, 1)},
        {"rgba8 deflate tiles mm", kRgb | kAlpha, -1, with(8, 1, 0x4D4D, 2)},
        {"rgba8 packbits planar", kRgb | kAlpha, -1, with(32773, 2, 0x4949, 1)},
        {"rgba8 alpha not chosen", kRgb | kAlpha, -1, with(1, 1, 0x4949, 0, false)},
        {"gray8 lzw tiles planar", kGray, -1, with(5, 2, 0x4D4D, 2)},
        {"graya8 none mm", kGray | kAlpha, -1, with(1, 1, 0x4D4D, 1)},
        {"cmyk8 packbits", kCmyk, -1, with(32773, 1, 0x4949, 0)},
        {"lab8 lzw planar", kLab, -1, with(5, 2, 0x4949, 1)},
        {"rgb16 none mm", kRgb, -2, with(1, 1, 0x4D4D, 0)},
        {"rgba16 lzw tiles", kRgb | kAlpha, -2, with(5, 1, 0x4949, 2)},
        {"rgba16 deflate planar mm", kRgb | kAlpha, -2, with(8, 2, 0x4D4D, 1)},
        {"gray16 packbits strips", kGray, -2, with(32773, 1, 0x4949, 1)},
        {"cmyka16 deflate tiles planar", kCmyk | kAlpha, -2, with(8, 2, 0x4949, 2)},
        {"lab16 none", kLab, -2, with(1, 1, 0x4949, 0)},
        {"rgbf none", kRgb, -3, with(1, 1, 0x4949, 0)},
        {"rgbaf lzw mm tiles", kRgb | kAlpha, -3, with(5, 1, 0x4D4D, 2)},
        {"grayf deflate planar", kGray | kAlpha, -3, with(8, 2, 0x4949, 1)},
        {"labf packbits", kLab, -3, with(32773, 1, 0x4D4D, 1)},
        {"cmykf lzw planar tiles", kCmyk, -3, with(5, 2, 0x4949, 2)},
    };
    QTemporaryDir dir;
    QStringList files;
    std::vector<PixelPlane> planes;
    for (const WriteCase& c : cases) {
        // 61 x 37 is a multiple of neither the tile side nor the strip height. The seed grows with
        // the number of files, so each case has its own samples.
        const PixelPlane plane = makePlane(c.channels, c.type, 61, 37, int(files.size()) + 3);
        QByteArray bytes;
        QString error;
        ASSERT_TRUE(save(plane, c.settings, bytes, &error)) << c.name << ": " << error.toStdString();
        const QString path = writeFile(dir, QStringLiteral("case%1.tif").arg(files.size()), bytes);
        files << path;
        planes.push_back(plane);
        // Our reader gives the plane back.
        PixelPlane back;
        QString readError;
        ASSERT_TRUE(loadFile(path, back, &readError)) << c.name << ": " << readError.toStdString();
        // Alpha is in the file only when the plane has it and the settings ask for it; "rgba8
        // alpha not chosen" is the case where the two differ.
        const bool alpha = c.settings.alpha && (c.channels & kAlpha);
        PixelPlane expected = plane;
        if (!alpha)
            expected.removeChannel(Pelor::DataStorage::ChannelId::Alpha);
        // The same format is used to read both planes, so their samples line up byte for byte
        // although `back` may have an alpha channel that the file had not.
        const PixelFormat format = expected.pixelFormat(alpha ? 0x3FFFE : 0x1FFE);
        std::vector<uint8_t> want(size_t(61) * 37 * size_t(format.pixelSize()));
        std::vector<uint8_t> got(want.size());
        Pelor::DataStorage::getData(expected, expected.rect(), want.data(), unsigned(61 * format.pixelSize()), format);
        Pelor::DataStorage::getData(back, back.rect(), got.data(), unsigned(61 * format.pixelSize()), format);
        // Lab other than 8-bit is the one group that may come back slightly changed, so it has its
        // own comparisons; everything else must match exactly.
        if (c.type == -3 && (c.channels & kLab) == kLab)
            expectFloatLabBack(got, want, format.count(), c.name);
        else if (c.type == -2 && (c.channels & kLab) == kLab)
            expectLab16Back(got, want, format.count(), c.name);
        else
            EXPECT_EQ(got, want) << c.name;
        // Holds for the files without alpha too: the reader is expected to give every loaded plane
        // an alpha channel.
        EXPECT_EQ(back.hasChannel(Pelor::DataStorage::ChannelId::Alpha), true);
    }
    const std::vector<LibtiffReading> libtiff = readWithLibtiff(files);
    for (size_t i = 0; i < planes.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_TRUE(libtiff[i].read);
        EXPECT_TRUE(libtiff[i].complaints.isEmpty()) << libtiff[i].complaints.toStdString();
        const bool alpha = cases[i].settings.alpha && (cases[i].channels & kAlpha);
        // Compared with what the file should store, not with the plane itself, since libtiff hands
        // out Lab a and b signed. EXPECT_TRUE on the comparison keeps a mismatch from printing
        // thousands of bytes.
        EXPECT_TRUE(libtiff[i].samples == storedSamples(planes[i], alpha));
    }
}

// Deflate strips long enough to be deflated in many pieces on the job pool
// (one strip of the whole picture, contiguous and planar): the file is the
// same at one, three and eight workers, and libtiff decodes every strip to
// the plane's samples with no complaint from tiffinfo -D.
TEST(TiffWrite, LongDeflateStripsAreTheSameFileOnAnyWorkerCount)
{
    Pelor::Test::coreApplication();
    struct Case {
        const char* name;
        uint32_t channels;
        int type;
        uint16_t planar;
    } cases[] = {{"rgb8 one strip", kRgb, -1, 1}, {"rgba16 planar one strip", kRgb | kAlpha, -2, 2}};
    QTemporaryDir dir;
    QStringList files;
    std::vector<PixelPlane> planes;
    for (const Case& c : cases) {
        // The RGB picture makes one strip of 1100 * 900 * 3 = 2,970,000 bytes, the planar one four
        // strips of 1,980,000 bytes, one for each channel.
        const PixelPlane plane = makePlane(c.channels, c.type, 1100, 900, 4);
        SaveSettings s;
        s.compression = 8;
        s.planar = c.planar;
        s.division = 0;
        QByteArray reference;
        for (const unsigned workers : {1u, 3u, 8u}) {
            // Must stand before the save and live through it; it ends with the round, and the next
            // round sets its own count.
            Pelor::WorkerLimit limit(workers);
            QByteArray bytes;
            QString error;
            ASSERT_TRUE(save(plane, s, bytes, &error)) << c.name << ": " << error.toStdString();
            // The DateTime tag says when the file was written.
            const QRegularExpressionMatch when =
                QRegularExpression(QStringLiteral("\\d{4}:\\d\\d:\\d\\d \\d\\d:\\d\\d:\\d\\d"))
                    .match(QString::fromLatin1(bytes.constData(), bytes.size()));
            ASSERT_TRUE(when.hasMatch()) << "no DateTime";
            // Two saves may fall into different seconds, so the 19 characters of the date, as in
            // "2020:05:06 07:08:09", are blanked before the files are compared. The length stays
            // the same and no offset moves.
            bytes.replace(when.capturedStart(), 19, QByteArray(19, ' '));
            // The file made with one worker becomes the reference, so 3 and 8 workers are measured
            // against the unshared run.
            if (reference.isEmpty())
                reference = bytes;
            EXPECT_TRUE(bytes == reference) << c.name << " at " << workers << " workers";
        }
        QByteArray file;
        // Saved once more for libtiff, outside the worker limit and with its date intact, as the
        // blanked copy is no longer a proper file.
        ASSERT_TRUE(save(plane, s, file));
        files << writeFile(dir, QStringLiteral("long%1.tif").arg(files.size()), file);
        planes.push_back(plane);
    }
    // The skip stands after the worker comparison, which needs no outside tool and so runs
    // everywhere.
    if (python().isEmpty() || !haveTool("tiffinfo"))
        GTEST_SKIP() << "python3 with tifffile and numpy, libtiff and tiffinfo are needed";
    const std::vector<LibtiffReading> libtiff = readWithLibtiff(files);
    for (size_t i = 0; i < planes.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_TRUE(libtiff[i].read);
        EXPECT_TRUE(libtiff[i].complaints.isEmpty()) << libtiff[i].complaints.toStdString();
        EXPECT_TRUE(libtiff[i].samples == storedSamples(planes[i], true));
    }
}

// JPEG loses detail, so closeness is measured as PSNR over the picture instead of sample by
// sample: first through our reader, then, for RGB and gray, through libtiff's RGBA decode.
TEST(TiffWrite, JpegStripsAndTilesDecodeInLibtiff)
{
    Pelor::Test::coreApplication();
    if (python().isEmpty() || !haveTool("tiff2rgba"))
        GTEST_SKIP() << "python3 with tifffile and tiff2rgba are needed";
    QTemporaryDir dir;
    for (uint32_t channels : {kRgb, kGray, kCmyk})
        for (int division : {0, 1, 2}) {
            SCOPED_TRACE(std::to_string(channels) + " " + std::to_string(division));
            // A smooth picture, as photographs are.
            PixelPlane plane(channels, -1, ISize(70, 45));
            const PixelFormat format = plane.pixelFormat(0x1FFE);
            const int n = format.count();
            std::vector<uint8_t> v(size_t(70) * 45 * n);
            // The values stay between 20 and 180, clear of clipping at 0 and 255, and each channel
            // is shifted by one radian against the one before, so swapped channels would show up
            // as a large error.
            for (int y = 0; y < 45; ++y)
                for (int x = 0; x < 70; ++x)
                    for (int c = 0; c < n; ++c)
                        v[(size_t(y) * 70 + x) * n + c] = uint8_t(100 + 80 * std::sin((x + 9 * c) / 9.0) * std::cos(y / 7.0));
            Pelor::DataStorage::setData(plane, plane.rect(), v.data(), unsigned(70 * n), format);
            SaveSettings s;
            s.compression = 7;
            s.division = division;
            s.rowsPerStrip = 20;
            QByteArray bytes;
            ASSERT_TRUE(save(plane, s, bytes));
            const QString path = writeFile(dir, QStringLiteral("jpeg.tif"), bytes);
            PixelPlane back;
            ASSERT_TRUE(loadFile(path, back));
            std::vector<uint8_t> ours(v.size());
            Pelor::DataStorage::getData(back, back.rect(), ours.data(), unsigned(70 * n), format);
            double error = 0;
            for (size_t i = 0; i < v.size(); ++i)
                error += (double(v[i]) - ours[i]) * (double(v[i]) - ours[i]);
            // The floor of 1 avoids a division by zero for a perfect result. A PSNR of 35 dB means
            // a mean squared error of about 65025 / 3162 = 20.6 for a sample.
            const double psnr = 10 * std::log10(255.0 * 255.0 * double(v.size()) / std::max(error, 1.0));
            EXPECT_GT(psnr, 35.0);
            // tiff2rgba turns CMYK into RGB, which cannot be compared with the four inks written,
            // so CMYK is judged by our reader alone.
            if (channels == kCmyk)
                continue;
            QByteArray rgba;
            ASSERT_TRUE(runPython(QStringLiteral("import sys, subprocess, tifffile\n"
                                                 "subprocess.run(['tiff2rgba', '-c', 'none', sys.argv[1], sys.argv[1] + "
                                                 "'.rgba.tif'], check=True)\n"
                                                 "sys.stdout.buffer.write(tifffile.imread(sys.argv[1] + '.rgba.tif', key=0)"
                                                 ".tobytes())\n"),
                                  {path}, &rgba));
            // The loop below indexes the output by pixel, so a short or empty one has to end the
            // test here.
            ASSERT_EQ(rgba.size(), 70 * 45 * 4);
            double libtiffError = 0;
            for (size_t p = 0; p < size_t(70) * 45; ++p)
                for (int c = 0; c < 3; ++c) {
                    // The decode has four bytes for a pixel, of which alpha is left out. A gray
                    // picture has one source sample, which is compared with red, green and blue in
                    // turn.
                    const double d = double(v[p * n + size_t(n == 1 ? 0 : c)]) - uint8_t(rgba[int(p * 4 + c)]);
                    libtiffError += d * d;
                }
            // Three colours are counted for each pixel, for gray as well, to match the loop. The
            // limit is 2 dB lower than for our own reader.
            EXPECT_GT(10 * std::log10(255.0 * 255.0 * 70 * 45 * 3 / std::max(libtiffError, 1.0)), 33.0);
        }
}

uint32_t readU32(const QByteArray& b, int at, bool little)
{
    // The cast through uint8_t matters where char is signed: a byte such as 0x80 would otherwise
    // spread its sign into the upper bits. The bytes 08 00 00 00 read as 8 when little-endian.
    const auto u = [&](int i) { return uint32_t(uint8_t(b[at + i])); };
    return little ? u(0) | u(1) << 8 | u(2) << 16 | u(3) << 24 : u(3) | u(2) << 8 | u(1) << 16 | u(0) << 24;
}

// The tags of the file's directories through tifffile: "tag=value ..." per
// directory, numbers as numbers, several values as "(a,b)".
QStringList directoryTags(const QByteArray& bytes, const QTemporaryDir& dir)
{
    const QString path = writeFile(dir, QStringLiteral("layout.tif"), bytes);
    QByteArray out;
    // A tuple of one value is printed bare and byte values by their length, so the tests can look
    // for "259=8" or "258=(8,8,8)". Directories are printed one to a line, in file order.
    runPython(QStringLiteral("import sys, tifffile\n"
                             "def show(v):\n"
                             "    if isinstance(v, bytes):\n"
                             "        return str(len(v))\n"
                             "    if isinstance(v, tuple):\n"
                             "        return show(v[0]) if len(v) == 1 else '(' + ','.join(show(x) for x in v) + ')'\n"
                             "    return str(int(v)) if isinstance(v, int) else str(v)\n"
                             "with tifffile.TiffFile(sys.argv[1]) as t:\n"
                             "    for p in t.pages:\n"
                             "        print(' '.join('%d=%s' % (tag.code, show(tag.value)) for tag in p.tags.values()))\n"),
              {path}, &out);
    // When the script fails, the output is empty and the split still gives one empty string, so
    // the first entry exists; a second one exists only if the file has a second directory.
    return QString::fromUtf8(out).trimmed().split(QLatin1Char('\n'));
}

// Checks the bytes and tags themselves, which a round trip through a tolerant reader would not do:
// the page is entry 0 of the tags, the thumbnail entry 1.
TEST(TiffWrite, TheLayoutOfTheExamples)
{
    Pelor::Test::coreApplication();
    if (python().isEmpty())
        GTEST_SKIP() << "python3 with tifffile is needed";
    QTemporaryDir dir;
    const PixelPlane rgb = makePlane(kRgb, -1, 1000, 800);
    SaveSettings defaults;
    QByteArray bytes;
    ASSERT_TRUE(save(rgb, defaults, bytes));
    // Byte order, the number 42 ('*') and the offset 8, which puts the first directory right
    // behind the header. The length is given since the zero bytes would end a plain C string.
    EXPECT_EQ(bytes.left(8), QByteArray("II*\0\x08\0\0\0", 8));
    QStringList tags = directoryTags(bytes, dir);
    ASSERT_EQ(tags.size(), 2);
    EXPECT_TRUE(tags[0].contains(QStringLiteral("258=(8,8,8)"))) << tags[0].toStdString();
    EXPECT_TRUE(tags[0].contains(QStringLiteral("262=2"))) << tags[0].toStdString();
    // A single strip count for the whole picture: 1000 * 800 * 3 bytes.
    EXPECT_TRUE(tags[0].contains(QStringLiteral("279=2400000"))) << tags[0].toStdString();
    // One strip says so too: ImageMagick misreads a page without it.
    EXPECT_TRUE(tags[0].contains(QStringLiteral("278=800"))) << tags[0].toStdString();
    EXPECT_TRUE(tags[1].contains(QStringLiteral("256=256"))) << tags[1].toStdString();
    EXPECT_TRUE(tags[1].contains(QStringLiteral("278="))) << tags[1].toStdString();
    // The thumbnail is deflated even though the page itself is uncompressed.
    EXPECT_TRUE(tags[1].contains(QStringLiteral("259=8"))) << tags[1].toStdString();
    const int ifd0 = int(readU32(bytes, 4, true));
    const int entries = uint8_t(bytes[ifd0]) | uint8_t(bytes[ifd0 + 1]) << 8;
    // A directory is a 2-byte entry count, 12 bytes for each entry and then the 4-byte offset of
    // the next directory, which is what is read here. TIFF wants directories to begin on a word
    // boundary.
    EXPECT_EQ(readU32(bytes, ifd0 + 2 + 12 * entries, true) % 2, 0u) << "IFD1 on an even offset";

    SaveSettings motorola;
    motorola.byteOrder = 0x4D4D;
    ASSERT_TRUE(save(makePlane(kGray, -1, 40, 30), motorola, bytes));
    EXPECT_EQ(bytes.left(8), QByteArray("MM\0*\0\0\0\x08", 8));

    // 6,000,000 pixels: strips of 20 rows.
    const PixelPlane large = makePlane(kGray, -1, 3000, 2000);
    FileFormatTiff format;
    FileSaveOptionsPtr options = format.CreateSaveOptions(1, -1, large.size(), 31, 0, QString());
    // Looks at the default itself; the save below sets the division on its own and would not show
    // a changed default.
    EXPECT_EQ(dynamic_cast<FileSaveOptionsTiff*>(options.get())->m_division, 1);
    SaveSettings strips;
    strips.division = 1;
    ASSERT_TRUE(save(large, strips, bytes));
    tags = directoryTags(bytes, dir);
    EXPECT_TRUE(tags[0].contains(QStringLiteral("278=20"))) << tags[0].toStdString();
    // 2000 rows in strips of 20 make 100 strip offsets, so 99 commas stand between the brackets of
    // tag 273.
    EXPECT_EQ(tags[0].section(QStringLiteral("273=("), 1).section(QLatin1Char(')'), 0, 0).count(QLatin1Char(',')), 99);

    // JPEG on RGB: YCbCr 2 x 2 with tables; on gray: black-is-zero, 1 x 1.
    SaveSettings jpeg;
    // The tags looked for are 262 (6 is YCbCr, 1 black-is-zero), 530, the chroma subsampling, and
    // 347, the shared JPEG tables.
    jpeg.compression = 7;
    ASSERT_TRUE(save(makePlane(kRgb, -1, 40, 30), jpeg, bytes));
    tags = directoryTags(bytes, dir);
    EXPECT_TRUE(tags[0].contains(QStringLiteral("259=7")));
    EXPECT_TRUE(tags[0].contains(QStringLiteral("262=6")));
    EXPECT_TRUE(tags[0].contains(QStringLiteral("530=(2,2)"))) << tags[0].toStdString();
    EXPECT_TRUE(tags[0].contains(QStringLiteral("347=")));
    ASSERT_TRUE(save(makePlane(kGray, -1, 40, 30), jpeg, bytes));
    tags = directoryTags(bytes, dir);
    EXPECT_TRUE(tags[0].contains(QStringLiteral("262=1")));
    EXPECT_TRUE(tags[0].contains(QStringLiteral("530=(1,1)"))) << tags[0].toStdString();
    // Float: SampleFormat 3 for every sample; the thumbnail stays 8-bit.
    ASSERT_TRUE(save(makePlane(kRgb | kAlpha, -3, 40, 30), defaults, bytes));
    tags = directoryTags(bytes, dir);
    EXPECT_TRUE(tags[0].contains(QStringLiteral("339=(3,3,3,3)"))) << tags[0].toStdString();
    EXPECT_TRUE(tags[0].contains(QStringLiteral("338=2"))) << "unassociated alpha";
    EXPECT_TRUE(tags[1].contains(QStringLiteral("258=(8,8,8,8)"))) << tags[1].toStdString();
    EXPECT_TRUE(tags[1].contains(QStringLiteral("338=2")));
    // Lab: CIELab photometric.
    ASSERT_TRUE(save(makePlane(kLab, -2, 40, 30), defaults, bytes));
    EXPECT_TRUE(directoryTags(bytes, dir)[0].contains(QStringLiteral("262=8")));
}

// What the writer does where writing the request as asked would break the
// format: JPEG, which takes 8-bit samples without extra channels only, on
// other planes is written uncompressed; JPEG files are chunky, in strips of
// whole 16-row MCU rows; ExtraSamples stands only beside a written alpha,
// as unassociated alpha (the planes' colours are not premultiplied). libtiff
// reads every file without a complaint, ImageMagick reads a half
// transparent pixel's colour as it was.
TEST(TiffWrite, RequestsTheFormatCannotTakeAreWrittenAsItCan)
{
    Pelor::Test::coreApplication();
    if (python().isEmpty() || !haveTool("tiffinfo"))
        GTEST_SKIP() << "python3 with tifffile and numpy, libtiff and tiffinfo are needed";
    struct Case {
        const char* name;
        uint32_t channels;
        int type;
        uint16_t compression, planar;
        int division;
        bool alpha;
        // `tags` are whole entries that must be there, `absent` the beginnings of entries that
        // must not. The first of `tags` has to be the compression for rows that ask for JPEG,
        // since the libtiff part below tells by it whether JPEG was really written.
        std::vector<const char*> tags, absent;
    };
    const Case cases[] = {
        {"jpeg asked of 16 bits", kRgb, -2, 7, 1, 0, false, {"259=1", "258=(16,16,16)"}, {"347=", "530="}},
        {"jpeg asked of rgba", kRgb | kAlpha, -1, 7, 1, 0, true, {"259=1", "277=4", "338=2"}, {"347="}},
        {"jpeg asked planar", kRgb, -1, 7, 2, 0, false, {"259=7", "284=1", "262=6"}, {}},
        {"jpeg asked in strips of 20", kRgb, -1, 7, 1, 1, false, {"259=7", "278=16"}, {}},
        {"an unknown compression", kRgb, -1, 3, 1, 0, false, {"259=1"}, {}},
        {"alpha chosen, none there", kRgb, -1, 1, 1, 0, true, {"277=3"}, {"338="}},
        {"alpha written", kGray | kAlpha, -2, 5, 2, 1, true, {"277=2", "338=2"}, {}},
    };
    QTemporaryDir dir;
    QStringList files;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SaveSettings s;
        s.compression = c.compression;
        s.planar = c.planar;
        s.division = c.division;
        s.alpha = c.alpha;
        QByteArray bytes;
        ASSERT_TRUE(save(makePlane(c.channels, c.type, 61, 37, 5), s, bytes));
        const QString tags = directoryTags(bytes, dir).value(0);
        // Split at spaces so that whole entries are compared: "277=3" is then not found inside a
        // longer number.
        const QStringList entries = tags.split(QLatin1Char(' '));
        for (const char* tag : c.tags)
            EXPECT_TRUE(entries.contains(QLatin1String(tag))) << tag << " in " << tags.toStdString();
        // Matched by its beginning, so the tag is caught with any value.
        for (const char* tag : c.absent)
            for (const QString& entry : entries)
                EXPECT_FALSE(entry.startsWith(QLatin1String(tag))) << tag << " in " << tags.toStdString();
        const QString path = writeFile(dir, QStringLiteral("rule%1.tif").arg(files.size()), bytes);
        files << path;
    }
    // Strip by strip for the uncompressed and lossless files; the JPEG ones
    // (whose strips libtiff hands out as subsampled YCbCr) through libtiff's
    // RGBA reader.
    const std::vector<LibtiffReading> libtiff = readWithLibtiff(files);
    for (size_t i = 0; i < libtiff.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_TRUE(libtiff[i].complaints.isEmpty()) << libtiff[i].complaints.toStdString();
        // Asking for JPEG is not enough: the 16-bit and RGBA rows ask for it but expect "259=1",
        // and their strips can be read directly. The std::string makes this a comparison of text
        // and not of pointers.
        if (cases[i].compression != 7 || std::string(cases[i].tags[0]) != "259=7") {
            EXPECT_TRUE(libtiff[i].read);
        } else if (haveTool("tiff2rgba")) {
            QByteArray out, errors;
            EXPECT_TRUE(runTool(QStringLiteral("tiff2rgba"), {files[int(i)], files[int(i)] + QStringLiteral(".rgba.tif")},
                                &out, &errors));
            // tiff2rgba may succeed and still warn, so its error output must be empty as well.
            EXPECT_TRUE(errors.isEmpty()) << errors.toStdString();
        }
    }

    // ImageMagick: a half transparent pixel keeps its colour.
    if (!haveTool("convert"))
        GTEST_SKIP() << "ImageMagick's convert is needed";
    // With premultiplied colours, the red of 200 at alpha 128 would be stored as about 100, so a
    // mix-up of the two kinds of alpha is plain to see.
    PixelPlane half(kRgb | kAlpha, -1, ISize(4, 4));
    const uint8_t pixel[4] = {200, 100, 50, 128};
    Pelor::DataStorage::fillRect(half, half.rect(), pixel, half.pixelFormat(0x3FFFE));
    QByteArray bytes;
    ASSERT_TRUE(save(half, SaveSettings(), bytes));
    const QString path = writeFile(dir, QStringLiteral("half.tif"), bytes);
    QByteArray shown;
    // "[0]" picks the page and leaves the thumbnail out. The fx values run from 0 to 1, so they
    // are scaled by 255 and rounded by adding 0.5 before int cuts them off.
    ASSERT_TRUE(runTool(QStringLiteral("convert"), {path + QStringLiteral("[0]"), QStringLiteral("-depth"), QStringLiteral("8"),
                                                   QStringLiteral("-format"), QStringLiteral("%[fx:int(255*p{1,1}.r+0.5)] %[fx:int(255*p{1,1}.g+0.5)] %[fx:int(255*p{1,1}.b+0.5)] %[fx:int(255*p{1,1}.a+0.5)]"),
                                                   QStringLiteral("info:")},
                        &shown));
    EXPECT_EQ(shown.trimmed().toStdString(), "200 100 50 128");
}

// One metadata object serves several saves in turn, with the unit and the metadata feature changed
// in between, so the order of the steps matters: each save builds on what the earlier ones left
// set.
TEST(TiffWrite, MetadataResolutionAndSoftware)
{
    Pelor::Test::coreApplication();
    if (python().isEmpty())
        GTEST_SKIP() << "python3 with tifffile is needed";
    QTemporaryDir dir;
    const PixelPlane plane = makePlane(kRgb, -1, 20, 10);
    MetaData::ptr metadata(new MetaData());
    // A reference into the metadata that the settings also point to, so values changed through it
    // later are seen by the next save.
    auto& std = metadata->GetSectionRW("/STD");
    std->SetValue("XResolution", 300.0);
    std->SetValue("YResolution", 300.0);
    // Unit 3 is the centimetre, 2 the inch and 1 no unit. The file is to keep 300 for each
    // centimetre, not a value converted to inches.
    std->SetValue("ResolutionUnit", 3);
    std->SetValue("Make", QStringLiteral("Maker"));
    std->SetValue("Author", QStringLiteral("A. Painter"));
    std->SetValue("CreationDate", QDateTime(QDate(2020, 5, 6), QTime(7, 8, 9)));
    metadata->GetSectionRW("/EXIF")->SetValue("FNumber", 2.8);
    SaveSettings s;
    s.metadata = metadata;
    QByteArray bytes;
    ASSERT_TRUE(save(plane, s, bytes));
    QStringList tags = directoryTags(bytes, dir);
    // The resolution is a rational, shown as numerator and denominator. The others are the unit
    // (296), make (271), artist (315), software (305), date (306) and the offset of the EXIF
    // directory (34665).
    EXPECT_TRUE(tags[0].contains(QStringLiteral("282=(300,1)"))) << tags[0].toStdString();
    EXPECT_TRUE(tags[0].contains(QStringLiteral("296=3")));
    EXPECT_TRUE(tags[0].contains(QStringLiteral("271=Maker")));
    EXPECT_TRUE(tags[0].contains(QStringLiteral("315=A. Painter")));
    EXPECT_TRUE(tags[0].contains(QStringLiteral("305=PELOR Canvora")));
    EXPECT_TRUE(tags[0].contains(QStringLiteral("306=")));
    EXPECT_TRUE(tags[0].contains(QStringLiteral("34665=")));
    // The metadata feature not chosen: the resolution still, nothing else.
    s.metadataFeature = false;
    ASSERT_TRUE(save(plane, s, bytes));
    tags = directoryTags(bytes, dir);
    EXPECT_TRUE(tags[0].contains(QStringLiteral("282=(300,1)")));
    EXPECT_FALSE(tags[0].contains(QStringLiteral("305=")));
    EXPECT_FALSE(tags[0].contains(QStringLiteral("34665=")));
    // A unit of 1 (no unit: an aspect ratio) is kept as it is, not made so
    // many per inch; a unit the format has not, the screen resolution.
    std->SetValue("ResolutionUnit", 1);
    ASSERT_TRUE(save(plane, s, bytes));
    tags = directoryTags(bytes, dir);
    EXPECT_TRUE(tags[0].contains(QStringLiteral("282=(300,1)"))) << tags[0].toStdString();
    EXPECT_TRUE(tags[0].contains(QStringLiteral("296=1")));
    std->SetValue("ResolutionUnit", 4);
    ASSERT_TRUE(save(plane, s, bytes));
    tags = directoryTags(bytes, dir);
    // For the unknown unit 4 the stored 300 is dropped together with its unit: 72 per inch is
    // written instead, as 300 of an unknown measure says nothing.
    EXPECT_TRUE(tags[0].contains(QStringLiteral("282=(72,1)"))) << tags[0].toStdString();
    EXPECT_TRUE(tags[0].contains(QStringLiteral("296=2")));
    // An extra check where exiftool exists; without it the test still counts as passed on the tags
    // above.
    if (haveTool("exiftool")) {
        const QString path = dir.filePath(QStringLiteral("meta.tif"));
        // The feature was switched off and the unit left at 4 by the steps above, so both are set
        // again to get a file with full metadata.
        s.metadataFeature = true;
        std->SetValue("ResolutionUnit", 2);
        ASSERT_TRUE(save(plane, s, bytes));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        // Closed by hand because the object lives on while exiftool runs; until then part of the
        // bytes could still sit in the buffer.
        file.close();
        QByteArray report;
        runTool(QStringLiteral("exiftool"), {QStringLiteral("-validate"), QStringLiteral("-warning"),
                                             QStringLiteral("-a"), path},
                &report);
        // Every warning is one of the file's chosen forms: a single strip
        // without RowsPerStrip (its default is the whole image). The EXIF
        // directory holds no picture size, which EXIF allows a compressed
        // stream's picture alone (exiftool found ExifImageWidth and
        // ExifImageHeight "not allowed in TIFF").
        const QStringList allowed = {QStringLiteral("Missing required TIFF IFD0 tag 0x0116 RowsPerStrip")};
        // An empty report has no warning lines and would pass the loop below unnoticed, so the
        // report must first show that the validation ran.
        EXPECT_TRUE(report.contains("Validate")) << report.toStdString();
        for (const QString& line : QString::fromUtf8(report).split(QLatin1Char('\n'))) {
            if (!line.startsWith(QStringLiteral("Warning")))
                continue;
            bool known = false;
            for (const QString& a : allowed)
                known = known || line.endsWith(a);
            EXPECT_TRUE(known) << line.toStdString();
        }
    }
}

TEST(TiffWrite, FloatLabRoundTripsWithinTheShiftsRounding)
{
    Pelor::Test::coreApplication();
    PixelPlane lab(kLab, -3, ISize(9, 5));
    std::vector<float> v(9 * 5 * 3);
    // As 21 is a multiple of 3, each channel has its own values: L takes 0, 0.15 up to 0.9, a 0.05
    // up to 0.95, and b 0.1 up to 1. The factor on a gives it values that fill the float's last
    // places, so that rounding shows.
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = float(i % 21) / 20.0f * (i % 3 == 1 ? 0.9999999f : 1.0f);
    const PixelFormat format = lab.pixelFormat(0x1FFE);
    // The stride is 9 pixels of three 4-byte floats, 108 bytes.
    Pelor::DataStorage::setData(lab, lab.rect(), v.data(), 9 * 12, format);
    QByteArray bytes;
    ASSERT_TRUE(save(lab, SaveSettings{}, bytes));
    PixelPlane back;
    ASSERT_TRUE(loadBytes(bytes, back));
    std::vector<float> got(v.size());
    Pelor::DataStorage::getData(back, back.rect(), got.data(), 9 * 12, format);
    // The shared comparison takes bytes, as the other tests hold their samples that way, so the
    // floats are copied over.
    std::vector<uint8_t> gotBytes(v.size() * 4), wantBytes(v.size() * 4);
    std::memcpy(gotBytes.data(), got.data(), gotBytes.size());
    std::memcpy(wantBytes.data(), v.data(), wantBytes.size());
    expectFloatLabBack(gotBytes, wantBytes, 3, "lab");
    // 0.25 .. 1 exactly, including 0.5 (stored as 0) and 1.
    for (size_t i = 0; i < v.size(); ++i) {
        if (v[i] >= 0.25f) {
            EXPECT_EQ(got[i], v[i]) << i;
        }
    }
}

// A device that takes a few hundred bytes and then refuses.
class FullDisk : public QBuffer {
public:
    explicit FullDisk(qint64 room) : m_room(room) {}

protected:
    qint64 writeData(const char* data, qint64 len) override
    {
        // A block that would pass the limit is refused whole, with QIODevice's -1 for an error.
        // With room for 600 bytes and the position at 590, 10 more are taken but 11 are not. Going
        // back to overwrite earlier bytes still works.
        if (pos() + len > m_room)
            return -1;
        return QBuffer::writeData(data, len);
    }

private:
    qint64 m_room;
};

// Two ways to fail: a device that stops in the middle of the file, and a picture refused from its
// size alone. Both must return false with an error text.
TEST(TiffWrite, FailuresAreReportedAndNothingWrapsPast4GiB)
{
    Pelor::Test::coreApplication();
    QByteArray unused;
    // The picture has 40 * 30 * 3 = 3600 bytes of samples, so the file cannot fit whatever its
    // tags take up.
    FullDisk full(600);
    // Opened here, as save opens its own buffer but uses a given device as it is.
    full.open(QIODevice::ReadWrite);
    QString error;
    EXPECT_FALSE(save(makePlane(kRgb, -1, 40, 30), SaveSettings{}, unused, &error, &full));
    EXPECT_EQ(error, QStringLiteral("Write error!"));
    // 70000 x 70000 gray samples would need offsets past 4 GiB: refused
    // before anything is written.
    PixelPlane huge(kGray, -1, ISize(70000, 70000));
    // The samples come to 4,900,000,000 bytes. Reckoned in 32 bits that would wrap to 605,032,704
    // and look as if it fitted, so the size must be worked out in wider numbers.
    QByteArray bytes;
    EXPECT_FALSE(save(huge, SaveSettings{}, bytes, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("4 GiB"))) << error.toStdString();
    // A refusal after the header had been written would leave bytes behind, so this shows that the
    // check comes first.
    EXPECT_TRUE(bytes.isEmpty());
}

// 16-bit CIELab: the file stores a and b as signed a x 256, the plane as
// (a + 128) x 257, neutral at 32896. Every plane value is written as the
// nearest file value and read back as the nearest plane value (within one
// step, exact for what the writer itself stored); a neutral file (tifffile's
// CIELab, committed under tests/data/colour) reads as neutral.
TEST(TiffWrite, SixteenBitLabKeepsItsNeutralAndEverySignedStep)
{
    Pelor::Test::coreApplication();
    // 256 x 256 is 65536 pixels, just enough for a and b each to take every 16-bit value once.
    PixelPlane plane(kLab, -2, ISize(256, 256));
    std::vector<uint16_t> samples(size_t(256) * 256 * 3);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            uint16_t* px = &samples[(size_t(y) * 256 + size_t(x)) * 3];
            // L climbs from 0 to 65535 along a row, a counts up through the picture and b counts
            // down, so no two channels are alike and a swap would be noticed.
            px[0] = uint16_t(x * 257);
            px[1] = uint16_t(y * 256 + x);
            px[2] = uint16_t(65535 - px[1]);
        }
    const PixelFormat format(Pelor::DataStorage::ChannelSet(kLab), -2);
    // The samples are packed without gaps, and the stride is passed as 0 here and in the reads
    // below.
    Pelor::DataStorage::setData(plane, plane.rect(), samples.data(), 0, format);
    QByteArray bytes;
    ASSERT_TRUE(save(plane, SaveSettings{}, bytes));
    // The one uncompressed strip of IFD0, little-endian.
    const int ifd0 = int(readU32(bytes, 4, true));
    const int entries = uint8_t(bytes[ifd0]) | uint8_t(bytes[ifd0 + 1]) << 8;
    int strip = -1;
    for (int e = 0; e < entries; ++e) {
        // An entry holds the tag at byte 0, the type at 2, the count at 4 and the value at 8. With
        // one strip, the value of tag 273 is the strip's offset itself and not a pointer to a
        // list.
        const int at = ifd0 + 2 + 12 * e;
        if ((uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8) == 273)
            strip = int(readU32(bytes, at + 8, true));
    }
    // Stays -1 when the tag is missing. This check and the next, for 6 bytes a pixel, keep the
    // loop's direct reads inside the file.
    ASSERT_GT(strip, 0);
    ASSERT_LE(strip + 256 * 256 * 6, bytes.size());
    PixelPlane back;
    ASSERT_TRUE(loadBytes(bytes, back));
    std::vector<uint16_t> read(samples.size());
    Pelor::DataStorage::getData(back, back.rect(), read.data(), 0, format);
    for (size_t i = 0; i < samples.size(); ++i) {
        int16_t stored;
        std::memcpy(&stored, bytes.constData() + strip + 2 * i, 2);
        if (i % 3 == 0) {
            // L is unsigned in the file, so the bits read as signed are turned back before
            // comparing; it must survive both ways unchanged.
            ASSERT_EQ(uint16_t(stored), samples[i]) << "L " << i;
            ASSERT_EQ(read[i], samples[i]) << "L " << i;
            continue;
        }
        // Checked in two halves, the file's value first and then the reading of it, so two
        // mistakes that cancel out in a round trip are still found.
        ASSERT_EQ(stored, fileLab16(samples[i])) << "sample " << i;
        ASSERT_EQ(read[i], planeLab16(stored)) << "sample " << i;
        ASSERT_LE(std::abs(int(read[i]) - int(samples[i])), 1) << "sample " << i;
    }
    // Pins the neutral as plain numbers, 32896 = 128 * 257, since the loop above trusts the two
    // helpers and would not notice both being off.
    EXPECT_EQ(fileLab16(32896), 0);
    EXPECT_EQ(planeLab16(0), 32896);

    PixelPlane neutral;
    ASSERT_TRUE(loadFile(QString::fromStdString(Pelor::Test::dataFile("colour/lab16-neutral-noprofile.tif").string()),
                         neutral));
    // The reads and loops below count on 16 pixels, so another size ends the test here.
    ASSERT_EQ(neutral.size(), ISize(4, 4));
    std::vector<uint16_t> lab(4 * 4 * 3);
    Pelor::DataStorage::getData(neutral, neutral.rect(), lab.data(), 0, format);
    for (size_t p = 0; p < 16; ++p) {
        // L rises in 16 equal steps of 4369, from 0 to 15 * 4369 = 65535, while a and b must stay
        // neutral at every lightness.
        EXPECT_EQ(lab[3 * p], uint16_t(p * 4369)) << "L of pixel " << p;
        EXPECT_EQ(lab[3 * p + 1], 32896) << "a of pixel " << p;
        EXPECT_EQ(lab[3 * p + 2], 32896) << "b of pixel " << p;
    }
}

} // namespace

} // namespace TiffWriteTestFile

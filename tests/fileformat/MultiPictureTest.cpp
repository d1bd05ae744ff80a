// Files that hold more than one picture, through every reader that takes
// such a file. The reader opens the picture other programs show as the
// image (the full-resolution page), never a thumbnail, a reduced-resolution
// page or a mask in its place, and tells what other pictures it leaves out.
//
// The family, every form its formats allow:
// - TIFF: several full pages; a reduced-resolution page first
//   (NewSubfileType bit 0); a transparency-mask page (bit 2); a thumbnail
//   IFD0 whose SubIFDs (330) hold the full image, as DNG and some cameras
//   write; a full IFD0 whose SubIFDs hold its reduced copies (a pyramid);
//   the old SubfileType (255): 2 a reduced image before its full one (1),
//   3 the pages of a document; a reduced page before several pages; a
//   DNG-like thumbnail IFD0 whose SubIFDs hold the full image and a reduced
//   preview; a mask of the page's size (the document load takes it as the
//   layer mask) and one of another size (left out); all kinds at once.
//   Every picture left out is told, counted by kind, in one note.
//   A page of colour filter array (32803) or linear raw (34892) data,
//   DNG's, is a sound file whose colour space no reader takes: refused as
//   such, never as a damaged file.
// - JPEG: a multi-picture file of two and of three (an APP2 "MPF" index,
//   the first picture its primary); an EXIF thumbnail (IFD1).
// - TIFF pages of their own ICC profiles: a full page after a thumbnail
//   IFD0 is read in its own profile, never in the thumbnail's.
// - PNG with APNG chunks: the image data (IDAT) the animation's first
//   frame, or a default image outside the animation.
// - WebP: an animation (VP8X with the animation bit, ANIM, ANMF frames),
//   by Pillow, img2webp and webpmux (a first frame smaller than the canvas);
//   the animation bit without frames, frames without the bit (refused).
// - PSD: the merged picture beside the layers (the flat load's picture),
//   or, where the version information resource says the file holds none,
//   the layers' composite (its own test).
// - BMP's OS/2 bitmap arrays are refused by their signature, PSD's
//   thumbnail resources serve previews alone, the PDF format writes only,
//   TGA's postage stamp and Radiance hold no second picture the readers
//   could take, and a camera raw file of several raw pictures is developed
//   from the first, the others told (their own tests).
//
// Each file is written at test time by tifffile, Pillow, ImageMagick,
// img2webp, webpmux and exiftool (scripts/install-deps.sh installs them;
// the three-picture index is built behind Pillow's JPEGs, as Debian's
// Pillow writes a broken one for more than two); the judge lists the
// pictures the file holds: tifffile every directory of the chain and its
// SubIFDs with NewSubfileType, SubfileType and its own ICC profile, Pillow
// every frame (the image data first for an APNG, the primary first for a
// multi-picture JPEG), exiftool the MPF index's NumberOfImages and the
// EXIF thumbnail; libtiff's tiffinfo reads every TIFF without a word
// ("tiffinfo:sound").

#include "fileformat/jpeg/FileFormatJpeg.h"
#include "fileformat/png/FileFormatPNG.h"
#include "fileformat/psd/FileFormatPSD.h"
#include "fileformat/tiff/FileFormatTiff.h"
#include "fileformat/webp/FileFormatWebp.h"
#include "tests/common/ResidentPython.h"
#include "tests/common/TestApplication.h"
#include "tests/fileformat/JpegTestSupport.h"

#include <QCryptographicHash>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

using Pelor::DataStorage::PixelPlane;
namespace FF = Pelor::Document::FileFormat;

// The writer's pieces: solid pictures of one colour, the full image always
// 8 x 6 of (200, 0, 0), every other picture of another size or colour.
const char kWriterHead[] = R"(
import sys, subprocess
import numpy as np
from PIL import Image
import tifffile
path = sys.argv[1]
def solid(w, h, v):
    a = np.zeros((h, w, 3), np.uint8); a[:] = v; return a
full = solid(8, 6, (200, 0, 0))
small = solid(4, 3, (10, 10, 10))
green = solid(8, 6, (0, 200, 0))
blue = solid(8, 6, (0, 0, 200))
def frames(*arrays): return [Image.fromarray(a) for a in arrays]
def mpf(arrays):
    # A multi-picture file of JPEGs by Pillow behind a sound MPF index in
    # the first one's APP2 (Debian's Pillow writes a broken one for more
    # than two): its entries' offsets count from the index's TIFF header.
    import io, struct
    def jpeg(a):
        b = io.BytesIO(); Image.fromarray(a).save(b, 'JPEG', quality=95); return b.getvalue()
    parts, n = [jpeg(a) for a in arrays], len(arrays)
    def app2(offsets, first):
        ifd = struct.pack('<H', 3) + struct.pack('<HHI4s', 0xB000, 7, 4, b'0100')
        ifd += struct.pack('<HHII', 0xB001, 4, 1, n) + struct.pack('<HHII', 0xB002, 7, 16 * n, 8 + 2 + 36 + 4)
        ifd += struct.pack('<I', 0)
        sizes = [first] + [len(p) for p in parts[1:]]
        entries = b''.join(struct.pack('<IIIHH', 0x20030000 if i == 0 else 0x00020002, sizes[i], offsets[i], 0, 0)
                           for i in range(n))
        body = b'MPF\0II*\0' + struct.pack('<I', 8) + ifd + entries
        return b'\xff\xe2' + struct.pack('>H', len(body) + 2) + body
    first = len(parts[0]) + len(app2([0] * n, 0))
    offsets, at = [0], first
    for p in parts[1:]:
        offsets.append(at - 10); at += len(p)
    open(path, 'wb').write(parts[0][:2] + app2(offsets, first) + parts[0][2:] + b''.join(parts[1:]))
def icc(name):
    b = open('/usr/share/color/icc/%s.icc' % name, 'rb').read(); return [(34675, 7, len(b), b, True)]
)";

// The judge: one line a picture the file holds, "where kind w h rgb-hex".
const char kJudge[] = R"(
import sys, subprocess, hashlib
import numpy as np
path = sys.argv[1]
def rgb(a):
    a = np.asarray(a)
    if a.dtype == bool: a = a.astype(np.uint8) * 255
    if a.ndim == 2: a = np.stack([a] * 3, -1)
    return a[..., :3].astype(np.uint8)
def out(where, kind, a):
    a = rgb(a); print(where, kind, a.shape[1], a.shape[0], a.tobytes().hex())
if path.endswith('.tif'):
    import tifffile
    def kind(p):
        n, o = p.tags.get(254), p.tags.get(255)
        return 'new%d' % n.value if n else ('old%d' % o.value if o else 'none')
    def icc(where, p):
        if 34675 in p.tags: print('icc', where, hashlib.sha1(bytes(p.tags[34675].value)).hexdigest())
    with tifffile.TiffFile(path) as t:
        for i, p in enumerate(t.pages):
            out('IFD%d' % i, kind(p), p.asarray()); icc('IFD%d' % i, p)
            for j, s in enumerate(p.pages or []):
                out('IFD%d/SubIFD%d' % (i, j), kind(s), s.asarray()); icc('IFD%d/SubIFD%d' % (i, j), s)
    info = subprocess.run(['tiffinfo', path], capture_output=True, text=True)
    print('tiffinfo', 'sound' if info.returncode == 0 and not info.stderr.strip() else 'refused')
else:
    from PIL import Image
    im = Image.open(path)
    for i in range(getattr(im, 'n_frames', 1)):
        im.seek(i); out('frame%d' % i, im.format, im.convert('RGB'))
    if path.endswith('.jpg'):
        # One exiftool reads the index's count and the thumbnail (given in
        # base64 in its JSON).
        import base64, io, json
        tool = subprocess.run(['exiftool', '-j', '-b', '-MPF0:NumberOfImages', '-IFD1:ThumbnailImage', path],
                              capture_output=True, text=True, check=True)
        found = json.loads(tool.stdout)[0]
        print('mpf', found.get('NumberOfImages') or '0')
        thumb = found.get('ThumbnailImage', '')
        if thumb:
            assert thumb.startswith('base64:'), thumb[:40]
            out('thumbnail', 'IFD1', Image.open(io.BytesIO(base64.b64decode(thumb[7:]))).convert('RGB'))
)";

struct Picture {
    QString where, kind;
    int w = 0, h = 0;
    QByteArray rgb;
};

struct Case {
    const char* name;
    const char* file;    // its name: the extension picks the reader
    const char* writer;  // Python, after kWriterHead
    const char* judged;  // the pictures the judge lists: "where:kind ..." in its order
    const char* read;    // the judge's picture the load must give
    const char* note;    // what the load tells of the others ("" nothing)
    const char* refused = nullptr;  // the load's error, where it refuses the file
    const char* profileOf = nullptr;  // the judge's picture whose ICC profile the load gives
};

const Case kCases[] = {
    {"TIFF: three full pages", "pages.tif",
     "with tifffile.TiffWriter(path) as t:\n t.write(full); t.write(green); t.write(blue)\n",
     "IFD0:none IFD1:none IFD2:none tiffinfo:sound", "IFD0",
     "the file holds 2 other pages beside the one read, IFD0; the TIFF reader reads one page"},
    {"TIFF: two pages by ImageMagick", "magick.tif",
     "for n, a in [('a', full), ('b', green)]: Image.fromarray(a).save(path + n + '.png')\n"
     "subprocess.run(['convert', path + 'a.png', path + 'b.png', path], check=True)\n",
     "IFD0:new2 IFD1:new2 tiffinfo:sound", "IFD0",
     "the file holds 1 other page beside the one read, IFD0; the TIFF reader reads one page"},
    {"TIFF: a reduced-resolution page first", "reduced.tif",
     "with tifffile.TiffWriter(path) as t:\n t.write(small, subfiletype=1); t.write(full)\n",
     "IFD0:new1 IFD1:none tiffinfo:sound", "IFD1",
     "the file holds 1 reduced-resolution copy beside the one read, IFD1; the TIFF reader reads one page"},
    {"TIFF: a page and its transparency mask", "mask.tif",
     "with tifffile.TiffWriter(path) as t:\n t.write(full); t.write(np.ones((6, 8), bool), subfiletype=4)\n",
     "IFD0:none IFD1:new4 tiffinfo:sound", "IFD0", ""},
    {"TIFF: a page and a transparency mask of another size", "othermask.tif",
     "with tifffile.TiffWriter(path) as t:\n t.write(full); t.write(np.ones((3, 4), bool), subfiletype=4)\n",
     "IFD0:none IFD1:new4 tiffinfo:sound", "IFD0",
     "the file holds 1 transparency mask beside the one read, IFD0; the TIFF reader reads one page"},
    {"TIFF: two masks, one of the page's size", "twomasks.tif",
     "with tifffile.TiffWriter(path) as t:\n"
     " t.write(full); t.write(np.ones((3, 4), bool), subfiletype=4); t.write(np.ones((6, 8), bool), subfiletype=4)\n",
     "IFD0:none IFD1:new4 IFD2:new4 tiffinfo:sound", "IFD0",
     "the file holds 1 transparency mask beside the one read, IFD0; the TIFF reader reads one page"},
    {"TIFF: a thumbnail IFD0, the full image in its SubIFD", "subifd.tif",
     "with tifffile.TiffWriter(path) as t:\n t.write(small, subfiletype=1, subifds=1); t.write(full)\n",
     "IFD0:new1 IFD0/SubIFD0:none tiffinfo:sound", "IFD0/SubIFD0",
     "the file holds 1 reduced-resolution copy beside the one read, SubIFD0; the TIFF reader reads one page"},
    {"TIFF: a DNG-like thumbnail IFD0, the full image and a reduced preview in its SubIFDs", "dnglike.tif",
     "with tifffile.TiffWriter(path) as t:\n"
     " t.write(small, subfiletype=1, subifds=2); t.write(full); t.write(solid(2, 2, (0, 0, 99)), subfiletype=1)\n",
     "IFD0:new1 IFD0/SubIFD0:none IFD0/SubIFD1:new1 tiffinfo:sound", "IFD0/SubIFD0",
     "the file holds 2 reduced-resolution copies beside the one read, SubIFD0; the TIFF reader reads one page"},
    {"TIFF: a thumbnail IFD0 of one profile, the full page of another", "profiles.tif",
     "with tifffile.TiffWriter(path) as t:\n"
     " t.write(small, subfiletype=1, extratags=icc('sRGB')); t.write(full, extratags=icc('compatibleWithAdobeRGB1998'))\n",
     "IFD0:new1 IFD1:none tiffinfo:sound", "IFD1",
     "the file holds 1 reduced-resolution copy beside the one read, IFD1; the TIFF reader reads one page", nullptr,
     "IFD1"},
    {"TIFF: a thumbnail IFD0 without a profile, the full page with one", "pageprofile.tif",
     "with tifffile.TiffWriter(path) as t:\n"
     " t.write(small, subfiletype=1); t.write(full, extratags=icc('compatibleWithAdobeRGB1998'))\n",
     "IFD0:new1 IFD1:none tiffinfo:sound", "IFD1",
     "the file holds 1 reduced-resolution copy beside the one read, IFD1; the TIFF reader reads one page", nullptr,
     "IFD1"},
    {"TIFF: a thumbnail IFD0 with the profile, the full image in its SubIFD", "subifdprofile.tif",
     "with tifffile.TiffWriter(path) as t:\n"
     " t.write(small, subfiletype=1, subifds=1, extratags=icc('compatibleWithAdobeRGB1998')); t.write(full)\n",
     "IFD0:new1 IFD0/SubIFD0:none tiffinfo:sound", "IFD0/SubIFD0",
     "the file holds 1 reduced-resolution copy beside the one read, SubIFD0; the TIFF reader reads one page", nullptr,
     "IFD0"},
    {"TIFF: a full IFD0, its reduced copy in a SubIFD", "pyramid.tif",
     "with tifffile.TiffWriter(path) as t:\n t.write(full, subifds=1); t.write(small, subfiletype=1)\n",
     "IFD0:none IFD0/SubIFD0:new1 tiffinfo:sound", "IFD0",
     "the file holds 1 reduced-resolution copy beside the one read, IFD0; the TIFF reader reads one page"},
    {"TIFF: a pyramid, a second page and a mask of another size", "everykind.tif",
     "with tifffile.TiffWriter(path) as t:\n"
     " t.write(full, subifds=1); t.write(small, subfiletype=1); t.write(green)\n"
     " t.write(np.ones((3, 4), bool), subfiletype=4)\n",
     "IFD0:none IFD0/SubIFD0:new1 IFD1:none IFD2:new4 tiffinfo:sound", "IFD0",
     "the file holds 1 other page, 1 reduced-resolution copy and 1 transparency mask beside the one read, IFD0; the "
     "TIFF reader reads one page"},
    {"TIFF: the old SubfileType, a reduced image (2) before the full one (1)", "oldreduced.tif",
     "with tifffile.TiffWriter(path) as t:\n"
     " t.write(small, extratags=[(255, 'H', 1, 2, True)]); t.write(full, extratags=[(255, 'H', 1, 1, True)])\n",
     "IFD0:old2 IFD1:old1 tiffinfo:sound", "IFD1",
     "the file holds 1 reduced-resolution copy beside the one read, IFD1; the TIFF reader reads one page"},
    {"TIFF: the old SubfileType, two pages (3)", "oldpages.tif",
     "with tifffile.TiffWriter(path) as t:\n"
     " t.write(full, extratags=[(255, 'H', 1, 3, True)]); t.write(green, extratags=[(255, 'H', 1, 3, True)])\n",
     "IFD0:old3 IFD1:old3 tiffinfo:sound", "IFD0",
     "the file holds 1 other page beside the one read, IFD0; the TIFF reader reads one page"},
    {"TIFF: a reduced page before two pages", "reducedpages.tif",
     "with tifffile.TiffWriter(path) as t:\n"
     " t.write(small, subfiletype=1); t.write(full, subfiletype=2); t.write(green, subfiletype=2)\n",
     "IFD0:new1 IFD1:new2 IFD2:new2 tiffinfo:sound", "IFD1",
     "the file holds 1 other page and 1 reduced-resolution copy beside the one read, IFD1; the TIFF reader reads one "
     "page"},
    {"TIFF: a page of colour filter array data (DNG's 32803)", "cfa.tif",
     "with tifffile.TiffWriter(path) as t:\n t.write(np.full((6, 8), 200, np.uint8), photometric=32803)\n",
     "IFD0:none tiffinfo:sound", "IFD0", "", "Unsupported color space! (PhotometricInterpretation 32803)"},
    {"TIFF: a page of linear raw data (DNG's 34892)", "linearraw.tif",
     "with tifffile.TiffWriter(path) as t:\n t.write(full, photometric=34892)\n",
     "IFD0:none tiffinfo:sound", "IFD0", "", "Unsupported color space! (PhotometricInterpretation 34892)"},
    {"JPEG: a multi-picture file of two", "two.jpg",
     "frames(full, green)[0].save(path, format='MPO', save_all=True, append_images=frames(green), quality=95)\n",
     "frame0:MPO frame1:MPO mpf:2", "frame0",
     "the file holds 1 other picture beside the one read, the first of its multi-picture (MPF) index; the "
     "JPEG reader reads one picture"},
    {"JPEG: a multi-picture file of three", "three.jpg", "mpf([full, green, blue])\n",
     "frame0:MPO frame1:MPO frame2:MPO mpf:3", "frame0",
     "the file holds 2 other pictures beside the one read, the first of its multi-picture (MPF) index; the "
     "JPEG reader reads one picture"},
    {"JPEG: an EXIF thumbnail", "thumbnail.jpg",
     "frames(full)[0].save(path, quality=95)\n"
     "frames(solid(4, 3, (0, 200, 0)))[0].save(path + '.thumb.jpg', quality=95)\n"
     "subprocess.run(['exiftool', '-q', '-overwrite_original', '-ThumbnailImage<=' + path + '.thumb.jpg', path],"
     " check=True)\n",
     "frame0:JPEG mpf:0 thumbnail:IFD1", "frame0", ""},
    {"PNG: the image data the animation's first frame", "first.png",
     "frames(full)[0].save(path, save_all=True, append_images=frames(green, blue))\n",
     "frame0:PNG frame1:PNG frame2:PNG", "frame0",
     "the animation of the acTL chunk (3 frames) is not kept: the picture of the image data, its first frame, is "
     "read alone"},
    {"PNG: a default image outside the animation", "default.png",
     "frames(full)[0].save(path, save_all=True, append_images=frames(green, blue), default_image=True)\n",
     "frame0:PNG frame1:PNG frame2:PNG", "frame0",
     "the animation of the acTL chunk (2 frames) is not kept: the picture of the image data is read alone"},
    {"WebP: an animation by img2webp", "img2webp.webp",
     "for n, a in [('a', full), ('b', green), ('c', blue)]: Image.fromarray(a).save(path + n + '.png')\n"
     "subprocess.run(['img2webp', '-lossless', path + 'a.png', path + 'b.png', path + 'c.png', '-o', path],"
     " check=True, capture_output=True)\n",
     "frame0:WEBP frame1:WEBP frame2:WEBP", "frame0",
     "2 of the animation's 3 frames are not kept: the first frame is read alone"},
    {"WebP: a first frame smaller than the canvas, by webpmux", "offset.webp",
     "Image.fromarray(small).save(path + 's.webp', lossless=True); Image.fromarray(full).save(path + 'f.webp', lossless=True)\n"
     "subprocess.run(['webpmux', '-frame', path + 's.webp', '+100+2+2', '-frame', path + 'f.webp', '+100+0+0',"
     " '-loop', '0', '-o', path], check=True, capture_output=True)\n",
     "frame0:WEBP frame1:WEBP", "frame0",
     "1 of the animation's 2 frames is not kept: the first frame is read alone"},
    {"WebP: an animation of three frames", "animation.webp",
     "frames(full)[0].save(path, save_all=True, append_images=frames(green, blue), lossless=True)\n",
     "frame0:WEBP frame1:WEBP frame2:WEBP", "frame0",
     "2 of the animation's 3 frames are not kept: the first frame is read alone"},
};

std::unique_ptr<FF::FileFormatBase> readerFor(const QString& file)
{
    if (file.endsWith(QLatin1String(".tif")))
        return std::make_unique<FF::FileFormatTiff>();
    if (file.endsWith(QLatin1String(".jpg")))
        return std::make_unique<FF::FileFormatJpeg>();
    if (file.endsWith(QLatin1String(".png")))
        return std::make_unique<FF::FileFormatPNG>();
    return std::make_unique<FF::FileFormatWebp>();
}

bool python(const QString& code, const QString& path, QByteArray* output)
{
    return Pelor::Test::runPythonCode(QStringLiteral("/usr/bin/python3"), code, {path},
                                      {QStringLiteral("numpy"), QStringLiteral("PIL"), QStringLiteral("tifffile")},
                                      output, 120000);
}

// One row: its file written, listed by the judge and read.
void checkCase(const Case& c, const QTemporaryDir& dir)
{
    {
        const QString path = dir.filePath(QString::fromLatin1(c.file));
        QByteArray ignored;
        ASSERT_TRUE(python(QString::fromLatin1(kWriterHead) + QString::fromLatin1(c.writer), path, &ignored));
        QByteArray listing;
        ASSERT_TRUE(python(QString::fromLatin1(kJudge), path, &listing));
        // The file holds the pictures the row says, as the judge lists them.
        QStringList judged;
        std::vector<Picture> pictures;
        QMap<QString, QByteArray> profiles;  // each picture's own ICC profile, by its SHA-1
        for (const QByteArray& line : listing.trimmed().split('\n')) {
            const QList<QByteArray> f = line.split(' ');
            if (f.size() == 2) {
                judged << QString::fromLatin1(f[0] + ':' + f[1]);
                continue;
            }
            if (f.size() == 3 && f[0] == "icc") {
                profiles[QString::fromLatin1(f[1])] = f[2];
                continue;
            }
            ASSERT_EQ(f.size(), 5) << line.toStdString();
            pictures.push_back({QString::fromLatin1(f[0]), QString::fromLatin1(f[1]), f[2].toInt(), f[3].toInt(),
                                QByteArray::fromHex(f[4])});
            judged << pictures.back().where + QLatin1Char(':') + pictures.back().kind;
        }
        ASSERT_EQ(judged.join(QLatin1Char(' ')).toStdString(), c.judged);
        const Picture* expected = nullptr;
        for (const Picture& p : pictures)
            if (p.where == QLatin1String(c.read))
                expected = &p;
        ASSERT_TRUE(expected);
        // The picture read is the full image (written 8 x 6 of 200, 0, 0).
        ASSERT_EQ(expected->w, 8);
        ASSERT_EQ(expected->h, 6);

        const std::unique_ptr<FF::FileFormatBase> format = readerFor(path);
        QFile file(path);
        PixelPlane plane;
        Pelor::CMM::cProfile::ptr_t profile;
        Pelor::Document::MetaData::ptr noMetadata;
        if (c.refused) {
            // A sound file (tiffinfo reads it) the reader does not take.
            EXPECT_FALSE(format->LoadPlane(&file, plane, profile, noMetadata, nullptr, nullptr));
            EXPECT_EQ(format->m_error.toStdString(), c.refused);
            return;
        }
        ASSERT_TRUE(format->LoadPlane(&file, plane, profile, noMetadata, nullptr, nullptr))
            << format->m_error.toStdString();
        ASSERT_EQ(plane.width(), expected->w);
        ASSERT_EQ(plane.height(), expected->h);
        // Within the rounding of a JPEG decode of a solid picture.
        const QByteArray read = Pelor::Test::Jpeg::planeBytes(plane, 0x1C);
        ASSERT_EQ(read.size(), expected->rgb.size());
        int worst = 0;
        for (int i = 0; i < read.size(); ++i)
            worst = std::max(worst, std::abs(int(uint8_t(read[i])) - int(uint8_t(expected->rgb[i]))));
        EXPECT_LE(worst, 3);
        EXPECT_EQ(format->m_notes.join(QLatin1Char('\n')).toStdString(), c.note);
        if (c.profileOf) {
            // The profile of the picture the row names, as the judge lists it.
            ASSERT_TRUE(profiles.contains(QLatin1String(c.profileOf)));
            ASSERT_TRUE(profile);
            EXPECT_EQ(QCryptographicHash::hash(profile->ReadBytes(), QCryptographicHash::Sha1).toHex().toStdString(),
                      profiles.value(QLatin1String(c.profileOf)).toStdString());
        }
        // Every mask the judge lists is told or taken: the document load
        // takes one as the layer mask exactly where the note names fewer.
        int masks = 0;
        for (const Picture& p : pictures)
            if (p.kind.startsWith(QLatin1String("new")) && (p.kind.mid(3).toInt() & 4))
                ++masks;
        if (masks > 0) {
            const QRegularExpression told(QStringLiteral("(\\d+) transparency mask"));
            const QRegularExpressionMatch named = told.match(format->m_notes.join(QLatin1Char('\n')));
            const int tellsOf = named.hasMatch() ? named.captured(1).toInt() : 0;
            Pelor::DataStorage::DataChannel::shared_ptr_t channel(
                new Pelor::DataStorage::DataChannel(plane.size(), Pelor::DataStorage::ElementType::UInt8));
            EXPECT_EQ(format->LoadChannel(&file, channel), tellsOf < masks);
            EXPECT_LE(masks - tellsOf, 1);
        }
        EXPECT_TRUE(format->m_warnings.isEmpty()) << format->m_warnings.join(QLatin1Char('\n')).toStdString();
        // The image information names the same picture's size.
        FF::ImageInfo info;
        const std::unique_ptr<FF::FileFormatBase> asked = readerFor(path);
        ASSERT_TRUE(asked->GetImageInfo(&file, info));
        EXPECT_EQ(info.width, expected->w);
        EXPECT_EQ(info.height, expected->h);
    }
}

TEST(MultiPicture, TheFullImageIsReadAndTheOtherPicturesAreTold)
{
    Pelor::Test::coreApplication();
    QByteArray probe;
    if (!python(QStringLiteral("import numpy, tifffile, PIL, shutil\nassert shutil.which('exiftool')"), {}, &probe))
        GTEST_SKIP() << "Python's tifffile, numpy and Pillow, and exiftool, are needed";
    QTemporaryDir dir;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        checkCase(c, dir);
    }
}

// A PSD's flat load is its merged picture, as Pillow and psd-tools read
// it, where the file holds one; where the version information resource
// (1057) says it holds none (its image data a blank white picture, as the
// editor writes a file without maximised compatibility), the picture is
// the layers' composite, as psd-tools and ImageMagick compose it. The
// files are built by hand (no tool here writes layers), one opaque layer
// of (200, 0, 0) over an 8 x 6 page, the image data green or white; the
// judge is psd-tools: has_preview(), the merged picture and the layers'
// composite (composite(force=True)).
TEST(MultiPicture, APsdWithoutAMergedPictureIsReadAsItsLayersComposite)
{
    Pelor::Test::coreApplication();
    const char kWriter[] = R"(
import struct
W, H = 8, 6
def be(fmt, *v): return struct.pack('>' + fmt, *v)
header = b'8BPS' + be('H', 1) + b'\0' * 6 + be('HIIHH', 3, H, W, 8, 3)
vi = be('I', 1) + bytes([held]) + be('I', 0) + be('I', 0) + be('I', 1)
res = b'8BIM' + be('H', 1057) + b'\0\0' + be('I', len(vi)) + vi + (b'\0' if len(vi) & 1 else b'')
chans = [(0, bytes([200]) * (W * H)), (1, bytes(W * H)), (2, bytes(W * H)), (-1, bytes([255]) * (W * H))]
rec = be('iiii', 0, 0, H, W) + be('H', len(chans)) + b''.join(be('hI', c, 2 + len(d)) for c, d in chans)
extra = be('I', 0) + be('I', 0) + b'\x05Layer\0\0'
rec += b'8BIMnorm' + bytes([255, 0, 1, 0]) + be('I', len(extra)) + extra
info = be('h', 1) + rec + b''.join(be('H', 0) + d for _, d in chans)
info += b'\0' * (len(info) & 1)
lmi = be('I', len(info)) + info + be('I', 0)
merged = be('H', 0) + b''.join(bytes([v]) * (W * H) for v in stored)
open(path, 'wb').write(header + be('I', 0) + be('I', len(res)) + res + be('I', len(lmi)) + lmi + merged)
import logging; logging.disable(logging.CRITICAL)
from psd_tools import PSDImage
psd = PSDImage.open(path)
merged = psd.topil()
print('preview' if psd.has_preview() else 'none',
      ','.join(map(str, merged.convert('RGB').getpixel((1, 1)))) if merged else '-',
      ','.join(map(str, psd.composite(force=True).convert('RGB').getpixel((1, 1)))))
)";
    const struct {
        const char* what;
        int held;
        const char* stored;
        const char* judged;  // has_preview(), the merged picture's and the composite's pixel
        int r, g, b;         // the flat load's pixel
    } cases[] = {
        {"a merged picture of its own", 1, "(0, 200, 0)", "preview 0,200,0 200,0,0", 0, 200, 0},
        {"no merged picture, the image data white", 0, "(255, 255, 255)", "none - 200,0,0", 200, 0, 0},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir.filePath(QStringLiteral("layers%1.psd").arg(c.held));
        QByteArray judged;
        if (!Pelor::Test::runPythonCode(QStringLiteral("/usr/bin/python3"),
                                        QStringLiteral("import sys\npath, held, stored = sys.argv[1], %1, %2\n")
                                                .arg(c.held)
                                                .arg(QLatin1String(c.stored)) +
                                            QString::fromLatin1(kWriter),
                                        {path}, {QStringLiteral("psd_tools")}, &judged, 120000))
            GTEST_SKIP() << "Python's psd-tools is needed";
        ASSERT_EQ(judged.trimmed().toStdString(), c.judged);
        FF::FileFormatPSD format;
        QFile file(path);
        PixelPlane plane;
        Pelor::CMM::cProfile::ptr_t profile;
        Pelor::Document::MetaData::ptr noMetadata;
        ASSERT_TRUE(format.LoadPlane(&file, plane, profile, noMetadata, nullptr, nullptr))
            << format.m_error.toStdString();
        ASSERT_EQ(plane.width(), 8);
        ASSERT_EQ(plane.height(), 6);
        const QByteArray read = Pelor::Test::Jpeg::planeBytes(plane, 0x1C);
        ASSERT_GE(read.size(), 3);
        EXPECT_EQ(uint8_t(read[3 * 9]), c.r);
        EXPECT_EQ(uint8_t(read[3 * 9 + 1]), c.g);
        EXPECT_EQ(uint8_t(read[3 * 9 + 2]), c.b);
        EXPECT_TRUE(format.m_warnings.isEmpty()) << format.m_warnings.join(QLatin1Char('\n')).toStdString();
    }
}

// The forms of an animated WebP whose flags and chunks disagree, which
// libwebp's demuxer (Pillow, webpinfo) refuses, are refused, never read
// as a still picture or as the first frame: the animation bit without an
// ANMF frame, and ANMF frames without the animation bit. The files are
// Pillow's, their chunks rearranged.
TEST(MultiPicture, AnimatedWebpWhoseFlagsAndChunksDisagreeIsRefused)
{
    Pelor::Test::coreApplication();
    const char kRearranged[] = R"(
import struct
from PIL import Image
def chunks(b):
    i, out = 12, []
    while i < len(b):
        t, n = b[i:i + 4], struct.unpack('<I', b[i + 4:i + 8])[0]
        out.append((t, b[i + 8:i + 8 + n])); i += 8 + n + (n & 1)
    return out
def riff(cs):
    body = b''.join(t + struct.pack('<I', len(d)) + d + (b'\0' if len(d) & 1 else b'') for t, d in cs)
    return b'RIFF' + struct.pack('<I', len(body) + 4) + b'WEBP' + body
frames = [Image.new('RGB', (8, 6), c) for c in [(200, 0, 0), (0, 200, 0)]]
frames[0].save(path + '.anim.webp', save_all=True, append_images=frames[1:], lossless=True)
frames[0].save(path + '.still.webp', lossless=True)
anim, still = chunks(open(path + '.anim.webp', 'rb').read()), chunks(open(path + '.still.webp', 'rb').read())
assert [t for t, _ in anim] == [b'VP8X', b'ANIM', b'ANMF', b'ANMF'] and anim[0][1][0] & 2
if form == 'flag':
    cs = anim[:2] + [still[0]]
else:
    flags = bytes([anim[0][1][0] & ~2]) + anim[0][1][1:]
    cs = [(b'VP8X', flags)] + anim[1:]
open(path, 'wb').write(riff(cs))
try:
    Image.open(path).load(); print('read')
except Exception:
    print('refused')
)";
    const struct {
        const char* form;
        const char* what;
    } cases[] = {{"flag", "the animation bit, ANIM and a still VP8L chunk"},
                 {"frames", "ANIM and ANMF frames without the animation bit"}};
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir.filePath(QStringLiteral("%1.webp").arg(QLatin1String(c.form)));
        QByteArray judged;
        if (!python(QStringLiteral("import sys\npath, form = sys.argv[1], '%1'\n").arg(QLatin1String(c.form)) +
                        QString::fromLatin1(kRearranged),
                    path, &judged))
            GTEST_SKIP() << "Python's Pillow with WebP is needed";
        ASSERT_EQ(judged.trimmed().toStdString(), "refused");
        FF::FileFormatWebp format;
        QFile file(path);
        PixelPlane plane;
        Pelor::CMM::cProfile::ptr_t profile;
        Pelor::Document::MetaData::ptr noMetadata;
        EXPECT_FALSE(format.LoadPlane(&file, plane, profile, noMetadata, nullptr, nullptr));
        EXPECT_TRUE(format.m_error.startsWith(QLatin1String("Bad File Format ("))) << format.m_error.toStdString();
    }
}

} // namespace

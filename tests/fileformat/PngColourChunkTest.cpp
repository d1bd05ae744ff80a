// The PNG colour chunks beyond the plain cases the decode test covers, over
// the whole family, judged by libpng (through ImageMagick, which reads PNG
// with it) and by Little CMS:
//
//  - iCCP chunks that give no usable profile: a stream that is no zlib
//    stream, a bad CRC, a stream cut short, a profile whose header gives more
//    bytes than the stream holds or fewer than its tags reach, a profile of
//    RGB in a grey picture and of grey in an RGB one, a CMYK and a Lab
//    profile, a name without its zero byte, a compression method of 1; each
//    alone and beside an sRGB chunk, a cHRM of other primaries with gAMA, and
//    a gAMA of 1 (libpng passes the iCCP chunk over and reads the others);
//    a profile whose header illuminant is not D50 (read, told as libpng
//    tells it);
//  - chromaticities libpng takes none of: a white point of y 0, a primary
//    outside the diagram, each alone and beside a gAMA of 1 (libpng drops
//    the gAMA too); a cHRM in a grey picture (nothing for greys); a gAMA or a
//    cHRM beside an sRGB chunk that says other than sRGB does, before and
//    after it (the sRGB chunk read, libpng's warning told);
//  - the sRGB chunk's four rendering intents (0 perceptual, 1 relative, 2
//    saturation, 3 absolute), and an iCCP profile of sRGB's colours and one of
//    other colours with each intent in its header, through the read, every
//    writer that embeds a profile (PNG, JPEG, TIFF, WebP: the ICC header's
//    intent field) and the read of the PNG save again; the sRGB chunk is
//    sRGB whatever the working RGB profile is;
//  - the save's colour chunk for each kind of profile a picture can hold (the
//    built-in sRGB, sRGB's colours under another description, a linear RGB,
//    other primaries, a version 4 profile, the built-in grey, a linear grey):
//    an iCCP of the profile, read by libpng without a warning, the colours
//    through it Little CMS's through the profile saved;
//  - sBIT in every colour type at 8 and 16 bits (and grey at 4): the reader
//    leaves the samples as stored (PNG has them scaled to the depth
//    already; libpng shifts them only when asked to, and ImageMagick shows
//    them as stored), the save writes none.

#include "fileformat/core/FileFormatBase.h"
#include "fileformat/core/FileSaveOptions.h"
#include "fileformat/core/FileSaveOptionsJpeg.h"
#include "fileformat/core/FileSaveOptionsWebp.h"
#include "fileformat/jpeg/FileFormatJpeg.h"
#include "fileformat/png/FileFormatPNG.h"
#include "fileformat/tiff/FileFormatTiff.h"
#include "fileformat/webp/FileFormatWebp.h"

#include "app/Settings.h"
#include "app/SettingsGroup.h"
#include "cmm/manager/ManagerProfile.h"
#include "cmm/profile/Profile.h"
#include "cmm/profile/ProfileMatch.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "tests/common/EmbeddedProfiles.h"
#include "tests/common/LcmsProfileBytes.h"
#include "tests/common/TestApplication.h"
#include "tests/common/TestSupport.h"
#include "tests/fileformat/PngTestSupport.h"
#include "tests/fileformat/tiff/TiffTestSupport.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace PngColourChunkTestFile {

namespace {

namespace FF = Pelor::Document::FileFormat;
namespace Png = Pelor::Test::Png;
using Pelor::Test::lcmsGammaCurve;
using Pelor::Test::lcmsToSrgb;
using Pelor::ISize;
using Pelor::CMM::cProfile;
using Pelor::DataStorage::PixelFormat;
using Pelor::DataStorage::PixelPlane;
using Pelor::Test::Tiff::haveTool;
using Pelor::Test::Tiff::runTool;

QByteArray iccBytes(const char* name)
{
    QFile file(QString::fromStdString(Pelor::Test::dataFile(std::string("colour/") + name).string()));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray colourChunk(const char* type, std::initializer_list<uint32_t> values)
{
    QByteArray data;
    for (uint32_t v : values)
        data += Png::u32(v);
    return Png::chunk(type, data);
}

QByteArray iccpChunk(const QByteArray& icc, const char* name = "P")
{
    return Png::chunk("iCCP", QByteArray(name) + QByteArray(2, '\0') + Png::deflated(icc));
}

void putU32(QByteArray& bytes, int at, uint32_t v)
{
    for (int k = 0; k < 4; ++k)
        bytes[at + k] = char(v >> (24 - 8 * k));
}

// The samples judged: every 15th level of each channel alone, of grey, and a
// mixture; for grey pictures every 15th level.
std::vector<uint8_t> judgedSamples(bool gray)
{
    std::vector<uint8_t> samples;
    for (int v = 0; v <= 255; v += 15) {
        if (gray) {
            samples.push_back(uint8_t(v));
            continue;
        }
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 3; ++k)
                samples.push_back(uint8_t(k == c ? v : 0));
        samples.insert(samples.end(), {uint8_t(v), uint8_t(v), uint8_t(v), uint8_t(v), uint8_t(255 - v), uint8_t(v / 2)});
    }
    return samples;
}

// A picture of one row holding the samples, with the chunks before the
// image data.
QByteArray pictureOf(const std::vector<uint8_t>& samples, bool gray, const QByteArray& chunks)
{
    const uint32_t width = uint32_t(samples.size() / (gray ? 1 : 3));
    QByteArray row(1, '\0');
    row.append(reinterpret_cast<const char*>(samples.data()), int(samples.size()));
    return Png::file(width, 1, 8, gray ? 0 : 2, row, chunks);
}

// What the chunks imply, as Little CMS builds it: sRGB (for grey, the greys
// of gamma 2.2, which a grey picture without a profile shows), or primaries
// under a gamma (0: sRGB's curve).
struct Implied {
    bool srgb = true;
    double primaries[6] = {0.64, 0.33, 0.30, 0.60, 0.15, 0.06};
    double gamma = 0.0;
};

cmsHPROFILE impliedProfile(const Implied& implied, bool gray)
{
    const cmsCIExyY white{0.3127, 0.3290, 1.0};
    if (implied.srgb && !gray)
        return cmsCreate_sRGBProfile();
    cmsToneCurve* curve = lcmsGammaCurve(implied.srgb ? 1 / 2.2 : implied.gamma);
    cmsHPROFILE profile = nullptr;
    if (gray) {
        profile = cmsCreateGrayProfile(&white, curve);
    } else {
        const double* p = implied.primaries;
        const cmsCIExyYTRIPLE primaries{{p[0], p[1], 1.0}, {p[2], p[3], 1.0}, {p[4], p[5], 1.0}};
        cmsToneCurve* curves[3] = {curve, curve, curve};
        profile = cmsCreateRGBProfile(&white, &primaries, curves);
    }
    cmsFreeToneCurve(curve);
    return profile;
}

// The largest difference of the two, at least 1000 when either is empty.
int worstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    if (a.empty() || a.size() != b.size())
        return 1000;
    int worst = 0;
    for (size_t i = 0; i < a.size(); ++i)
        worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    return worst;
}

// The colours the profile a picture loads with gives the samples, through
// Little CMS.
std::vector<uint8_t> coloursOfProfile(const cProfile::ptr_t& profile, bool gray, const std::vector<uint8_t>& samples)
{
    if (!profile)
        return {};
    const QByteArray bytes = profile->Serialized();
    cmsHPROFILE read = cmsOpenProfileFromMem(bytes.constData(), cmsUInt32Number(bytes.size()));
    if (!read)
        return {};
    std::vector<uint8_t> colours = lcmsToSrgb(read, gray, samples);
    cmsCloseProfile(read);
    return colours;
}

struct Loaded {
    bool ok = false;
    QString error;
    QStringList warnings;
    cProfile::ptr_t profile;
    PixelPlane plane;
    bool missing = false;
};

Loaded loadPng(QByteArray bytes)
{
    Loaded loaded;
    QBuffer device(&bytes);
    FF::FileFormatPNG format;
    Pelor::Document::MetaData::ptr metadata(new Pelor::Document::MetaData);
    loaded.ok = format.LoadPlane(&device, loaded.plane, loaded.profile, metadata, nullptr, nullptr);
    loaded.error = format.m_error;
    loaded.warnings = format.m_warnings;
    const auto hints = metadata->GetSection("/TMP/FileHints");
    loaded.missing = hints && hints->GetValue("MissingProfile").toBool();
    return loaded;
}

// ImageMagick's gamma of a PNG file (libpng's reading of its colour chunks).
double magickGamma(const QTemporaryDir& dir, const QByteArray& file)
{
    const QString path = Pelor::Test::Tiff::writeFile(dir, QStringLiteral("gamma.png"), file);
    QByteArray output;
    if (!runTool(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%[gamma]"), path}, &output))
        return -1.0;
    return output.trimmed().toDouble();
}

TEST(PngColourChunks, AnIccpChunkThatGivesNoProfileLeavesTheOtherColourChunksToBeRead)
{
    Pelor::Test::coreApplication();
    if (!haveTool("identify"))
        GTEST_SKIP() << "ImageMagick's identify is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Profiles of Little CMS: sRGB, a linear grey, Lab; a CMYK profile of the
    // colour data.
    const QByteArray srgbIcc = Pelor::Test::lcmsProfileBytes(cmsCreate_sRGBProfile());
    cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
    const QByteArray grayIcc = Pelor::Test::lcmsProfileBytes(cmsCreateGrayProfile(cmsD50_xyY(), linear));
    cmsFreeToneCurve(linear);
    const QByteArray labIcc = Pelor::Test::lcmsProfileBytes(cmsCreateLab4Profile(nullptr));
    const QByteArray cmykIcc = iccBytes("cmyk_naive_lut16_v2.icc");
    ASSERT_FALSE(cmykIcc.isEmpty());
    QByteArray longer = srgbIcc, shorter = srgbIcc;
    putU32(longer, 0, uint32_t(srgbIcc.size() + 100));
    putU32(shorter, 0, uint32_t(srgbIcc.size() - 100));
    QByteArray badCrc = iccpChunk(srgbIcc);
    badCrc[badCrc.size() - 1] = char(badCrc[badCrc.size() - 1] ^ 1);
    const struct {
        const char* name;
        QByteArray chunk;
        bool gray;
    } damaged[] = {
        {"a stream that is no zlib stream", Png::chunk("iCCP", QByteArray("P\0\0", 3) + QByteArray(40, 'x')), false},
        {"a bad CRC", badCrc, false},
        {"a stream cut short", [&] {
             QByteArray c = iccpChunk(srgbIcc);
             const QByteArray data = c.mid(8, c.size() - 12);
             return Png::chunk("iCCP", data.left(data.size() / 2));
         }(),
         false},
        {"a profile of more bytes in its header than its stream's", iccpChunk(longer), false},
        {"a profile of fewer bytes in its header than its tags reach", iccpChunk(shorter), false},
        {"an RGB profile in a grey picture", iccpChunk(srgbIcc), true},
        {"a grey profile in an RGB picture", iccpChunk(grayIcc), false},
        {"a CMYK profile", iccpChunk(cmykIcc), false},
        {"a Lab profile", iccpChunk(labIcc), false},
        {"a name without its zero byte", Png::chunk("iCCP", QByteArray(100, 'a')), false},
        {"a compression method of 1", Png::chunk("iCCP", QByteArray("A\0\1", 3) + Png::deflated(srgbIcc)), false},
    };
    Implied srgb;
    Implied linearLight;
    linearLight.srgb = false;
    linearLight.gamma = 1.0;
    Implied adobe;
    adobe.srgb = false;
    adobe.gamma = 0.45455;
    adobe.primaries[2] = 0.21;
    adobe.primaries[3] = 0.71;
    const struct {
        const char* name;
        QByteArray chunks;
        Implied rgb, gray;
        double magickGamma;
    } beside[] = {
        {"alone", {}, srgb, srgb, 0.45455},
        {"beside sRGB of intent 2", Png::chunk("sRGB", QByteArray(1, '\2')), srgb, srgb, 0.45455},
        {"beside cHRM of Adobe's primaries and gAMA 1/2.2",
         colourChunk("cHRM", {31270, 32900, 64000, 33000, 21000, 71000, 15000, 6000}) +
             colourChunk("gAMA", {45455}),
         adobe, srgb, 0.45455},
        {"beside gAMA 1.0", colourChunk("gAMA", {100000}), linearLight, linearLight, 1.0},
    };
    for (const auto& d : damaged) {
        const std::vector<uint8_t> samples = judgedSamples(d.gray);
        for (const auto& b : beside) {
            SCOPED_TRACE(std::string("an iCCP chunk of ") + d.name + ", " + b.name);
            // The colour chunks first, as libpng's writer puts them, then the
            // damaged iCCP.
            const QByteArray file = pictureOf(samples, d.gray, b.chunks + d.chunk);
            const Loaded loaded = loadPng(file);
            ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
            EXPECT_FALSE(loaded.warnings.isEmpty());
            cmsHPROFILE implied = impliedProfile(d.gray ? b.gray : b.rgb, d.gray);
            const std::vector<uint8_t> want = lcmsToSrgb(implied, d.gray, samples);
            cmsCloseProfile(implied);
            EXPECT_LE(worstDifference(coloursOfProfile(loaded.profile, d.gray, samples), want), 1)
                << loaded.warnings.join(" | ").toStdString();
            // The samples as stored.
            std::vector<uint8_t> stored(samples.size());
            Pelor::DataStorage::getData(loaded.plane, loaded.plane.rect(), stored.data(), 0,
                                        PixelFormat(d.gray ? 0x2 : 0x1C, -1));
            EXPECT_EQ(stored, samples);
            // libpng, through ImageMagick, reads the same chunks.
            EXPECT_NEAR(magickGamma(dir, file), b.magickGamma, 0.001);
        }
    }
}

TEST(PngColourChunks, ChromaticitiesLibpngTakesNoneOfAreDroppedWithTheirGamma)
{
    Pelor::Test::coreApplication();
    if (!haveTool("identify"))
        GTEST_SKIP() << "ImageMagick's identify is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Implied srgb;
    Implied linearLight;
    linearLight.srgb = false;
    linearLight.gamma = 1.0;
    const struct {
        const char* name;
        QByteArray chunks;
        bool gray;
        Implied implied;
        bool damage;
        double magickGamma;
    } cases[] = {
        {"a white point of y 0", colourChunk("cHRM", {31270, 0, 64000, 33000, 30000, 60000, 15000, 6000}), false,
         srgb, true, 0.45455},
        {"a white point of y 0 with gAMA 1.0",
         colourChunk("cHRM", {31270, 0, 64000, 33000, 30000, 60000, 15000, 6000}) + colourChunk("gAMA", {100000}),
         false, srgb, true, 0.45455},
        {"a white point of zero", colourChunk("cHRM", {0, 0, 64000, 33000, 30000, 60000, 15000, 6000}), false, srgb,
         true, 0.45455},
        {"a red of x 1.64", colourChunk("cHRM", {31270, 32900, 164000, 33000, 30000, 60000, 15000, 6000}), false, srgb,
         true, 0.45455},
        {"a red of x 1.64 with gAMA 1.0",
         colourChunk("cHRM", {31270, 32900, 164000, 33000, 30000, 60000, 15000, 6000}) +
             colourChunk("gAMA", {100000}),
         false, srgb, true, 0.45455},
        {"a green of x + y past 1", colourChunk("cHRM", {31270, 32900, 64000, 33000, 50000, 60000, 15000, 6000}),
         false, srgb, true, 0.45455},
        {"a blue of y past 1", colourChunk("cHRM", {31270, 32900, 64000, 33000, 30000, 60000, 0, 120000}), false,
         srgb, true, 0.45455},
        // Greys: chromaticities say nothing of them; the gamma stays.
        {"a grey picture with cHRM alone",
         colourChunk("cHRM", {31270, 32900, 64000, 33000, 21000, 71000, 15000, 6000}), true, srgb, false, 0.45455},
        {"a grey picture with cHRM and gAMA 1.0",
         colourChunk("cHRM", {31270, 32900, 64000, 33000, 21000, 71000, 15000, 6000}) +
             colourChunk("gAMA", {100000}),
         true, linearLight, false, 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> samples = judgedSamples(c.gray);
        const QByteArray file = pictureOf(samples, c.gray, c.chunks);
        const Loaded loaded = loadPng(file);
        ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
        EXPECT_EQ(!loaded.warnings.isEmpty(), c.damage) << loaded.warnings.join(" | ").toStdString();
        cmsHPROFILE implied = impliedProfile(c.implied, c.gray);
        const std::vector<uint8_t> want = lcmsToSrgb(implied, c.gray, samples);
        cmsCloseProfile(implied);
        EXPECT_LE(worstDifference(coloursOfProfile(loaded.profile, c.gray, samples), want), 1);
        // A grey picture the chunks give no profile reads as one without
        // any, as the same picture without them.
        if (c.gray && c.implied.srgb) {
            EXPECT_TRUE(loaded.missing);
        }
        EXPECT_NEAR(magickGamma(dir, file), c.magickGamma, 0.001);
    }
}

TEST(PngColourChunks, AGammaOrChromaticitiesBesideSrgbThatSayOtherwiseAreToldAsLibpngTellsThem)
{
    Pelor::Test::coreApplication();
    if (!haveTool("identify"))
        GTEST_SKIP() << "ImageMagick's identify is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray srgb = Png::chunk("sRGB", QByteArray(1, '\1'));
    const QByteArray srgbChrm = colourChunk("cHRM", {31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000});
    const QByteArray adobeChrm = colourChunk("cHRM", {31270, 32900, 64000, 33000, 21000, 71000, 15000, 6000});
    const struct {
        const char* name;
        QByteArray chunks;
        // libpng's words, as ImageMagick passes them on; null for none.
        const char* gammaWords;
        const char* chromaticityWords;
    } cases[] = {
        {"sRGB alone", srgb, nullptr, nullptr},
        {"sRGB with its own gAMA and cHRM", colourChunk("gAMA", {45455}) + srgbChrm + srgb, nullptr, nullptr},
        {"sRGB with gAMA 0.47, within 5 %", colourChunk("gAMA", {47000}) + srgb, nullptr, nullptr},
        {"sRGB with gAMA 1.0 before it", colourChunk("gAMA", {100000}) + srgb, "gamma value does not match sRGB",
         nullptr},
        {"sRGB with gAMA 1.0 after it", srgb + colourChunk("gAMA", {100000}), "gamma value does not match sRGB",
         nullptr},
        {"sRGB with Adobe's cHRM after it", srgb + adobeChrm, nullptr, "cHRM"},
        {"sRGB with Adobe's cHRM and gAMA 1.0 before it", adobeChrm + colourChunk("gAMA", {100000}) + srgb,
         "gamma value does not match sRGB", "cHRM"},
    };
    const std::vector<uint8_t> samples = judgedSamples(false);
    cmsHPROFILE reference = cmsCreate_sRGBProfile();
    const std::vector<uint8_t> want = lcmsToSrgb(reference, false, samples);
    cmsCloseProfile(reference);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray file = pictureOf(samples, false, c.chunks);
        const Loaded loaded = loadPng(file);
        ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
        // sRGB's colours under the chunk's intent whatever else is told.
        EXPECT_LE(worstDifference(coloursOfProfile(loaded.profile, false, samples), want), 1);
        ASSERT_TRUE(loaded.profile);
        EXPECT_EQ(loaded.profile->renderingIntent, 1u);
        const QString ours = loaded.warnings.join(QStringLiteral(" | "));
        EXPECT_EQ(ours.contains(QLatin1String("gamma value does not match sRGB")), c.gammaWords != nullptr)
            << ours.toStdString();
        EXPECT_EQ(ours.contains(QLatin1String("(libpng: cHRM: inconsistent chromaticities)")),
                  c.chromaticityWords != nullptr)
            << ours.toStdString();
        // libpng's warnings, through ImageMagick.
        const QString path = Pelor::Test::Tiff::writeFile(dir, QStringLiteral("beside.png"), file);
        QByteArray output, errors;
        runTool(QStringLiteral("identify"), {path}, &output, &errors);
        const QString theirs = QString::fromUtf8(errors);
        EXPECT_EQ(theirs.contains(QLatin1String("gamma value does not match sRGB")), c.gammaWords != nullptr)
            << theirs.toStdString();
        EXPECT_EQ(theirs.contains(QLatin1String("cHRM")), c.chromaticityWords != nullptr) << theirs.toStdString();
    }
}

// Saves the plane through the format's own save record with the profile
// kept.
bool saveWithProfile(FF::FileFormatBase& format, const PixelPlane& plane, QByteArray& bytes)
{
    const int model = plane.hasChannel(Pelor::DataStorage::ChannelId::Red) ? 2 : 1;
    FF::FileSaveOptionsPtr options =
        format.CreateSaveOptions(model, -1, plane.size(), unsigned(format.Capabilities()), 0, QString());
    if (!options)
        return false;
    if (auto* jpeg = dynamic_cast<FF::FileSaveOptionsJpeg*>(options.get()))
        jpeg->m_quality = 100;
    if (auto* webp = dynamic_cast<FF::FileSaveOptionsWebp*>(options.get()))
        webp->m_lossless = true;
    options->SetUsedProfile(true);
    options->m_plane = plane;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    options->m_device = &buffer;
    return format.Save(options, nullptr);
}

// The ICC profile ImageMagick takes out of a file.
QByteArray magickProfile(const QTemporaryDir& dir, const QString& name, const QByteArray& file)
{
    const QString path = Pelor::Test::Tiff::writeFile(dir, name, file) + QStringLiteral("[0]");
    QByteArray embedded;
    if (!runTool(QStringLiteral("convert"), {path, QStringLiteral("icc:-")}, &embedded))
        return {};
    return embedded;
}

// A profile of Little CMS with the header's rendering intent.
QByteArray withIntent(QByteArray icc, uint32_t intent)
{
    putU32(icc, 64, intent);
    return icc;
}

TEST(PngColourChunks, TheRenderingIntentGoesThroughTheReadEveryWriterAndTheReadAgain)
{
    Pelor::Test::coreApplication();
    if (!haveTool("convert"))
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray srgbIcc = Pelor::Test::lcmsProfileBytes(cmsCreate_sRGBProfile());
    const QByteArray adobeIcc = iccBytes("compatibleWithAdobeRGB1998.icc");
    ASSERT_FALSE(adobeIcc.isEmpty());
    const struct {
        const char* name;
        std::function<std::unique_ptr<FF::FileFormatBase>()> make;
        const char* extension;
    } writers[] = {
        {"PNG", [] { return std::make_unique<FF::FileFormatPNG>(); }, "png"},
        {"JPEG", [] { return std::make_unique<FF::FileFormatJpeg>(); }, "jpg"},
        {"TIFF", [] { return std::make_unique<FF::FileFormatTiff>(); }, "tif"},
        {"WebP", [] { return std::make_unique<FF::FileFormatWebp>(); }, "webp"},
    };
    const std::vector<uint8_t> samples = judgedSamples(false);
    for (uint32_t intent = 0; intent <= 3; ++intent) {
        const struct {
            const char* name;
            QByteArray chunk;
            QByteArray colours; // the profile of the colours; empty: sRGB
        } sources[] = {
            {"the sRGB chunk", Png::chunk("sRGB", QByteArray(1, char(intent))), {}},
            {"an iCCP of Little CMS's sRGB", iccpChunk(withIntent(srgbIcc, intent), "sRGB built-in"), {}},
            {"an iCCP of Adobe RGB's colours", iccpChunk(withIntent(adobeIcc, intent)), adobeIcc},
        };
        for (const auto& s : sources) {
            SCOPED_TRACE(std::string(s.name) + " of intent " + std::to_string(intent));
            const Loaded loaded = loadPng(pictureOf(samples, false, s.chunk));
            ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
            ASSERT_TRUE(loaded.profile);
            EXPECT_EQ(loaded.profile->renderingIntent, intent);
            // The colours stay those of the source.
            cmsHPROFILE source = s.colours.isEmpty() ? cmsCreate_sRGBProfile()
                                                     : cmsOpenProfileFromMem(s.colours.constData(),
                                                                             cmsUInt32Number(s.colours.size()));
            const std::vector<uint8_t> want = lcmsToSrgb(source, false, samples);
            cmsCloseProfile(source);
            EXPECT_LE(worstDifference(coloursOfProfile(loaded.profile, false, samples), want), 1);
            PixelPlane plane = loaded.plane;
            plane.setProfile(loaded.profile);
            for (const auto& w : writers) {
                SCOPED_TRACE(w.name);
                const std::unique_ptr<FF::FileFormatBase> format = w.make();
                QByteArray file;
                ASSERT_TRUE(saveWithProfile(*format, plane, file)) << format->m_error.toStdString();
                const QByteArray embedded =
                    magickProfile(dir, QStringLiteral("intent.%1").arg(QLatin1String(w.extension)), file);
                ASSERT_GE(embedded.size(), 128);
                // The header's field, as Little CMS reads it.
                cmsHPROFILE written = cmsOpenProfileFromMem(embedded.constData(), cmsUInt32Number(embedded.size()));
                ASSERT_TRUE(written);
                EXPECT_EQ(cmsGetHeaderRenderingIntent(written), intent);
                const std::vector<uint8_t> through = lcmsToSrgb(written, false, samples);
                cmsCloseProfile(written);
                EXPECT_LE(worstDifference(through, want), 1);
                if (std::string(w.name) == "PNG") {
                    const Loaded again = loadPng(file);
                    ASSERT_TRUE(again.ok) << again.error.toStdString();
                    ASSERT_TRUE(again.profile);
                    EXPECT_EQ(again.profile->renderingIntent, intent);
                    EXPECT_TRUE(Pelor::CMM::SameProfile(again.profile.get(), loaded.profile.get()));
                }
            }
        }
    }
}

TEST(PngColourChunks, TheSrgbChunkIsSrgbWhateverTheWorkingRgbProfile)
{
    Pelor::Test::coreApplication();
    auto* manager = Pelor::DataStorage::cManagerCMM_Profile::Instance();
    ASSERT_TRUE(manager);
    const cProfile::ptr_t adobe = Pelor::Test::profileOfBytes(iccBytes("compatibleWithAdobeRGB1998.icc"));
    ASSERT_TRUE(adobe);
    manager->AddProfile(QStringLiteral("+PngColourChunkTest Adobe"), adobe);
    const auto setWorking = [&](const QString& name) {
        Pelor::SettingsMap store;
        Pelor::SettingsGroupRW root(&store, QStringLiteral("Profiles"));
        root.setValue(QStringLiteral("Working/ColorSpace_RGB/Key"), name);
        manager->LoadSettings(root);
    };
    const QString before = manager->WorkingProfileName(2);
    setWorking(QStringLiteral("+PngColourChunkTest Adobe"));
    ASSERT_EQ(manager->WorkingProfileName(2), QStringLiteral("+PngColourChunkTest Adobe"));
    const std::vector<uint8_t> samples = judgedSamples(false);
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    const std::vector<uint8_t> want = lcmsToSrgb(srgb, false, samples);
    cmsCloseProfile(srgb);
    for (uint32_t intent = 0; intent <= 3; ++intent) {
        SCOPED_TRACE(intent);
        const Loaded loaded = loadPng(pictureOf(samples, false, Png::chunk("sRGB", QByteArray(1, char(intent)))));
        ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
        EXPECT_LE(worstDifference(coloursOfProfile(loaded.profile, false, samples), want), 1);
    }
    setWorking(before);
    EXPECT_EQ(manager->WorkingProfileName(2), before);
}

// ImageMagick's ICC profile of a PNG file (libpng's iCCP chunk, when it
// keeps one): its description, empty for none.
std::string magickProfile(const QTemporaryDir& dir, const QByteArray& file)
{
    const QString path = Pelor::Test::Tiff::writeFile(dir, QStringLiteral("profile.png"), file);
    QByteArray output;
    runTool(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%[profile:icc]"), path}, &output);
    return output.trimmed().toStdString();
}

// Two profiles in one file, an sRGB and an iCCP chunk, in each order, beside
// a gAMA, twice, and an iCCP libpng finds too short to be one: libpng keeps
// the iCCP chunk before an sRGB chunk (both, the profile first for
// ImageMagick), and none of the colour chunks when an sRGB chunk comes
// before another profile ("too many profiles"), where ImageMagick shows sRGB's
// colours. The read gives the colours ImageMagick shows, in RGB and grey
// pictures, and tells the second profile it passes over.
TEST(PngColourChunks, AProfileAfterAnSrgbChunkIsPassedOverAsLibpngPassesItOver)
{
    Pelor::Test::coreApplication();
    if (!haveTool("identify"))
        GTEST_SKIP() << "ImageMagick's identify is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray proPhoto = iccBytes("ProPhotoRGB.icc");
    ASSERT_FALSE(proPhoto.isEmpty());
    cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
    const QByteArray linearGrey = Pelor::Test::lcmsProfileBytes(cmsCreateGrayProfile(cmsD50_xyY(), linear));
    cmsFreeToneCurve(linear);
    const QByteArray srgbChunk = Png::chunk("sRGB", QByteArray(1, '\1'));
    const QByteArray gammaChunk = colourChunk("gAMA", {45455});
    const QByteArray shortIccp = Png::chunk("iCCP", QByteArray("P\0\0", 3) + QByteArray(10, 'x'));
    for (const bool gray : {false, true}) {
        const QByteArray icc = gray ? linearGrey : proPhoto;
        const QByteArray iccp = iccpChunk(icc);
        const struct {
            const char* what;
            QByteArray chunks;
            bool profile; // the iCCP chunk's profile is the picture's
            bool told;
        } cases[] = {
            {"an iCCP chunk alone", iccp, true, false},
            {"an sRGB chunk alone", srgbChunk, false, false},
            {"an iCCP chunk, then an sRGB chunk", iccp + srgbChunk, true, false},
            {"an sRGB chunk, then an iCCP chunk", srgbChunk + iccp, false, true},
            {"gAMA, sRGB, then iCCP", gammaChunk + srgbChunk + iccp, false, true},
            {"iCCP, sRGB, then iCCP again", iccp + srgbChunk + iccp, false, true},
            {"iCCP, sRGB, then sRGB again", iccp + srgbChunk + srgbChunk, false, true},
            {"two iCCP chunks", iccp + iccp, true, true},
            {"an sRGB chunk, then an iCCP chunk too short for libpng", srgbChunk + shortIccp, false, true},
        };
        const std::vector<uint8_t> samples = judgedSamples(gray);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(gray ? "grey: " : "RGB: ") + c.what);
            const QByteArray file = pictureOf(samples, gray, c.chunks);
            // The judge: whether libpng leaves ImageMagick the profile.
            ASSERT_EQ(!magickProfile(dir, file).empty(), c.profile);
            const Loaded loaded = loadPng(file);
            ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
            EXPECT_EQ(!loaded.warnings.isEmpty(), c.told) << loaded.warnings.join(" | ").toStdString();
            std::vector<uint8_t> want;
            if (c.profile) {
                cmsHPROFILE own = cmsOpenProfileFromMem(icc.constData(), cmsUInt32Number(icc.size()));
                want = lcmsToSrgb(own, gray, samples);
                cmsCloseProfile(own);
            } else {
                cmsHPROFILE implied = impliedProfile(Implied(), gray);
                want = lcmsToSrgb(implied, gray, samples);
                cmsCloseProfile(implied);
            }
            EXPECT_LE(worstDifference(coloursOfProfile(loaded.profile, gray, samples), want), 1)
                << loaded.warnings.join(" | ").toStdString();
        }
    }
}

// A profile's header illuminant (bytes 68 to 79) other than D50's, which
// libpng compares as bytes and warns of ("iCCP: PCS illuminant is not D50"),
// keeping the profile for ImageMagick: D50 exactly (libpng's and Little
// CMS's 0.9642, 1, 0.8249), D50 one step off in X (0.9641 rounded down, as
// some writers store it), D65, and all zeros, in RGB and grey pictures.
// The read keeps the profile and tells the header as libpng does; before,
// it read without a word.
TEST(PngColourChunks, AProfileWhoseIlluminantIsNotD50IsReadAndToldAsLibpngTellsIt)
{
    Pelor::Test::coreApplication();
    if (!haveTool("convert"))
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray adobe = iccBytes("compatibleWithAdobeRGB1998.icc");
    ASSERT_GE(adobe.size(), 128);
    cmsToneCurve* curve = cmsBuildGamma(nullptr, 2.2);
    const QByteArray grey = Pelor::Test::lcmsProfileBytes(cmsCreateGrayProfile(cmsD50_xyY(), curve));
    cmsFreeToneCurve(curve);
    const struct {
        const char* what;
        uint32_t xyz[3]; // s15Fixed16
        bool told;
    } illuminants[] = {
        {"D50", {0xF6D6, 0x10000, 0xD32D}, false},
        {"D50 one step off in X", {0xF6D5, 0x10000, 0xD32D}, true},
        {"D65", {0xF353, 0x10000, 0x116C9}, true},
        {"zeros", {0, 0, 0}, true},
    };
    for (const bool gray : {false, true}) {
        for (const auto& i : illuminants) {
            SCOPED_TRACE(std::string(gray ? "grey: " : "RGB: ") + i.what);
            QByteArray icc = gray ? grey : adobe;
            for (int k = 0; k < 3; ++k)
                putU32(icc, 68 + 4 * k, i.xyz[k]);
            const QByteArray file = pictureOf(judgedSamples(gray), gray, iccpChunk(icc));
            // The judge: libpng's words as ImageMagick repeats them, and the
            // profile it keeps.
            const QString path = Pelor::Test::Tiff::writeFile(dir, QStringLiteral("illuminant.png"), file);
            QByteArray output, errors;
            runTool(QStringLiteral("convert"), {path, QStringLiteral("null:")}, &output, &errors);
            ASSERT_EQ((output + errors).contains("PCS illuminant is not D50"), i.told) << (output + errors).toStdString();
            ASSERT_FALSE(magickProfile(dir, file).empty());

            const Loaded loaded = loadPng(file);
            ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
            ASSERT_TRUE(loaded.profile);
            EXPECT_FALSE(loaded.missing);
            if (i.told) {
                EXPECT_EQ(loaded.warnings.size(), 1) << loaded.warnings.join(" | ").toStdString();
                EXPECT_TRUE(loaded.warnings.join(" | ").contains(
                    QLatin1String("not D50 (0.9642, 1.0000, 0.8249); the profile is read (libpng: iCCP: PCS "
                                  "illuminant is not D50)")))
                    << loaded.warnings.join(" | ").toStdString();
            } else {
                EXPECT_TRUE(loaded.warnings.isEmpty()) << loaded.warnings.join(" | ").toStdString();
            }
        }
    }
}

// The chunk types of a PNG file, in order.
std::vector<std::string> chunkTypes(const QByteArray& file)
{
    std::vector<std::string> types;
    for (int at = 8; at + 12 <= file.size();) {
        const uint32_t length = uint32_t(uint8_t(file[at])) << 24 | uint32_t(uint8_t(file[at + 1])) << 16 |
                                uint32_t(uint8_t(file[at + 2])) << 8 | uint32_t(uint8_t(file[at + 3]));
        types.push_back(file.mid(at + 4, 4).toStdString());
        at += 12 + int(length);
    }
    return types;
}

TEST(PngColourChunks, EachKindOfProfileGoesOutAsAnIccpLibpngTakesWithItsColours)
{
    Pelor::Test::coreApplication();
    if (!haveTool("convert"))
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto* manager = Pelor::DataStorage::cManagerCMM_Profile::Instance();
    ASSERT_TRUE(manager);
    // sRGB's colours under a description that names no sRGB.
    cmsHPROFILE renamed = cmsCreate_sRGBProfile();
    cmsMLU* text = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(text, "en", "US", "Monitor of the office");
    cmsWriteTag(renamed, cmsSigProfileDescriptionTag, text);
    cmsMLUfree(text);
    cmsToneCurve* one = cmsBuildGamma(nullptr, 1.0);
    const QByteArray linearGray = Pelor::Test::lcmsProfileBytes(cmsCreateGrayProfile(cmsD50_xyY(), one));
    cmsFreeToneCurve(one);
    const struct {
        const char* name;
        cProfile::ptr_t profile;
        bool gray;
    } cases[] = {
        {"the built-in sRGB", manager->GetProfile(QStringLiteral("*sRGB")), false},
        {"Little CMS's sRGB", Pelor::Test::profileOfBytes(Pelor::Test::lcmsProfileBytes(cmsCreate_sRGBProfile())),
         false},
        {"sRGB's colours under another description",
         Pelor::Test::profileOfBytes(Pelor::Test::lcmsProfileBytes(renamed)), false},
        {"a linear RGB", Pelor::Test::profileOfBytes(iccBytes("rec709_linear_v2.icc")), false},
        {"Adobe RGB's colours", Pelor::Test::profileOfBytes(iccBytes("compatibleWithAdobeRGB1998.icc")), false},
        {"a version 4 profile", Pelor::Test::profileOfBytes(iccBytes("ProPhotoRGB.icc")), false},
        {"the built-in grey", manager->GetProfile(QStringLiteral("*Gray_2.2")), true},
        {"a linear grey", Pelor::Test::profileOfBytes(linearGray), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.profile);
        const std::vector<uint8_t> samples = judgedSamples(c.gray);
        const Loaded source = loadPng(pictureOf(samples, c.gray, {}));
        ASSERT_TRUE(source.ok);
        PixelPlane plane = source.plane;
        plane.setProfile(c.profile);
        FF::FileFormatPNG format;
        QByteArray file;
        ASSERT_TRUE(saveWithProfile(format, plane, file)) << format.m_error.toStdString();
        // One iCCP and no other colour chunk.
        const std::vector<std::string> types = chunkTypes(file);
        EXPECT_EQ(std::count(types.begin(), types.end(), "iCCP"), 1);
        for (const char* other : {"sRGB", "gAMA", "cHRM", "sBIT"})
            EXPECT_EQ(std::count(types.begin(), types.end(), other), 0) << other;
        // libpng takes the profile without a word and gives it whole.
        const QString path = Pelor::Test::Tiff::writeFile(dir, QStringLiteral("kind.png"), file);
        QByteArray embedded, errors;
        ASSERT_TRUE(runTool(QStringLiteral("convert"), {path, QStringLiteral("icc:-")}, &embedded, &errors));
        EXPECT_EQ(errors, QByteArray());
        EXPECT_EQ(embedded, FF::SerializedProfile(c.profile));
        cmsHPROFILE written = cmsOpenProfileFromMem(embedded.constData(), cmsUInt32Number(embedded.size()));
        ASSERT_TRUE(written);
        const std::vector<uint8_t> want = lcmsToSrgb(written, c.gray, samples);
        cmsCloseProfile(written);
        // The samples as written, and our read of the file: the same colours.
        const QByteArray stored = Pelor::Test::Tiff::magickSamples(path, c.gray ? "gray" : "rgb", 8);
        EXPECT_EQ(std::vector<uint8_t>(stored.begin(), stored.end()), samples);
        const Loaded again = loadPng(file);
        ASSERT_TRUE(again.ok) << again.error.toStdString();
        EXPECT_TRUE(again.warnings.isEmpty()) << again.warnings.join(" | ").toStdString();
        EXPECT_LE(worstDifference(coloursOfProfile(again.profile, c.gray, samples), want), 1);
    }
}

TEST(PngColourChunks, AnSbitChunkLeavesTheSamplesAsStoredInEveryColourType)
{
    Pelor::Test::coreApplication();
    if (!haveTool("convert"))
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const struct {
        int colorType, depth, channels;
        QByteArray sbit; // one byte a channel (palette: red, green, blue)
    } cases[] = {
        {0, 4, 1, QByteArray("\x03", 1)},        {0, 8, 1, QByteArray("\x05", 1)},
        {0, 16, 1, QByteArray("\x0c", 1)},       {2, 8, 3, QByteArray("\x05\x06\x05", 3)},
        {2, 16, 3, QByteArray("\x0a\x0b\x0c", 3)}, {3, 8, 1, QByteArray("\x04\x04\x04", 3)},
        {4, 8, 2, QByteArray("\x05\x03", 2)},    {4, 16, 2, QByteArray("\x0c\x04", 2)},
        {6, 8, 4, QByteArray("\x05\x06\x05\x01", 4)}, {6, 16, 4, QByteArray("\x0a\x0a\x0a\x08", 4)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("colour type " + std::to_string(c.colorType) + " at " + std::to_string(c.depth) + " bits");
        // Eight pixels of samples whose low bits are set too (a writer that
        // did not scale them), one row.
        const int bytesPerSample = c.depth == 16 ? 2 : 1;
        QByteArray row(1, '\0');
        if (c.depth == 4) {
            for (int k = 0; k < 4; ++k)
                row.append(char(((2 * k) << 4) | (2 * k + 9)));
        } else {
            for (int i = 0; i < 8 * c.channels * bytesPerSample; ++i)
                row.append(char(i * 53 + 7));
        }
        QByteArray chunks = Png::chunk("sBIT", c.sbit);
        if (c.colorType == 3) {
            QByteArray palette;
            for (int k = 0; k < 256; ++k)
                palette.append(char(k)).append(char(255 - k)).append(char(k * 7));
            chunks += Png::chunk("PLTE", palette);
        }
        const QByteArray file = Png::file(8, 1, c.depth, c.colorType, row, chunks);
        const Loaded loaded = loadPng(file);
        ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
        EXPECT_TRUE(loaded.warnings.isEmpty()) << loaded.warnings.join(" | ").toStdString();
        const QString path = Pelor::Test::Tiff::writeFile(dir, QStringLiteral("sbit.png"), file);
        const QByteArray magick = Pelor::Test::Tiff::magickSamples(path, "rgba", 16);
        const std::vector<uint16_t> ours = Png::planeRgba16(loaded.plane);
        ASSERT_EQ(size_t(magick.size()), ours.size() * 2);
        for (size_t i = 0; i < ours.size(); ++i)
            EXPECT_EQ(ours[i], uint16_t(uint8_t(magick[int(2 * i)]) << 8 | uint8_t(magick[int(2 * i + 1)])))
                << "sample " << i;
    }
}

} // namespace

} // namespace PngColourChunkTestFile

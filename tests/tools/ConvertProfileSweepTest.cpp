// Damaged profiles judged as Little CMS uses them: every tag of a few real
// profiles (matrix-shapers of RGB and grey, version 2 and 4, lut16 tables of
// RGB and CMYK, the working CMYK's tables of three intents) given 0 to 8 bytes in its directory entry, one byte fewer,
// half its bytes and bytes past the profile's end, and each lut16 or lut8
// table given input and output tables of 0, 1 and 2 entries and grids of
// 0, 1 and 2 points. Each profile goes into a small TIFF that the converter
// (in this process) saves as BMP: where Little CMS builds the conversion
// the program asks for (perceptual with black-point compensation to sRGB)
// the profile is used, silently or with a note naming the damaged tag, and
// the BMP (read by Qt) shows Little CMS's colours; where Little CMS builds
// none, the read refuses the profile naming the tag, and a PNG of the
// picture carries none of its bytes. Two kinds Little CMS converts into
// nonsense are refused on purpose, each shown to be nonsense: an RGB table
// of 0 grid points (its curves taken for Lab: white far from white) and a
// curve of gamma 0 or less (every grey one colour).

#include "tests/common/EmbeddedProfiles.h"
#include "tests/tools/ConvertColourSupport.h"
#include "tests/tools/ConvertTestSupport.h"
#include "fileformat/core/FileFormatBase.h"
#include "tools/convert/Converter.h"

#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace ConvertProfileSweepTestFile {

namespace {

using namespace Pelor::Test::Convert;

struct Base {
    const char* name;
    QByteArray icc;
    Input input;
    bool table = false; // its colours convert through a lut16 table
};

std::vector<Base> bases()
{
    const auto fromTiff = [](const char* file) { return Pelor::Test::tiffEmbeddedProfile(bytesOf(colourFile(file))); };
    std::vector<Base> list = {
        {"rec709_linear_v2.icc", bytesOf(colourFile("rec709_linear_v2.icc")), Input::Rgb},
        {"compatibleWithAdobeRGB1998.icc", bytesOf(colourFile("compatibleWithAdobeRGB1998.icc")), Input::Rgb},
        {"ProPhotoRGB.icc", bytesOf(colourFile("ProPhotoRGB.icc")), Input::Rgb},
        {"Gray.icc", bytesOf(colourFile("Gray.icc")), Input::Gray},
        {"sRGB lut16", fromTiff("rgb8-srgb-lut16.tif"), Input::Rgb, true},
        {"naive CMYK lut16", fromTiff("cmyk8-naive.tif"), Input::Cmyk, true},
        // The working CMYK: tables of three intents, a gamut table.
        {"the working CMYK", bytesOf(QStringLiteral(PELOR_CMYK_PROFILE)), Input::Cmyk, true},
    };
    const QByteArray press = bytesOf(QStringLiteral("/usr/share/color/icc/ghostscript/ps_cmyk.icc"));
    if (!press.isEmpty())
        list.push_back({"ps_cmyk.icc", press, Input::Cmyk, true});
    return list;
}

uint32_t be32(const QByteArray& b, int at) { return qFromBigEndian<quint32>(b.constData() + at); }

void setBe16(QByteArray& b, int at, uint32_t v)
{
    b[at] = char(v >> 8);
    b[at + 1] = char(v);
}

void setBe32(QByteArray& b, int at, uint32_t v)
{
    setBe16(b, at, v >> 16);
    setBe16(b, at + 2, v & 0xFFFF);
}

struct Variant {
    std::string name;
    QByteArray icc;
    QString tag;
    bool textGiven = false; // a text tag given fewer bytes than its header
};

bool isText(const QString& tag)
{
    return tag == QLatin1String("desc") || tag == QLatin1String("cprt") || tag == QLatin1String("dmdd") ||
           tag == QLatin1String("dmnd");
}

std::vector<Variant> variantsOf(const Base& base)
{
    std::vector<Variant> list;
    const QByteArray& icc = base.icc;
    for (uint32_t i = 0; i < be32(icc, 128); ++i) {
        const int entry = int(132 + 12 * i);
        const QString tag = QString::fromLatin1(icc.mid(entry, 4)).trimmed();
        const uint32_t offset = be32(icc, entry + 4), size = be32(icc, entry + 8);
        std::vector<uint32_t> sizes{0, 1, 2, 3, 4, 5, 6, 7, 8, size - 1, size / 2,
                                    uint32_t(icc.size()) - offset + 4};
        std::sort(sizes.begin(), sizes.end());
        sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
        for (const uint32_t s : sizes) {
            if (s == size)
                continue;
            QByteArray damaged = icc;
            setBe32(damaged, entry + 8, s);
            list.push_back({std::string(base.name) + " " + tag.toStdString() + " given " + std::to_string(s) + " bytes",
                            damaged, tag, isText(tag) && s < 8});
        }
        const QByteArray type = icc.mid(int(offset), 4);
        if (type == "mft2" || type == "mft1") {
            for (const uint32_t points : {0u, 1u, 2u}) {
                QByteArray damaged = icc;
                damaged[int(offset) + 10] = char(points);
                list.push_back({std::string(base.name) + " " + tag.toStdString() + " grid of " + std::to_string(points),
                                damaged, tag});
            }
        }
        if (type == "mft2")
            for (const int at : {48, 50})
                for (const uint32_t entries : {0u, 1u, 2u}) {
                    QByteArray damaged = icc;
                    setBe16(damaged, int(offset) + at, entries);
                    list.push_back({std::string(base.name) + " " + tag.toStdString() + (at == 48 ? " input" : " output") +
                                        " tables of " + std::to_string(entries),
                                    damaged, tag});
                }
    }
    return list;
}

// The ramp the pictures hold: 64 greys; an RGB cube of 4 a side and 48
// greys; a CMYK grid of 3 a side (81) and K alone.
std::vector<int> rampOf(Input input)
{
    std::vector<int> s;
    if (input == Input::Gray) {
        for (int i = 0; i < 64; ++i)
            s.push_back(i * 4 + 1);
    } else if (input == Input::Rgb) {
        for (int r = 0; r < 4; ++r)
            for (int g = 0; g < 4; ++g)
                for (int b = 0; b < 4; ++b)
                    s.insert(s.end(), {r * 85, g * 85, b * 85});
    } else {
        for (int c = 0; c < 3; ++c)
            for (int m = 0; m < 3; ++m)
                for (int y = 0; y < 3; ++y)
                    for (int k = 0; k < 3; ++k)
                        s.insert(s.end(), {c * 127, m * 127, y * 127, k * 127});
        while (s.size() < 4 * 64)
            s.insert(s.end(), {0, 0, 0, int(s.size() % 255)});
        s.resize(4 * 64);
    }
    return s;
}

int channelsOf(Input input) { return input == Input::Gray ? 1 : input == Input::Cmyk ? 4 : 3; }

// Whether Little CMS builds the program's conversion of the profile's
// colours: perceptual with black-point compensation, to sRGB.
bool lcmsBuilds(const QByteArray& icc, Input input)
{
    return !lcmsSRGBValues(icc, input, 8, std::vector<int>(size_t(channelsOf(input)), 0)).empty();
}

// The two kinds refused though Little CMS converts: nonsense it makes of
// them.
bool lcmsWhiteFarFromWhite(const QByteArray& icc, Input input)
{
    const std::vector<double> white = lcmsSRGBValues(icc, input, 8, std::vector<int>(size_t(channelsOf(input)), 255));
    return input == Input::Rgb && white.size() == 3 && *std::min_element(white.begin(), white.end()) < 195 / 255.0;
}

bool lcmsOneColourForEveryGrey(const QByteArray& icc, Input input)
{
    std::vector<int> greys;
    for (int g = 15; g < 256; g += 15)
        for (int c = 0; c < channelsOf(input); ++c)
            greys.push_back(g);
    const std::vector<double> shown = lcmsSRGBValues(icc, input, 8, greys);
    return !shown.empty() && std::all_of(shown.begin(), shown.end(), [&](double v) { return v == shown[0]; });
}

// The 8-bit sRGB of a BMP as Qt reads it, within 0 to 1.
std::vector<double> bmpSRGB(const QString& path)
{
    const QImage image = QImage(path).convertToFormat(QImage::Format_RGB888);
    std::vector<double> out;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            out.insert(out.end(), {qRed(p) / 255.0, qGreen(p) / 255.0, qBlue(p) / 255.0});
        }
    return out;
}

// Little CMS's default (optimised, 8-bit) transform of the ramp to sRGB.
std::vector<double> lcmsOptimised(const QByteArray& icc, Input input, const std::vector<int>& ramp)
{
    cmsHPROFILE in = cmsOpenProfileFromMem(icc.constData(), cmsUInt32Number(icc.size()));
    cmsHPROFILE out = cmsCreate_sRGBProfile();
    const cmsUInt32Number type = input == Input::Gray ? TYPE_GRAY_8 : input == Input::Cmyk ? TYPE_CMYK_8 : TYPE_RGB_8;
    cmsHTRANSFORM t = in ? cmsCreateTransform(in, type, out, TYPE_RGB_8, INTENT_PERCEPTUAL,
                                              cmsFLAGS_BLACKPOINTCOMPENSATION)
                         : nullptr;
    std::vector<double> result;
    const size_t n = size_t(channelsOf(input));
    for (size_t p = 0; t && p + n <= ramp.size(); p += n) {
        uint8_t px[4] = {}, rgb[3] = {};
        for (size_t c = 0; c < n; ++c)
            px[c] = uint8_t(ramp[p + c]);
        cmsDoTransform(t, px, rgb, 1);
        result.insert(result.end(), {rgb[0] / 255.0, rgb[1] / 255.0, rgb[2] / 255.0});
    }
    if (t)
        cmsDeleteTransform(t);
    if (in)
        cmsCloseProfile(in);
    cmsCloseProfile(out);
    return result;
}

} // namespace

TEST(ConvertProfileSweep, ADamagedProfileIsUsedWhereLittleCmsBuildsItsConversionAndRefusedWhereItBuildsNone)
{
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("in.tif"));
    const QString bmp = dir.filePath(QStringLiteral("out.bmp")), png = dir.filePath(QStringLiteral("out.png"));
    int used = 0, noted = 0, refused = 0, converted = 0;
    for (const Base& base : bases()) {
        ASSERT_FALSE(base.icc.isEmpty()) << base.name;
        const std::vector<int> ramp = rampOf(base.input);
        ASSERT_TRUE(lcmsBuilds(base.icc, base.input)) << base.name;
        const int model = base.input == Input::Gray ? 1 : base.input == Input::Cmyk ? 3 : 2;
        // A text given 0 and 4 bytes: the same words but for the count.
        std::map<QString, QString> textWords;
        // Each tag's outcomes, each run once through the converter.
        std::set<std::pair<QString, int>> run;
        for (const Variant& v : variantsOf(base)) {
            SCOPED_TRACE(v.name);
            // The verdict of the program's reading of an embedded profile.
            QStringList damage;
            const bool kept = bool(Pelor::Document::FileFormat::ReadEmbeddedProfile(v.icc, model, damage));
            const QString words = damage.join(QLatin1Char('\n'));
            const bool refusal = !kept || words.contains(QStringLiteral("cannot be used"));
            const int verdict = refusal ? 2 : damage.isEmpty() ? 0 : 1;
            const bool lcms = lcmsBuilds(v.icc, base.input);
            if (verdict != 0) {
                EXPECT_TRUE(words.contains(QStringLiteral("its %1 tag").arg(v.tag))) << words.toStdString();
            }
            if (verdict == 1) {
                EXPECT_TRUE(words.contains(QStringLiteral("is damaged where the conversion of its colours does not "
                                                          "read")))
                    << words.toStdString();
            }
            if (v.textGiven) {
                QString general = words;
                general.replace(QRegularExpression(QStringLiteral("given \\d+ bytes?")), QStringLiteral("given N bytes"));
                if (textWords.count(v.tag)) {
                    EXPECT_EQ(general.toStdString(), textWords[v.tag].toStdString()) << "the words of another count";
                }
                textWords[v.tag] = general;
            }
            if (refusal && lcms) {
                EXPECT_TRUE(lcmsWhiteFarFromWhite(v.icc, base.input) || lcmsOneColourForEveryGrey(v.icc, base.input))
                    << "refused, where Little CMS converts: " << words.toStdString();
            }
            if (!lcms) {
                EXPECT_TRUE(refusal) << "used, where Little CMS builds no conversion: " << words.toStdString();
            }
            (verdict == 0 ? used : verdict == 1 ? noted : refused)++;
            if (!run.insert({v.tag, verdict}).second)
                continue;

            // Through the converter: the read tells what the reading told;
            // a refused profile is never written, a used one converts as
            // Little CMS converts.
            ++converted;
            QFile file(in);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(tiffOfPicture(8, 8, channelsOf(base.input), 8, ramp, v.icc));
            file.close();
            QString message;
            if (refusal) {
                ASSERT_EQ(Pelor::Tools::Convert::convert(in, png, message), 3) << message.toStdString();
                EXPECT_TRUE(message.contains(damage.first())) << message.toStdString();
                EXPECT_NE(Pelor::Test::pngEmbeddedProfile(bytesOf(png)), v.icc) << "the profile written";
                continue;
            }
            ASSERT_EQ(Pelor::Tools::Convert::convert(in, bmp, message), damage.isEmpty() ? 0 : 3)
                << message.toStdString();
            const std::vector<double> want = lcmsSRGBValues(v.icc, base.input, 8, ramp);
            const std::vector<double> got = bmpSRGB(bmp);
            ASSERT_EQ(got.size(), want.size());
            // Through a table: as far as Little CMS's own 8-bit transform
            // lies from its float pipeline.
            const std::vector<double> own = deltaE2000s(lcmsOptimised(v.icc, base.input, ramp), want);
            const double allowance = base.table ? *std::max_element(own.begin(), own.end()) + 0.5 : 1.0;
            const std::vector<double> differences = deltaE2000s(got, want);
            EXPECT_LE(*std::max_element(differences.begin(), differences.end()), std::max(1.0, allowance));
        }
    }
    // Each verdict is met.
    EXPECT_GT(used, 0);
    EXPECT_GT(noted, 0);
    EXPECT_GT(refused, 0);
    RecordProperty("used", used);
    RecordProperty("usedWithANote", noted);
    RecordProperty("refused", refused);
    RecordProperty("converted", converted);
}

} // namespace ConvertProfileSweepTestFile

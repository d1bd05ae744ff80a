// The emulator's result as scripts/run.sh writes it, through the real
// program, against the converter's writers and outside readers: a photo
// painted in oil with the photo laid over at full strength (--adjust
// Normal:100, which gives the photo back) is written in every format the
// converter writes, and in every document mode (grey, RGB, CMYK and Lab at
// 8 and 16 bits) without a profile, under a profile of the mode's colour
// model and under one the program refuses. Each file is read by tifffile
// (TIFF) or Pillow (the others) with the profile it carries (none: sRGB),
// its colours through Little CMS, and comes back within Little CMS's own
// round trip of the photo through the document's profile + 0.5 mean
// CIEDE2000 (lossy JPEG and WebP + 2). The greys of a grey picture without
// a profile (sRGB's greys, as the converter and every reader take them)
// come back as they were. A format the emulator cannot write is refused
// before the painting starts and leaves no file; a missing input and a
// profile that does not read are told naming the file.

#include "tests/common/SourceTree.h"
#include "tests/common/TestSupport.h"
#include "tests/fileformat/tiff/TiffTestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cmath>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace HostOutputTestFile {

namespace {

using Pelor::Test::Tiff::python;
using Pelor::Test::Tiff::runPython;

constexpr int kWidth = 24, kHeight = 16;

struct ProgramRun {
    int exitCode = -1;
    QByteArray out, err;
};

ProgramRun runProgram(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    ProgramRun run;
    if (!process.waitForStarted(10000) || !process.waitForFinished(120000))
        return run;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return run;
}

// The emulator as scripts/run.sh runs it, giving the photo back painted.
ProgramRun paint(const QString& dir, const QString& input, const QString& output, const QStringList& more = {})
{
    static int runs = 0;
    return runProgram(QStringLiteral(PELOR_HOSTEMU),
                      QStringList{QStringLiteral("--slave"), QStringLiteral(PELOR_PROGRAM), QStringLiteral("--input"),
                                  input, QStringLiteral("--output"), output, QStringLiteral("--style"),
                                  QStringLiteral("oil"), QStringLiteral("--adjust"), QStringLiteral("Normal:100"),
                                  QStringLiteral("--work-dir"), dir + QStringLiteral("/logs%1").arg(++runs),
                                  QStringLiteral("--no-trace")} +
                          more);
}

QString dataFile(const char* name) { return QString::fromStdString(Pelor::Test::dataFile(name).string()); }

QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A file's picture as an outside reader gives it: its colour model, the
// samples (chunky, 0..1; Lab as L* a* b*) and the profile it carries.
struct Read {
    bool ok = false;
    QString error, kind; // grey, rgb, cmyk, lab
    std::vector<double> samples;
    QByteArray icc;
};

// Every file by tifffile (TIFF) or Pillow, in one run.
std::map<QString, Read> readAll(const QStringList& files)
{
    static const char* const script = R"(
import sys, json
import numpy as np
def pillow(path):
    from PIL import Image
    with Image.open(path) as im:
        im.load()
        return pillow_image(im, im.info.get('icc_profile') or b'')
def tiff(path):
    import tifffile
    with tifffile.TiffFile(path) as t:
        page = t.pages[0]
        a = page.asarray()
        tag = page.tags.get(34675)
        icc = bytes(tag.value) if tag else b''
        photometric = int(page.photometric)
        extra = len(page.extrasamples)
        if extra:
            a = a[..., :a.shape[-1] - extra]
        top = float(np.iinfo(a.dtype).max) if a.dtype.kind in 'ui' else 1.0
        if photometric == 8:  # CIELab: L* unsigned, a* b* signed
            bits = a.dtype.itemsize * 8
            a = a.astype(np.int64)
            ab = a[..., 1:].copy()
            ab[ab >= (1 << (bits - 1))] -= 1 << bits
            lab = np.concatenate([a[..., :1] * 100.0 / ((1 << bits) - 1), ab / (1.0 if bits == 8 else 256.0)], axis=-1)
            return 'lab', lab, icc
        kind = {0: 'grey', 1: 'grey', 2: 'rgb', 5: 'cmyk'}[photometric]
        a = a.astype(float) / top
        if photometric == 0:
            a = 1 - a
        return kind, a, icc
def psb(path):
    from psd_tools import PSDImage
    from psd_tools.constants import Resource
    psd = PSDImage.open(path)
    icc = psd.image_resources.get_data(Resource.ICC_PROFILE) or b''
    im = psd.composite()
    return pillow_image(im, icc)
def pillow_image(im, icc):
    mode = im.mode
    if mode in ('RGBA', 'LA', 'P', 'PA'):
        im = im.convert('RGB' if mode != 'LA' else 'L')
        mode = im.mode
    a = np.asarray(im)
    if mode in ('I;16', 'I', 'I;16B'):
        return 'grey', a.astype(float) / 65535, icc
    kind = {'L': 'grey', 'RGB': 'rgb', 'CMYK': 'cmyk'}[mode]
    return kind, a.astype(float) / 255, icc
for path in sys.argv[1:]:
    report = {'file': path, 'ok': False}
    try:
        kind, a, icc = (tiff if path.endswith('.tif') else psb if path.endswith('.psb') else pillow)(path)
        report.update(ok=True, kind=kind, samples=[float(v) for v in np.ravel(a)], icc=icc.hex())
    except Exception as failure:
        report['error'] = '%s: %s' % (type(failure).__name__, failure)
    print(json.dumps(report))
)";
    QByteArray output;
    std::map<QString, Read> reads;
    if (!runPython(QString::fromLatin1(script), files, &output)) {
        ADD_FAILURE() << "the outside readers did not run";
        return reads;
    }
    for (const QByteArray& line : output.split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        Read& r = reads[o[QStringLiteral("file")].toString()];
        r.ok = o[QStringLiteral("ok")].toBool();
        r.error = o[QStringLiteral("error")].toString();
        r.kind = o[QStringLiteral("kind")].toString();
        for (const QJsonValue& v : o[QStringLiteral("samples")].toArray())
            r.samples.push_back(v.toDouble());
        r.icc = QByteArray::fromHex(o[QStringLiteral("icc")].toString().toLatin1());
    }
    return reads;
}

using Profile = std::unique_ptr<void, decltype(&cmsCloseProfile)>;
using LcmsProfile = Profile;

Profile open(const QByteArray& icc)
{
    return Profile(icc.isEmpty() ? cmsCreate_sRGBProfile() : cmsOpenProfileFromMem(icc.constData(), cmsUInt32Number(icc.size())),
                   &cmsCloseProfile);
}

// Little CMS's Lab (D50) of pixels of `channels` doubles (0..1, ink 1 for
// CMYK) in the profile, perceptual with black-point compensation as the
// program converts; none when the transform does not build.
std::vector<cmsCIELab> labOf(const std::vector<double>& samples, int channels, const QByteArray& icc)
{
    std::vector<cmsCIELab> lab;
    Profile from = open(icc);
    Profile to(cmsCreateLab4Profile(nullptr), &cmsCloseProfile);
    if (!from || !to)
        return lab;
    const cmsUInt32Number type = channels == 1 ? TYPE_GRAY_DBL : channels == 3 ? TYPE_RGB_DBL : TYPE_CMYK_DBL;
    cmsHTRANSFORM t = cmsCreateTransform(from.get(), type, to.get(), TYPE_Lab_DBL, INTENT_PERCEPTUAL,
                                         cmsFLAGS_BLACKPOINTCOMPENSATION | cmsFLAGS_NOCACHE);
    if (!t)
        return lab;
    std::vector<double> in(samples);
    if (channels == 4) // Little CMS's floating CMYK is in per cent
        for (double& v : in)
            v *= 100;
    lab.resize(in.size() / size_t(channels));
    cmsDoTransform(t, in.data(), lab.data(), cmsUInt32Number(lab.size()));
    cmsDeleteTransform(t);
    return lab;
}

// Grey samples shown as sRGB shows them: R = G = B.
std::vector<double> asSrgbGreys(const std::vector<double>& grey)
{
    std::vector<double> rgb;
    for (double v : grey)
        rgb.insert(rgb.end(), {v, v, v});
    return rgb;
}

// The Lab of what a reader shows of the file: through its profile, else
// as sRGB (grey as sRGB's greys).
std::vector<cmsCIELab> shown(const Read& r)
{
    if (r.kind == QLatin1String("lab")) {
        std::vector<cmsCIELab> lab;
        for (size_t i = 0; i + 2 < r.samples.size(); i += 3)
            lab.push_back({r.samples[i], r.samples[i + 1], r.samples[i + 2]});
        return lab;
    }
    const int channels = r.kind == QLatin1String("grey") ? 1 : r.kind == QLatin1String("rgb") ? 3 : 4;
    if (r.icc.isEmpty() && channels == 1)
        return labOf(asSrgbGreys(r.samples), 3, QByteArray());
    if (r.icc.isEmpty() && channels == 4)
        return {};
    return labOf(r.samples, channels, r.icc);
}

double meanDeltaE2000(const std::vector<cmsCIELab>& a, const std::vector<cmsCIELab>& b)
{
    if (a.empty() || a.size() != b.size())
        return INFINITY;
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i)
        sum += cmsCIE2000DeltaE(&a[i], &b[i], 1, 1, 1);
    return sum / double(a.size());
}

// The photo (8-bit sRGB pixels) through Little CMS into the profile's
// model at 16 bits and back to Lab: its own round trip. A grey profile's
// greys, a CMYK profile's inks, a Lab document's Lab.
std::vector<cmsCIELab> lcmsRoundTrip(const std::vector<double>& rgb, const QByteArray& icc, int channels)
{
    Profile srgb(cmsCreate_sRGBProfile(), &cmsCloseProfile);
    Profile to = channels == 0 ? Profile(cmsCreateLab4Profile(nullptr), &cmsCloseProfile) : open(icc);
    const cmsUInt32Number type = channels == 0   ? TYPE_Lab_16
                                 : channels == 1 ? TYPE_GRAY_16
                                 : channels == 3 ? TYPE_RGB_16
                                                 : TYPE_CMYK_16;
    cmsHTRANSFORM t = cmsCreateTransform(srgb.get(), TYPE_RGB_DBL, to.get(), type, INTENT_PERCEPTUAL,
                                         cmsFLAGS_BLACKPOINTCOMPENSATION | cmsFLAGS_NOCACHE);
    if (!t)
        return {};
    const size_t n = rgb.size() / 3, c = size_t(channels == 0 ? 3 : channels);
    std::vector<uint16_t> inModel(n * c);
    cmsDoTransform(t, rgb.data(), inModel.data(), cmsUInt32Number(n));
    cmsDeleteTransform(t);
    if (channels == 0) {
        std::vector<cmsCIELab> lab(n);
        for (size_t i = 0; i < n; ++i)
            cmsLabEncoded2Float(&lab[i], &inModel[3 * i]);
        return lab;
    }
    std::vector<double> back;
    for (uint16_t v : inModel)
        back.push_back(double(v) / 65535.0);
    return labOf(back, channels, icc);
}

// An RGB profile whose header says CMYK: the program refuses it for a CMYK
// document (no conversion both ways) and paints in the working CMYK.
QByteArray rgbProfileDeclaredCmyk()
{
    QByteArray bytes = bytesOf(dataFile("colour/ProPhotoRGB.icc"));
    if (bytes.size() > 20)
        bytes.replace(16, 4, "CMYK");
    return bytes;
}

bool write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

class HostOutput : public ::testing::Test {
protected:
    void SetUp() override
    {
        Pelor::Test::coreApplication();
        if (python().isEmpty())
            GTEST_SKIP() << "python3 with Pillow, tifffile and numpy is needed";
        ASSERT_TRUE(m_dir.isValid());
        // Hues, greys and a saturated red, smooth enough for lossy formats.
        photo = m_dir.filePath(QStringLiteral("photo.png"));
        QByteArray pixels;
        ASSERT_TRUE(runPython(QStringLiteral("import sys, numpy as np\n"
                                             "from PIL import Image\n"
                                             "w, h = %1, %2\n"
                                             "y, x = np.mgrid[0:h, 0:w]\n"
                                             "a = np.stack([40 + x * 8, 30 + y * 12, 220 - x * 6], axis=2)\n"
                                             "a[:4, :4] = (200, 40, 40)\n"
                                             "a[-4:, -6:] = (128, 128, 128)\n"
                                             "a = a.clip(0, 255).astype(np.uint8)\n"
                                             "Image.fromarray(a).save(sys.argv[1])\n"
                                             "sys.stdout.write(' '.join(map(str, a.ravel())))\n")
                                  .arg(kWidth)
                                  .arg(kHeight),
                              {photo}, &pixels));
        for (const QByteArray& v : pixels.split(' '))
            photoRgb.push_back(v.toDouble() / 255.0);
        ASSERT_EQ(photoRgb.size(), size_t(kWidth * kHeight * 3));
        photoLab = labOf(photoRgb, 3, QByteArray());
    }

    QString path(const QString& name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
    QString photo;
    std::vector<double> photoRgb;
    std::vector<cmsCIELab> photoLab;
};

struct Case {
    std::string mode, profile, extension; // profile: none, own, refused
};

std::ostream& operator<<(std::ostream& o, const Case& c) { return o << c.mode << " " << c.profile << " ." << c.extension; }

TEST_F(HostOutput, EveryModeAndFormatCarriesTheProfileItsSamplesAreIn)
{
    const QString grey = dataFile("colour/Gray.icc"), rgb = dataFile("colour/ProPhotoRGB.icc");
    const QString cmyk = QStringLiteral(PELOR_CMYK_PROFILE);
    const QString refusedCmyk = path(QStringLiteral("rgb-declared-cmyk.icc"));
    ASSERT_TRUE(write(refusedCmyk, rgbProfileDeclaredCmyk()));
    // A profile of the mode's model, and one the program refuses for it
    // (another model, or one without a conversion both ways).
    const std::map<std::string, std::pair<QString, QString>> profiles = {
        {"grey", {grey, rgb}}, {"rgb", {rgb, grey}}, {"cmyk", {cmyk, refusedCmyk}}, {"lab", {QString(), rgb}}};
    std::vector<Case> cases;
    for (const char* extension : {"png", "jpg", "tif", "webp", "bmp", "tga", "psd", "psb"})
        cases.push_back({"rgb8", "none", extension});
    for (const char* mode : {"grey8", "grey16", "rgb8", "rgb16", "cmyk8", "cmyk16", "lab8", "lab16"})
        for (const char* profile : {"none", "own", "refused"})
            if (!(std::string(mode).rfind("lab", 0) == 0 && profile == std::string("own")))
                cases.push_back({mode, profile, "tif"});
    for (const Case& c : std::vector<Case>{{"rgb8", "own", "png"}, {"rgb8", "own", "psd"}, {"rgb8", "own", "jpg"},
                                           {"grey8", "own", "png"}, {"grey8", "own", "psd"}, {"grey8", "none", "psd"},
                                           {"cmyk8", "own", "psd"}, {"cmyk8", "refused", "png"},
                                           {"rgb16", "own", "png"}, {"grey16", "own", "png"}})
        cases.push_back(c);

    QStringList files;
    std::vector<QString> outputs;
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const std::string model = c.mode.substr(0, c.mode.find_first_of("81"));
        QStringList more{QStringLiteral("--mode"), QString::fromStdString(c.mode)};
        const QString profile = c.profile == "own" ? profiles.at(model).first : profiles.at(model).second;
        if (c.profile != "none")
            more << QStringLiteral("--profile") << profile;
        const QString out = path(QStringLiteral("case%1.%2").arg(i).arg(QString::fromStdString(c.extension)));
        const ProgramRun run = paint(m_dir.path(), photo, out, more);
        EXPECT_EQ(run.exitCode, 0) << c << ": " << run.err.toStdString();
        // A profile the program does not use is told, naming the file.
        EXPECT_EQ(run.err.contains("host emulator: warning: the profile " + profile.toUtf8() + " is not used (it "),
                  c.profile == "refused")
            << c << ": " << run.err.toStdString();
        EXPECT_TRUE(QFile::exists(out)) << c;
        outputs.push_back(out);
        files << out;
    }
    const std::map<QString, Read> reads = readAll(files);
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const auto it = reads.find(outputs[i]);
        ASSERT_TRUE(it != reads.end()) << c;
        const Read& r = it->second;
        ASSERT_TRUE(r.ok) << c << ": " << r.error.toStdString();
        const std::string model = c.mode.substr(0, c.mode.find_first_of("81"));
        // The profile the samples are in: the document's where the program
        // uses it; else the working one of the mode (CMYK's default), sRGB,
        // sRGB's greys for grey, Little CMS's Lab.
        QByteArray documentProfile;
        if (c.profile == "own")
            documentProfile = bytesOf(profiles.at(model).first);
        else if (model == "cmyk")
            documentProfile = bytesOf(cmyk);
        else if (model == "grey" && c.profile == "refused" && r.kind == QLatin1String("grey")) {
            // The working grey, the built-in Gray Gamma 2.2, which the file
            // carries.
            documentProfile = r.icc;
            LcmsProfile carried(cmsOpenProfileFromMem(r.icc.constData(), cmsUInt32Number(r.icc.size())), &cmsCloseProfile);
            char description[64] = {};
            if (carried)
                cmsGetProfileInfoASCII(carried.get(), cmsInfoDescription, "en", "US", description, sizeof description);
            EXPECT_EQ(std::string(description), "Gray Gamma 2.2") << c;
        }
        const int channels = model == "grey" ? 1 : model == "rgb" ? 3 : model == "cmyk" ? 4 : 0;
        std::vector<cmsCIELab> trip;
        if (model == "grey" && documentProfile.isEmpty()) {
            // sRGB's greys of the photo's samples, by the emulator's rule.
            std::vector<double> greys;
            for (size_t p = 0; p < photoRgb.size(); p += 3)
                greys.push_back(std::round((photoRgb[p] * 11 + photoRgb[p + 1] * 16 + photoRgb[p + 2] * 5) * 255 / 32) /
                                255);
            trip = labOf(asSrgbGreys(greys), 3, QByteArray());
        } else {
            trip = lcmsRoundTrip(photoRgb, documentProfile, model == "rgb" && documentProfile.isEmpty() ? 3 : channels);
        }
        const double lcms = meanDeltaE2000(photoLab, trip);
        const double written = meanDeltaE2000(photoLab, shown(r));
        const double lossy = c.extension == "jpg" || c.extension == "webp" ? 2.0 : 0.0;
        EXPECT_LE(written, lcms + 0.5 + lossy) << c << ": Little CMS's round trip " << lcms;
        // The file carries the document's profile where the format stores
        // its model with a profile, and none where its samples are sRGB's
        // greys.
        const bool keepsModel = c.extension == "tif" || c.extension == "psd" || c.extension == "psb" ||
                                ((c.extension == "png" || c.extension == "jpg") && (model == "grey" || model == "rgb"));
        // (The working CMYK is the built-in one, the same colours as the
        // default profile's file in bytes of its own.)
        if (keepsModel && c.profile == "own") {
            EXPECT_EQ(r.icc, documentProfile) << c;
        } else if (keepsModel && model == "cmyk") {
            EXPECT_FALSE(r.icc.isEmpty()) << c;
        }
        if (model == "grey" && documentProfile.isEmpty() && r.kind == QLatin1String("grey")) {
            EXPECT_TRUE(r.icc.isEmpty()) << c << ": sRGB's greys go without a profile";
        }
    }
}

// The photo given back (--adjust Normal:100) is written as the converter
// writes the photo itself: the same bytes, with the same writers and save
// options, in every format whose files hold no time of the save or name of
// a layer (an SVG and a .pelor name the picture's layer by its alpha).
TEST_F(HostOutput, ThePhotoGivenBackIsWrittenAsTheConverterWritesIt)
{
    for (const char* extension : {"png", "jpg", "tif", "webp", "bmp", "tga", "hdr", "pdf", "psd", "psb"}) {
        const QString painted = path(QStringLiteral("painted.") + QLatin1String(extension));
        const QString converted = path(QStringLiteral("converted.") + QLatin1String(extension));
        const ProgramRun run = paint(m_dir.path(), photo, painted);
        EXPECT_EQ(run.exitCode, 0) << extension << ": " << run.err.toStdString();
        EXPECT_EQ(runProgram(QStringLiteral(PELOR_CONVERT), {photo, converted}).exitCode, 0) << extension;
        const QByteArray bytes = bytesOf(painted);
        EXPECT_FALSE(bytes.isEmpty()) << extension;
        EXPECT_TRUE(bytes == bytesOf(converted)) << extension << ": the emulator's file differs from the converter's";
    }
}

// The 256 greys of a grey picture without a profile come back as they
// were in an RGB and a grey document (8 and 16 bits: the emulator embeds
// the profile of sRGB's greys in a grey document of its own, which the
// program's round trip through its RGB keeps; its working grey, Gray
// Gamma 2.2, lost the greys up to 18 by as much as 6), in each format that
// stores grey without a profile; the converter keeps them too.
TEST_F(HostOutput, AGreyPictureWithoutAProfileKeepsItsGreys)
{
    const QString ramp = path(QStringLiteral("ramp.png"));
    ASSERT_TRUE(runPython(QStringLiteral("import sys, numpy as np\n"
                                         "from PIL import Image\n"
                                         "Image.fromarray(np.arange(256, dtype=np.uint8).reshape(16, 16)).save(sys.argv[1])\n"),
                          {ramp}));
    QStringList files;
    for (const char* mode : {"rgb8", "grey8", "grey16"})
        for (const char* extension : {"png", "tif", "psd"}) {
            if (mode == std::string("grey16") && extension == std::string("psd"))
                continue; // Pillow reads 8-bit PSDs
            const QString out = path(QStringLiteral("ramp-%1.%2").arg(QLatin1String(mode), QLatin1String(extension)));
            const ProgramRun run = paint(m_dir.path(), ramp, out, {QStringLiteral("--mode"), QLatin1String(mode)});
            EXPECT_EQ(run.exitCode, 0) << mode << " " << extension << ": " << run.err.toStdString();
            files << out;
        }
    const QString converted = path(QStringLiteral("converted.tif"));
    EXPECT_EQ(runProgram(QStringLiteral(PELOR_CONVERT), {ramp, converted}).exitCode, 0);
    files << converted;
    for (const auto& [file, r] : readAll(files)) {
        ASSERT_TRUE(r.ok) << file.toStdString() << ": " << r.error.toStdString();
        const bool grey = r.kind == QLatin1String("grey");
        EXPECT_TRUE(r.icc.isEmpty() || !grey) << file.toStdString();
        const size_t step = grey ? 1 : 3;
        ASSERT_EQ(r.samples.size(), 256 * step) << file.toStdString();
        int changed = 0;
        double worst = 0;
        for (size_t v = 0; v < 256; ++v)
            for (size_t c = 0; c < step; ++c) {
                const double d = std::abs(r.samples[v * step + c] * 255 - double(v));
                worst = std::max(worst, d);
                changed += d > 0.5;
            }
        EXPECT_EQ(changed, 0) << file.toStdString() << ": up to " << worst << " off";
    }
}

// What the emulator cannot write is refused before the program paints and
// leaves nothing; a missing input and a profile that does not read are
// told naming the file; the converter's words for a missing input are the
// emulator's.
TEST_F(HostOutput, RefusalsComeBeforeThePaintingAndNameTheFile)
{
    for (const auto& [name, more] : std::vector<std::pair<QString, QStringList>>{
             {QStringLiteral("out.xyz"), {}},
             {QStringLiteral("lab.hdr"), {QStringLiteral("--mode"), QStringLiteral("lab8")}}}) {
        const QString out = path(name);
        const ProgramRun run = paint(m_dir.path(), photo, out, more);
        EXPECT_EQ(run.exitCode, 2) << name.toStdString() << ": " << run.err.toStdString();
        EXPECT_FALSE(run.out.contains("result:")) << name.toStdString() << ": the program painted";
        EXPECT_TRUE(run.err.contains("cannot write " + out.toUtf8() + ": ")) << run.err.toStdString();
        EXPECT_FALSE(QFile::exists(out));
        // Nor the picture written to try the format, in the run's folder.
        QDirIterator probes(m_dir.path(), {QStringLiteral("probe-*")}, QDir::Files, QDirIterator::Subdirectories);
        EXPECT_FALSE(probes.hasNext()) << probes.next().toStdString();
    }
    const QString missing = path(QStringLiteral("missing.png"));
    const ProgramRun absent = paint(m_dir.path(), missing, path(QStringLiteral("o.png")));
    EXPECT_EQ(absent.exitCode, 2);
    EXPECT_EQ(absent.err.trimmed(), "cannot read " + missing.toUtf8() + ": no such file");
    const ProgramRun converter = runProgram(QStringLiteral(PELOR_CONVERT), {missing, path(QStringLiteral("o.png"))});
    EXPECT_EQ(converter.exitCode, 1);
    EXPECT_EQ(converter.err.trimmed(), "canvora-convert: " + missing.toUtf8() + ": no such file");

    const QString junk = path(QStringLiteral("junk.icc"));
    ASSERT_TRUE(write(junk, QByteArray(300, 'j')));
    const QString out = path(QStringLiteral("junk.tif"));
    const ProgramRun run = paint(m_dir.path(), photo, out, {QStringLiteral("--profile"), junk});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("host emulator: warning: the profile " + junk.toUtf8() + " does not read ("))
        << run.err.toStdString();
    // Every other line is the program's, told as its words.
    for (const QByteArray& line : run.err.split('\n'))
        EXPECT_TRUE(line.isEmpty() || line.startsWith("program: ") || line.startsWith("host emulator: ") ||
                    line.startsWith("QStandardPaths: "))
            << line.toStdString();
    EXPECT_TRUE(QFile::exists(out));
}

// scripts/run.sh photo.png out.psd: psd-tools and ImageMagick read the PSD
// as the PNG of the same painting.
TEST_F(HostOutput, APaintingWrittenAsPsdReadsAsItsPng)
{
    if (!Pelor::Test::Tiff::haveTool("convert"))
        GTEST_SKIP() << "ImageMagick is needed";
    const QString psd = path(QStringLiteral("out.psd")), png = path(QStringLiteral("out.png"));
    ASSERT_EQ(paint(m_dir.path(), photo, psd).exitCode, 0);
    ASSERT_EQ(paint(m_dir.path(), photo, png).exitCode, 0);
    QByteArray differences;
    ASSERT_TRUE(runPython(QStringLiteral("import sys, subprocess, numpy as np\n"
                                         "from PIL import Image\n"
                                         "from psd_tools import PSDImage\n"
                                         "png = np.asarray(Image.open(sys.argv[2]).convert('RGB')).astype(int)\n"
                                         "tools = np.asarray(PSDImage.open(sys.argv[1]).composite().convert('RGB')).astype(int)\n"
                                         "r = subprocess.run(['convert', sys.argv[1] + '[0]', '-depth', '8', 'rgb:-'],\n"
                                         "                   capture_output=True, check=True)\n"
                                         "magick = np.frombuffer(r.stdout, np.uint8).reshape(png.shape).astype(int)\n"
                                         "print(np.abs(tools - png).max(), np.abs(magick - png).max())\n"),
                          {psd, png}, &differences));
    EXPECT_EQ(differences.trimmed(), QByteArray("0 0"));
}

} // namespace

} // namespace HostOutputTestFile

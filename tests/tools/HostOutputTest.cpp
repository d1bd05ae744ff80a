// The emulator's result as scripts/run.sh writes it, through the real
// program, against the converter's writers and outside readers: a photo
// painted in oil with the photo laid over at full strength (--adjust
// Normal:100, which gives the photo back) is written in every format the
// converter writes, and in every document mode (grey, RGB, CMYK and Lab at
// 8 and 16 bits) without a profile, under a profile of the mode's colour
// model (CMYK's of matrix-free tables: ghostscript's, a lut16 one, a
// version 4 one Little CMS makes, the working one) and under one the
// program refuses. Each file is read by tifffile (TIFF) or Pillow (the
// others) with the profile it carries (none: sRGB), its colours through
// Little CMS, and comes back within Little CMS's own round trip of the photo
// through the document's profile + 0.5 mean CIEDE2000 (lossy JPEG and WebP
// + 2), carrying the profile its samples are in where the format keeps one
// (sRGB where they were converted to RGB). A CMYK photo that embeds the
// very profile given comes back within the round trip of its own inks (it
// was converted into that profile again). The greys of a grey picture
// without a profile (sRGB's greys, as the converter and every reader take
// them) come back as they were. A format the emulator cannot write, an
// output folder that is missing or cannot be written, is refused before the
// painting starts and leaves no file; a missing input and a profile that
// does not read are told naming the file, and a profile the program does
// not use never reaches it.

#include "tests/cmm/common/TestProfiles.h"
#include "tests/common/ChildProcess.h"
#include "tests/common/SourceTree.h"
#include "tests/common/TestSupport.h"
#include "tests/fileformat/tiff/TiffTestSupport.h"
#include "tests/tools/ConvertColourSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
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

// Variables set in the child's copy of the test's environment.
using Variables = std::vector<std::pair<std::string, std::string>>;

// The program started without copying the test process (Pelor::Test::runChild).
ProgramRun runProgram(const QString& program, const QStringList& arguments, const Variables& environment = {})
{
    const Pelor::Test::ChildRun child =
        Pelor::Test::runChild(Pelor::Test::childArguments(program, arguments), environment);
    ProgramRun run;
    if (!child.finished)
        return run;
    run.out = child.output;
    run.err = child.errors;
    run.exitCode = child.exited ? child.exitCode : -1;
    return run;
}

// The emulator as scripts/run.sh runs it, giving the photo back painted.
ProgramRun paint(const QString& dir, const QString& input, const QString& output, const QStringList& more = {},
                 const Variables& environment = {})
{
    static int runs = 0;
    return runProgram(QStringLiteral(PELOR_HOSTEMU),
                      QStringList{QStringLiteral("--slave"), QStringLiteral(PELOR_PROGRAM), QStringLiteral("--input"),
                                  input, QStringLiteral("--output"), output, QStringLiteral("--style"),
                                  QStringLiteral("oil"), QStringLiteral("--adjust"), QStringLiteral("Normal:100"),
                                  QStringLiteral("--work-dir"), dir + QStringLiteral("/logs%1").arg(++runs),
                                  QStringLiteral("--no-trace")} +
                          more,
                      environment);
}

// Whether the program said anything: a run that went as asked leaves no
// "program: " line (a profile the program refuses gave six critical lines
// and its log's header).
bool programSpoke(const ProgramRun& run)
{
    for (const QByteArray& line : run.err.split('\n'))
        if (line.startsWith("program: "))
            return true;
    return false;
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

// How the program converts: perceptual with black-point compensation (its
// colour settings' default), or what the settings ask.
struct Rendering {
    cmsUInt32Number intent = INTENT_PERCEPTUAL;
    cmsUInt32Number flags = cmsFLAGS_BLACKPOINTCOMPENSATION;
};

// Little CMS's Lab (D50) of pixels of `channels` doubles (0..1, ink 1 for
// CMYK) in the profile, perceptual with black-point compensation as the
// program converts; none when the transform does not build.
std::vector<cmsCIELab> labOf(const std::vector<double>& samples, int channels, const QByteArray& icc,
                             const Rendering& rendering = {})
{
    std::vector<cmsCIELab> lab;
    Profile from = open(icc);
    Profile to(cmsCreateLab4Profile(nullptr), &cmsCloseProfile);
    if (!from || !to)
        return lab;
    const cmsUInt32Number type = channels == 1 ? TYPE_GRAY_DBL : channels == 3 ? TYPE_RGB_DBL : TYPE_CMYK_DBL;
    cmsHTRANSFORM t =
        cmsCreateTransform(from.get(), type, to.get(), TYPE_Lab_DBL, rendering.intent, rendering.flags | cmsFLAGS_NOCACHE);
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

// Inks (0..1) in a CMYK profile through Little CMS to 8-bit sRGB and back
// to the profile at 16 bits, and their Lab: the round trip of a CMYK
// document through the program's 8-bit sRGB, as Little CMS makes it.
std::vector<cmsCIELab> inkRoundTrip(const std::vector<double>& inks, const QByteArray& icc, const Rendering& rendering)
{
    Profile cmyk = open(icc), srgb(cmsCreate_sRGBProfile(), &cmsCloseProfile);
    const cmsUInt32Number flags = rendering.flags | cmsFLAGS_NOCACHE;
    cmsHTRANSFORM out = cmsCreateTransform(cmyk.get(), TYPE_CMYK_DBL, srgb.get(), TYPE_RGB_8, rendering.intent, flags);
    cmsHTRANSFORM in = cmsCreateTransform(srgb.get(), TYPE_RGB_8, cmyk.get(), TYPE_CMYK_16, rendering.intent, flags);
    std::vector<cmsCIELab> lab;
    if (out && in) {
        const size_t n = inks.size() / 4;
        std::vector<double> percent(inks);
        for (double& v : percent)
            v *= 100;
        std::vector<uint8_t> rgb(n * 3);
        std::vector<uint16_t> back(n * 4);
        cmsDoTransform(out, percent.data(), rgb.data(), cmsUInt32Number(n));
        cmsDoTransform(in, rgb.data(), back.data(), cmsUInt32Number(n));
        std::vector<double> again;
        for (const uint16_t v : back)
            again.push_back(v / 65535.0);
        lab = labOf(again, 4, icc, rendering);
    }
    if (out)
        cmsDeleteTransform(out);
    if (in)
        cmsDeleteTransform(in);
    return lab;
}

// The photo (8-bit sRGB pixels) through Little CMS into the profile's
// model at 16 bits and back to Lab: its own round trip. A grey profile's
// greys, a CMYK profile's inks (`throughSrgb`: on through 8-bit sRGB and
// back, as the program takes them), a Lab document's Lab.
std::vector<cmsCIELab> lcmsRoundTrip(const std::vector<double>& rgb, const QByteArray& icc, int channels,
                                     bool throughSrgb = false)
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
    return throughSrgb && channels == 4 ? inkRoundTrip(back, icc, Rendering()) : labOf(back, channels, icc);
}

// Whether a profile holds sRGB's colours: an RGB grid, 8 a side, within 0.1
// CIEDE2000 of Little CMS's sRGB through it.
bool holdsSrgb(const QByteArray& icc)
{
    std::vector<double> grid;
    for (int r = 0; r < 8; ++r)
        for (int g = 0; g < 8; ++g)
            for (int b = 0; b < 8; ++b)
                grid.insert(grid.end(), {r / 7.0, g / 7.0, b / 7.0});
    const std::vector<cmsCIELab> a = labOf(grid, 3, icc), b = labOf(grid, 3, QByteArray());
    if (a.empty() || a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (cmsCIE2000DeltaE(&a[i], &b[i], 1, 1, 1) > 0.1)
            return false;
    return true;
}

// The CMYK table profiles of the tests: ghostscript's press and default
// ones (libgs-common), a lut16 profile of a naive ink model, and a version
// 4 printer profile of lutAtoB and lutBtoA tables as Little CMS makes them
// (as painting programs' own CMYK profiles are made); empty where one is
// not installed.
struct CmykProfile {
    const char* name;
    QByteArray bytes;
};

std::vector<CmykProfile> cmykTableProfiles()
{
    return {{"ghostscript ps_cmyk.icc", bytesOf(QStringLiteral("/usr/share/color/icc/ghostscript/ps_cmyk.icc"))},
            {"ghostscript default_cmyk.icc", bytesOf(QStringLiteral("/usr/share/color/icc/ghostscript/default_cmyk.icc"))},
            {"naive lut16 v2", bytesOf(dataFile("colour/cmyk_naive_lut16_v2.icc"))},
            {"Little CMS v4 tables", Pelor::CMM::Test::makeCmykProfile(4.3)}};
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
    Case(std::string m, std::string p, std::string e, QString o = QString())
        : mode(std::move(m)), profile(std::move(p)), extension(std::move(e)), own(std::move(o))
    {
    }
    std::string mode, profile, extension; // profile: none, own, refused
    QString own;                          // the own profile, where not the model's first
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
    // Samples converted to sRGB (CMYK and Lab as PNG or WebP, grey of its
    // own profile as WebP), which the file says.
    for (const Case& c : std::vector<Case>{{"cmyk8", "none", "webp"}, {"cmyk16", "own", "png"}, {"lab8", "none", "png"},
                                           {"lab16", "none", "webp"}, {"grey8", "own", "webp"}})
        cases.push_back(c);
    // The CMYK table profiles, of the photo converted into each.
    const std::vector<CmykProfile> tables = cmykTableProfiles();
    for (size_t k = 0; k < tables.size(); ++k) {
        if (tables[k].bytes.isEmpty()) {
            ADD_FAILURE() << tables[k].name << " is missing (scripts/install-deps.sh installs it)";
            continue;
        }
        const QString file = path(QStringLiteral("cmyk-table%1.icc").arg(k));
        ASSERT_TRUE(write(file, tables[k].bytes));
        cases.push_back({"cmyk8", "own", "tif", file});
        if (k == 0)
            cases.push_back({"cmyk16", "own", "tif", file});
    }

    QStringList files;
    std::vector<QString> outputs;
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const std::string model = c.mode.substr(0, c.mode.find_first_of("81"));
        QStringList more{QStringLiteral("--mode"), QString::fromStdString(c.mode)};
        const QString profile = c.profile != "own"  ? profiles.at(model).second
                                : c.own.isEmpty() ? profiles.at(model).first
                                                  : c.own;
        if (c.profile != "none")
            more << QStringLiteral("--profile") << profile;
        const QString out = path(QStringLiteral("case%1.%2").arg(i).arg(QString::fromStdString(c.extension)));
        const ProgramRun run = paint(m_dir.path(), photo, out, more);
        EXPECT_EQ(run.exitCode, 0) << c << ": " << run.err.toStdString();
        // A profile the program does not use is told, naming the file.
        EXPECT_EQ(run.err.contains("host emulator: warning: the profile " + profile.toUtf8() + " is not used (it "),
                  c.profile == "refused")
            << c << ": " << run.err.toStdString();
        // What the emulator says it hands over it does: a profile it does
        // not use never reaches the program, which has nothing to say.
        EXPECT_FALSE(programSpoke(run)) << c << ": " << run.err.toStdString();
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
            documentProfile = bytesOf(c.own.isEmpty() ? profiles.at(model).first : c.own);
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
            // (A CMYK table profile's way to sRGB and back costs colour of
            // its own: ghostscript's ps_cmyk.icc 1.8 CIEDE2000.)
            trip = lcmsRoundTrip(photoRgb, documentProfile, model == "rgb" && documentProfile.isEmpty() ? 3 : channels,
                                 !c.own.isEmpty());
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
        // Samples converted to RGB are sRGB's, which a format that keeps a
        // profile says.
        const bool keepsProfile = c.extension == "png" || c.extension == "jpg" || c.extension == "webp";
        if (!keepsModel && keepsProfile && r.kind == QLatin1String("rgb")) {
            EXPECT_FALSE(r.icc.isEmpty()) << c << ": the file says nothing of its samples' profile";
            EXPECT_TRUE(holdsSrgb(r.icc)) << c << ": the file's profile is not sRGB's";
        }
    }
}

// A CMYK photo that embeds the very profile given (--mode cmyk8 or cmyk16
// --profile P) is taken as it is: its inks come back within Little CMS's
// own round trip of them through 8-bit sRGB + 0.5 mean CIEDE2000, at the
// colour settings' intent, and the file carries P. Each photo's profile is
// another object than the one given, of the same bytes; a conversion
// between the two went through the connection space and cost 0.9 to 2
// CIEDE2000 over the round trip (ghostscript's ps_cmyk.icc +1.83, and +1.96
// relative; the lut16 grid's ink (60, 80, 100, 40) came back (76, 91, 92,
// 0), Little CMS's round trip (76, 89, 95, 0)).
TEST_F(HostOutput, ACmykPhotoInTheProfileGivenIsTakenAsItIs)
{
    struct Row {
        std::string mode;
        CmykProfile profile;
        bool relative; // XFrom/Intent=icRelativeColorimetric, XFrom/UseBBC=false
        QString photo; // a CMYK TIFF in the profile; else the photo converted into it
    };
    const std::vector<CmykProfile> tables = cmykTableProfiles();
    std::vector<Row> rows;
    for (const CmykProfile& table : tables)
        rows.push_back({"cmyk8", table, false, QString()});
    rows.push_back({"cmyk16", tables[0], false, QString()});
    rows.push_back({"cmyk8", tables[0], true, QString()});
    rows.push_back({"cmyk8", tables[1], true, QString()});
    rows.push_back({"cmyk8", tables[2], false, dataFile("faults/cmyk8-naive-lut16-grid.tif")});

    // The colour settings asking for relative colorimetric without
    // compensation.
    const QString config = path(QStringLiteral("relative"));
    ASSERT_TRUE(QDir().mkpath(config + QStringLiteral("/PELOR")));
    ASSERT_TRUE(write(config + QStringLiteral("/PELOR/Canvora.ini"),
                      "[General]\n[Profiles]\nXFrom\\Intent=icRelativeColorimetric\nXFrom\\UseBBC=false\n"));
    const Variables relative{{"XDG_CONFIG_HOME", QFile::encodeName(config).toStdString()}};

    QStringList inputs, outputs;
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        ASSERT_FALSE(row.profile.bytes.isEmpty()) << row.profile.name << " (scripts/install-deps.sh installs it)";
        const QString icc = path(QStringLiteral("given%1.icc").arg(i));
        ASSERT_TRUE(write(icc, row.profile.bytes));
        QString input = row.photo;
        if (input.isEmpty()) {
            // The photo's inks by Little CMS, in a TIFF that embeds the profile.
            Profile srgb(cmsCreate_sRGBProfile(), &cmsCloseProfile), cmyk = open(row.profile.bytes);
            cmsHTRANSFORM t = cmsCreateTransform(srgb.get(), TYPE_RGB_DBL, cmyk.get(), TYPE_CMYK_8, INTENT_PERCEPTUAL,
                                                 cmsFLAGS_BLACKPOINTCOMPENSATION | cmsFLAGS_NOCACHE);
            ASSERT_TRUE(t) << row.profile.name;
            std::vector<uint8_t> inks(size_t(kWidth * kHeight * 4));
            cmsDoTransform(t, photoRgb.data(), inks.data(), cmsUInt32Number(kWidth * kHeight));
            cmsDeleteTransform(t);
            input = path(QStringLiteral("cmyk-photo%1.tif").arg(i));
            ASSERT_TRUE(write(input, Pelor::Test::Convert::tiffOfPicture(kWidth, kHeight, 4, 8,
                                                                         std::vector<int>(inks.begin(), inks.end()),
                                                                         row.profile.bytes)));
        }
        const QString out = path(QStringLiteral("given%1.tif").arg(i));
        const ProgramRun run =
            paint(m_dir.path(), input, out, {QStringLiteral("--mode"), QString::fromStdString(row.mode),
                                             QStringLiteral("--profile"), icc},
                  row.relative ? relative : Variables{});
        EXPECT_EQ(run.exitCode, 0) << row.profile.name << ": " << run.err.toStdString();
        EXPECT_FALSE(programSpoke(run)) << row.profile.name << ": " << run.err.toStdString();
        inputs << input;
        outputs << out;
    }
    const std::map<QString, Read> reads = readAll(inputs + outputs);
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(std::string(row.profile.name) + " " + row.mode + (row.relative ? " relative" : ""));
        const auto in = reads.find(inputs[int(i)]), out = reads.find(outputs[int(i)]);
        ASSERT_TRUE(in != reads.end() && out != reads.end());
        ASSERT_TRUE(in->second.ok && out->second.ok) << in->second.error.toStdString() << out->second.error.toStdString();
        ASSERT_EQ(out->second.kind, QLatin1String("cmyk"));
        EXPECT_EQ(out->second.icc, row.profile.bytes) << "the file carries the document's profile";
        const Rendering rendering = row.relative ? Rendering{INTENT_RELATIVE_COLORIMETRIC, 0} : Rendering{};
        const std::vector<cmsCIELab> inks = labOf(in->second.samples, 4, row.profile.bytes, rendering);
        const double lcms = meanDeltaE2000(inks, inkRoundTrip(in->second.samples, row.profile.bytes, rendering));
        const double written = meanDeltaE2000(inks, labOf(out->second.samples, 4, row.profile.bytes, rendering));
        EXPECT_LE(written, lcms + 0.5) << "Little CMS's own round trip " << lcms;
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

// What the emulator cannot write (a format, or a place: a missing folder,
// a file for a folder, a folder that cannot be written) is refused before
// the program paints and leaves nothing; a missing input and a profile that
// does not read are told naming the file, and the profile is not handed
// over; the converter's words for a missing input are the emulator's.
TEST_F(HostOutput, RefusalsComeBeforeThePaintingAndNameTheFile)
{
    for (const auto& [name, more] : std::vector<std::pair<QString, QStringList>>{{QStringLiteral("out.xyz"), {}}}) {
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
    // An output folder that is missing, a file in its place, or a folder
    // that cannot be written: refused before the painting (it was found
    // after it, the painting lost), and nothing is left there.
    const QString unwritable = path(QStringLiteral("unwritable"));
    ASSERT_TRUE(QDir().mkpath(unwritable));
    QFile(unwritable).setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    QString closed = unwritable;
    if (QFile probe(unwritable + QStringLiteral("/probe")); probe.open(QIODevice::WriteOnly)) {
        // The owner writes anywhere (root): a folder of the kernel's, if it
        // refuses a file.
        probe.close();
        probe.remove();
        QFile kernel(QStringLiteral("/sys/kernel/probe"));
        closed = QDir(QStringLiteral("/sys/kernel")).exists() && !kernel.open(QIODevice::WriteOnly)
                     ? QStringLiteral("/sys/kernel")
                     : QString();
    }
    ASSERT_TRUE(write(path(QStringLiteral("a-file")), "x"));
    struct Place {
        QString out, words;
    };
    std::vector<Place> places = {{path(QStringLiteral("nodir/out.png")), QStringLiteral("No such file or directory")},
                                 {path(QStringLiteral("a-file/out.tif")), QStringLiteral("Not a directory")}};
    if (!closed.isEmpty())
        places.push_back({closed + QStringLiteral("/out.png"), QStringLiteral("Permission denied")});
    else
        std::fprintf(stderr, "no folder that refuses a file here: its row is left out\n");
    for (const Place& place : places) {
        const ProgramRun run = paint(m_dir.path(), photo, place.out);
        EXPECT_EQ(run.exitCode, 2) << place.out.toStdString() << ": " << run.err.toStdString();
        EXPECT_FALSE(run.out.contains("result:")) << place.out.toStdString() << ": the program painted";
        EXPECT_EQ(run.err.trimmed(), "cannot write " + place.out.toUtf8() + ": " + place.words.toUtf8());
        EXPECT_FALSE(QFile::exists(place.out));
    }
    EXPECT_FALSE(QDir(path(QStringLiteral("nodir"))).exists());
    if (closed == unwritable) {
        EXPECT_TRUE(QDir(unwritable).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    }
    QFile(unwritable).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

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
    // Every other line is the emulator's: the program never got the
    // bytes, and has nothing to say (it told its log's header and six
    // critical lines of the profile it refused).
    for (const QByteArray& line : run.err.split('\n'))
        EXPECT_TRUE(line.isEmpty() || line.startsWith("host emulator: ") || line.startsWith("QStandardPaths: "))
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

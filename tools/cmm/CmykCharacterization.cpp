#include "tools/cmm/CmykCharacterization.h"

#include "cmm/core/ColorMath.h"
#include "cmm/pipeline/LUT.h"

#include <QFile>
#include <QRegularExpression>
#include <QTextStream>

#include <algorithm>
#include <cmath>

namespace Pelor::CMM::Tools {

namespace {

constexpr int AToBPoints = 11;
constexpr int BToAPoints = 17;
constexpr int GamutPoints = 17;
// Largest total of the four inks (300 %).
constexpr double InkLimit = 3.0;

// Solves the n x n system a x = b in place (Gaussian elimination with
// partial pivoting); false when singular.
bool solve(int n, double a[5][5], double b[5][3])
{
    for (int j = 0; j < n; ++j) {
        int p = j;
        for (int i = j + 1; i < n; ++i)
            if (std::fabs(a[i][j]) > std::fabs(a[p][j]))
                p = i;
        if (std::fabs(a[p][j]) < 1e-12)
            return false;
        std::swap(a[p], a[j]);
        std::swap(b[p], b[j]);
        for (int i = 0; i < n; ++i) {
            if (i == j)
                continue;
            const double f = a[i][j] / a[j][j];
            for (int k = j; k < n; ++k)
                a[i][k] -= f * a[j][k];
            for (int k = 0; k < 3; ++k)
                b[i][k] -= f * b[j][k];
        }
    }
    for (int j = 0; j < n; ++j)
        for (int k = 0; k < 3; ++k)
            b[j][k] /= a[j][j];
    return true;
}

// Media-relative XYZ of a patch (scaled by D50 over the paper white), as
// logarithms: inks absorb multiplicatively, so their effects add up there
// and stay nearly linear even under heavy black.
struct LogXYZ {
    double v[3];
};

LogXYZ relativeLogXYZ(const double xyz[3], const double paper[3])
{
    const double d50[3] = {0.9642, 1.0, 0.8249};
    LogXYZ l;
    for (int k = 0; k < 3; ++k)
        l.v[k] = std::log(std::max(xyz[k] * d50[k] / paper[k], 1e-5));
    return l;
}

sCIELab labOfLog(const double logXYZ[3])
{
    const sCIEXYZ xyz{float(std::exp(logXYZ[0])), float(std::exp(logXYZ[1])), float(std::exp(logXYZ[2]))};
    sCIELab lab;
    XYZToLab(xyz, lab);
    return lab;
}

// Lab at a device point: weighted linear regression (of the logarithms of
// XYZ) over the patches near it, the neighbourhood widened until it holds
// enough of them.
sCIELab regressLab(const double p[4], const std::vector<Patch>& patches, const std::vector<LogXYZ>& labs)
{
    for (double sigma = 0.08;; sigma *= 1.5) {
        double a[5][5] = {}, b[5][3] = {};
        double weightSum = 0;
        for (size_t i = 0; i < patches.size(); ++i) {
            double d[5] = {1, 0, 0, 0, 0};
            double dist = 0;
            for (int k = 0; k < 4; ++k) {
                d[k + 1] = patches[i].cmyk[k] - p[k];
                dist += d[k + 1] * d[k + 1];
            }
            const double w = std::exp(-dist / (2 * sigma * sigma));
            if (w < 1e-9)
                continue;
            weightSum += w;
            const double* lab = labs[i].v;
            for (int r = 0; r < 5; ++r) {
                for (int c = 0; c < 5; ++c)
                    a[r][c] += w * d[r] * d[c];
                for (int k = 0; k < 3; ++k)
                    b[r][k] += w * d[r] * lab[k];
            }
        }
        // A small ridge keeps directions without data flat.
        for (int r = 1; r < 5; ++r)
            a[r][r] += 1e-6 * weightSum;
        if (weightSum >= 6 && solve(5, a, b)) {
            const double fitted[3] = {b[0][0], b[0][1], b[0][2]};
            return labOfLog(fitted);
        }
        if (sigma > 2)
            return {50, 0, 0};
    }
}

uint16_t toWord(double v)
{
    const double w = std::clamp(v, 0.0, 1.0) * 65535.0 + 0.5;
    return uint16_t(w);
}

} // namespace

std::vector<Patch> ReadTi3(const QString& path, QString& error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        error = file.errorString();
        return {};
    }
    QTextStream in(&file);
    QStringList fields;
    std::vector<Patch> patches;
    bool inFormat = false, inData = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line == QLatin1String("BEGIN_DATA_FORMAT")) {
            inFormat = true;
            continue;
        }
        if (line == QLatin1String("END_DATA_FORMAT")) {
            inFormat = false;
            continue;
        }
        if (line == QLatin1String("BEGIN_DATA")) {
            inData = true;
            continue;
        }
        if (line == QLatin1String("END_DATA"))
            break;
        const QStringList parts = line.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        if (inFormat) {
            fields += parts;
            continue;
        }
        if (!inData || parts.size() != fields.size())
            continue;
        Patch p{};
        int found = 0;
        for (int i = 0; i < parts.size(); ++i) {
            const double v = parts[i].toDouble();
            const QString& f = fields[i];
            static const char* cmyk[4] = {"CMYK_C", "CMYK_M", "CMYK_Y", "CMYK_K"};
            static const char* xyz[3] = {"XYZ_X", "XYZ_Y", "XYZ_Z"};
            for (int k = 0; k < 4; ++k)
                if (f == QLatin1String(cmyk[k]))
                    p.cmyk[k] = v / 100.0, ++found;
            for (int k = 0; k < 3; ++k)
                if (f == QLatin1String(xyz[k]))
                    p.xyz[k] = v / 100.0, ++found;
        }
        if (found == 7)
            patches.push_back(p);
    }
    if (patches.empty())
        error = QStringLiteral("no CMYK and XYZ patches");
    return patches;
}

namespace {

struct Data {
    const std::vector<Patch>* patches;
    const std::vector<LogXYZ>* labs;
    const cLUT* aToB;
    const cLUT* bToA;
};

int sampleAToB(const uint16_t* in, uint16_t* out, void* cargo)
{
    const auto* d = static_cast<const Data*>(cargo);
    const double p[4] = {in[0] / 65535.0, in[1] / 65535.0, in[2] / 65535.0, in[3] / 65535.0};
    EncodeLab16(regressLab(p, *d->patches, *d->labs), out);
    return 1;
}

// Lab to ink: the colour without black first, then black by grey-component
// replacement and the colour inks found again around it, within the ink limit.
void labToInk(const cLUT& aToB, const uint16_t lab[3], uint16_t ink[4])
{
    uint16_t target[4] = {lab[0], lab[1], lab[2], 0}, found[4] = {0, 0, 0, 0};
    const uint16_t none[4] = {0, 0, 0, 0};
    aToB.EvalReverse(target, found, none);
    const double grey = std::min({found[0], found[1], found[2]}) / 65535.0;
    const double k = std::clamp((grey - 0.3) / 0.7, 0.0, 1.0);
    if (k > 0) {
        target[3] = toWord(k);
        const uint16_t hint[4] = {found[0], found[1], found[2], 1};
        aToB.EvalReverse(target, found, hint);
    }
    const double c = found[0] / 65535.0, m = found[1] / 65535.0, y = found[2] / 65535.0, kk = target[3] / 65535.0;
    const double cmy = c + m + y;
    double ratio = 1;
    if (cmy + kk > InkLimit && cmy > 0)
        ratio = std::max(0.0, (InkLimit - kk) / cmy);
    ink[0] = toWord(c * ratio);
    ink[1] = toWord(m * ratio);
    ink[2] = toWord(y * ratio);
    ink[3] = target[3];
}

int sampleBToA(const uint16_t* in, uint16_t* out, void* cargo)
{
    labToInk(*static_cast<const Data*>(cargo)->aToB, in, out);
    return 1;
}

// The gamut table is an 8-bit table: its nodes are in the 8-bit Lab
// encoding (L 0..100 over the whole range, a and b as byte - 128).
int sampleGamut(const uint16_t* in, uint16_t* out, void* cargo)
{
    const auto* d = static_cast<const Data*>(cargo);
    const sCIELab lab{float(in[0] / 65535.0 * 100.0), float(in[1] / 257.0 - 128.0), float(in[2] / 257.0 - 128.0)};
    uint16_t encoded[cLUT::MaxChannels] = {}, ink[cLUT::MaxChannels] = {}, back[cLUT::MaxChannels] = {};
    EncodeLab16(lab, encoded);
    d->bToA->Eval(encoded, ink);
    d->aToB->Eval(ink, back);
    sCIELab reached;
    DecodeLab16(back, reached);
    const double dE = DeltaE(lab, reached);
    out[0] = dE <= 3.0 ? 0 : uint16_t(std::min(255.0, std::round(dE)) * 257);
    return 1;
}

} // namespace

cProfile::ptr_t MakeCmykProfile(const std::vector<Patch>& patches)
{
    if (patches.empty())
        return {};
    // Paper: the patch without ink.
    double paper[3] = {0, 0, 0};
    for (const Patch& p : patches)
        if (p.cmyk[0] == 0 && p.cmyk[1] == 0 && p.cmyk[2] == 0 && p.cmyk[3] == 0)
            std::copy(p.xyz, p.xyz + 3, paper);
    if (paper[1] <= 0)
        return {};
    std::vector<LogXYZ> labs;
    labs.reserve(patches.size());
    for (const Patch& p : patches)
        labs.push_back(relativeLogXYZ(p.xyz, paper));

    cLUT aToB(AToBPoints, 4, 3, false);
    Data data{&patches, &labs, &aToB, nullptr};
    aToB.Sample(sampleAToB, &data, 0);
    // The paper is white: Lab 100, 0, 0.
    const uint16_t noInk[4] = {0, 0, 0, 0}, white[3] = {0xFF00, 0x8000, 0x8000};
    aToB.PatchLUT(noInk, white, 3, 4);

    cLUT bToA(BToAPoints, 3, 4, false);
    bToA.Sample(sampleBToA, &data, 0);
    data.bToA = &bToA;

    cLUT gamut(GamutPoints, 3, 1, false);
    gamut.Sample(sampleGamut, &data, 0);
    gamut.tagType = Sig("mft1");

    cProfile::ptr_t profile(new cProfile);
    profile->version = 0x02100000;
    profile->deviceClass = Sig("prtr");
    profile->colorSpace = Sig("CMYK");
    profile->pcs = Sig("Lab ");
    profile->creationDate = QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC);
    profile->SetText(Sig("desc"), QStringLiteral("Coated offset, FOGRA39 characterisation"));
    profile->SetText(Sig("cprt"),
        QStringLiteral("Made by Canvora from the FOGRA39L measurements of Fogra (www.fogra.org), Zlib licence"));
    profile->SetXYZ(Sig("wtpt"), {float(paper[0]), float(paper[1]), float(paper[2])});
    for (const char* tag : {"A2B0", "A2B1", "A2B2"})
        profile->SetLUT(Sig(reinterpret_cast<const char(&)[5]>(*tag)), aToB);
    for (const char* tag : {"B2A0", "B2A1", "B2A2"})
        profile->SetLUT(Sig(reinterpret_cast<const char(&)[5]>(*tag)), bToA);
    profile->SetLUT(Sig("gamt"), gamut);
    return profile;
}

} // namespace Pelor::CMM::Tools

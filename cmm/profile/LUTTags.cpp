// The lookup-table tags: lut8, lut16, lutAtoB and lutBtoA into and from cLUT.
// Every channel count, grid size and element offset read from the data is
// checked (in 64-bit arithmetic) against the kernels' limits and the bytes
// present before anything is allocated.

#include "cmm/profile/LUTTags.h"

#include "app/CountWords.h"
#include "cmm/core/ColorMath.h"
#include "cmm/core/Log.h"
#include "cmm/core/Numeric.h"
#include "cmm/core/Signature.h"
#include "cmm/pipeline/LUT.h"
#include "cmm/pixel/Packers.h"
#include "cmm/profile/Profile.h"

#include <QDataStream>
#include <QIODevice>

#include <algorithm>
#include <cmath>
#include <vector>

namespace Pelor::CMM {

namespace {

using Curves = std::vector<cToneCurve>;

// A table is linear when every entry lies within 3 of the even ramp.
bool isLinearTable(const std::vector<uint16_t>& t)
{
    const size_t n = t.size();
    for (size_t i = 0; i < n; ++i) {
        const int32_t ramp = n > 1 ? int32_t(float(i) * 65535.0f / float(n - 1) + 0.5f) : 0;
        if (std::abs(int32_t(t[i]) - ramp) >= 4)
            return false;
    }
    return true;
}

bool allLinear(const Curves& set)
{
    for (const cToneCurve& c : set)
        if (!isLinearTable(c.table))
            return false;
    return true;
}

bool readMatrix(QDataStream& s, int32_t m[9])
{
    for (int i = 0; i < 9; ++i) {
        qint32 v;
        s >> v;
        m[i] = v;
    }
    return s.status() == QDataStream::Ok;
}

bool isLabTableForPCSInput(uint32_t sig)
{
    switch (sig) {
    case Sig("B2A0"):
    case Sig("B2A1"):
    case Sig("B2A2"):
    case Sig("pre0"):
    case Sig("pre1"):
    case Sig("pre2"):
    case Sig("gamt"): return true;
    default: return false;
    }
}

bool isTableWithPCSOutput(uint32_t sig)
{
    switch (sig) {
    case Sig("A2B0"):
    case Sig("A2B1"):
    case Sig("A2B2"):
    case Sig("pre0"):
    case Sig("pre1"):
    case Sig("pre2"): return true;
    default: return false;
    }
}

// Whether the table's grid is interpolated tetrahedrally, as Little CMS
// interpolates a profile's grid of three inputs: every table but those into
// the device from a Lab connection space (the B2A, preview and gamut tables
// of a profile whose PCS is Lab), which it interpolates trilinearly. The
// trilinear kernel blends the off-diagonal corners of a cell into a grey's
// result, which tints the neutrals of a table whose cells bend near white
// (the ICC's sRGB v4 preference profile: grey 247 came out (253, 248, 250))
// and of a coarse table from XYZ, whose greys run along the diagonal of its
// cells (ghostscript's ps_cmyk.icc, a grid of 5 points: sRGB's grey 63 went
// to the inks (233, 233, 241), 242 each by Little CMS). A device link's
// table is tetrahedral from RGB or CMY values.
bool tetrahedralGrid(const sTagIO& io)
{
    const cProfile& profile = *io.profile;
    if (profile.deviceClass == Sig("link"))
        return profile.colorSpace == Sig("RGB ") || profile.colorSpace == Sig("CMY ");
    return !(isLabTableForPCSInput(io.signature) && profile.pcs == Sig("Lab "));
}

bool refuseChannels(sTagIO& io, int inputs, int outputs)
{
    if (inputs >= 1 && inputs <= cLUT::MaxChannels && outputs >= 1 && outputs <= cLUT::MaxChannels)
        return false;
    FailRead(io, "Unsupported lookup table of %d inputs and %d outputs", inputs, outputs);
    return true;
}

// A grid holds at least 2 points a side. A lut8 or lut16 table of 0 points
// has no grid at all: its curves and matrix alone convert values of one
// kind into the same kind (the identity tables of XYZ and Lab profiles,
// ours among them), but no device values into the connection space or back
// (Little CMS refuses such a CMYK table, and takes an RGB one's curves for
// Lab: white comes out (0, 156, 146)). Such a table, a grid of 1 point, or
// a lutAtoB or lutBtoA grid of 0, is damage.
bool refuseGridPoints(sTagIO& io, int points)
{
    NoteProblem(io, QStringLiteral("its %1 tag has a grid of %2 point%3 a side (a grid needs 2 or more)")
                        .arg(SignatureText(io.signature))
                        .arg(points)
                        .arg(points == 1 ? QString() : QStringLiteral("s")));
    FailRead(io, "Lookup table grid of %d points", points);
    return true;
}

// Whether a lut8 or lut16 table of the grid's points is damage.
bool refuseLutGridPoints(sTagIO& io, int points, int inputs, int outputs)
{
    const bool sameKind = io.profile->colorSpace == io.profile->pcs && inputs == outputs;
    if (points == 1 || (points == 0 && !sameKind))
        return refuseGridPoints(io, points);
    return false;
}

// A lut16 table set of 1 entry maps every value to one (the format needs 2
// to 4096; Little CMS reads none of 1, nor of more than 32767). 0 entries
// are no tables at all, which readers take as the identity.
bool refuseTableEntries(sTagIO& io, const char* side, int entries)
{
    if (entries != 1 && entries <= 0x7FFF)
        return false;
    NoteProblem(io, QStringLiteral("its %1 tag has %2 of %3 (the format needs 2 to 4096)")
                        .arg(SignatureText(io.signature), QLatin1String(side) + QStringLiteral(" tables"),
                             countOf(entries, "entry", "entries")));
    FailRead(io, "Lookup table %s tables of %d entries", side, entries);
    return true;
}

bool refuseGrid(sTagIO& io, int points, int inputs, int outputs)
{
    if (cLUT::IsGridSupported(points, inputs, outputs))
        return false;
    FailRead(io, "Unsupported lookup table grid: %d points, %d inputs, %d outputs", points, inputs, outputs);
    return true;
}

// 8-bit table sets, each byte v held as v * 257.
bool readByteTables(QDataStream& s, Curves& set, int channels)
{
    set.assign(size_t(channels), cToneCurve());
    uint8_t bytes[256];
    for (cToneCurve& c : set) {
        if (!ReadBytes(s, bytes, 256))
            return false;
        c.table.resize(256);
        for (int i = 0; i < 256; ++i)
            c.table[size_t(i)] = uint16_t(bytes[i] * 257);
        c.checksum = CurveChecksum(c);
    }
    return s.status() == QDataStream::Ok;
}

// Grid bytes, each held as v * 257.
bool readGridBytes(QDataStream& s, std::vector<uint16_t>& grid)
{
    std::vector<uint8_t> bytes(grid.size());
    if (!ReadBytes(s, bytes.data(), bytes.size()))
        return false;
    for (size_t i = 0; i < grid.size(); ++i)
        grid[i] = uint16_t(bytes[i] * 257);
    return true;
}

bool readWordTables(QDataStream& s, Curves& set, int channels, int entries)
{
    set.assign(size_t(channels), cToneCurve());
    for (cToneCurve& c : set) {
        c.table.resize(size_t(entries));
        if (!ReadWords(s, c.table.data(), c.table.size()))
            return false;
        c.checksum = CurveChecksum(c);
    }
    return s.status() == QDataStream::Ok;
}

void keepUnlessLinear(cLUT& lut, int kind, const Curves& set)
{
    if (!set.empty() && !allLinear(set))
        lut.SetCurves(kind, set.data());
}

// lut8 tables of Lab profiles hold 8-bit Lab. In memory the first matrix of
// a table that Lab goes into is scaled to the 16-bit encoding (257/256), and
// the grid of a table that Lab comes out of is aligned to whole 8-bit steps
// (v * 256); the writer undoes both, so that a table read and written again
// is the table read.
struct Lut8LabForm {
    bool scaledMatrix = false;
    bool alignedGrid = false;
};

Lut8LabForm lut8LabForm(const cProfile& profile, uint32_t signature)
{
    if (profile.pcs != Sig("Lab "))
        return {};
    if (profile.colorSpace == Sig("Lab "))
        return {true, true};
    if (isLabTableForPCSInput(signature))
        return {true, false};
    return {false, true};
}

void scaleMatrix1ForLab(cLUT& lut)
{
    if (lut.flags & cLUT::Matrix1) {
        for (int32_t& v : lut.matrix1)
            v = DoubleToS15Fixed16(double(v) / 65536.0 * (257.0 / 256.0));
    } else {
        std::fill(lut.matrix1, lut.matrix1 + 9, 0);
        lut.matrix1[0] = lut.matrix1[4] = lut.matrix1[8] = 0x00010100;
        lut.flags |= cLUT::Matrix1;
    }
}

void clearGridLowBytes(cLUT& lut)
{
    for (auto& v : lut.grid)
        v &= 0xFF00;
}

// Which orientation of the chroma axes sends the Lab white closest to the
// colour space's white.
void decideFixGrayAxes(cLUT& lut, uint32_t colorSpace)
{
    const uint16_t *labWhite = nullptr, *reference = nullptr;
    EndPointsBySpace(Sig("Lab "), &labWhite, nullptr);
    const int channels = EndPointsBySpace(colorSpace, &reference, nullptr);
    if (channels == 0)
        return;
    auto distance = [&](bool fix) {
        lut.fixGrayAxes = fix;
        lut.UpdateEvaluator();
        if (!lut.evaluator)
            return 1e30;
        uint16_t in[cLUT::MaxChannels] = {labWhite[0], labWhite[1], labWhite[2]};
        uint16_t out[cLUT::MaxChannels] = {};
        lut.Eval(in, out);
        double sum = 0;
        for (int i = 0; i < channels; ++i) {
            const double d = double(out[i]) - double(reference[i]);
            sum += d * d;
        }
        return std::sqrt(sum);
    };
    const double plain = distance(false);
    const double fixed = distance(true);
    lut.fixGrayAxes = fixed < plain;
    lut.UpdateEvaluator();
}

bool readLut8(sTagIO& io, cLUT& lut)
{
    QDataStream& s = *io.stream;
    if (!NeedBytes(io, 4 + 36))
        return false;
    quint8 inputs, outputs, points, pad;
    s >> inputs >> outputs >> points >> pad;
    if (refuseChannels(io, inputs, outputs))
        return false;
    if (points > 100) {
        FailRead(io, "Unsupported lut8 grid of %d points", int(points));
        return false;
    }
    if (refuseLutGridPoints(io, points, inputs, outputs))
        return false;
    if (points > 0 && refuseGrid(io, points, inputs, outputs))
        return false;
    int32_t m[9];
    if (!readMatrix(s, m))
        return false;
    const int64_t values = cLUT::GridValueCount(points, inputs, outputs);
    if (!NeedBytes(io, quint64(inputs) * 256 + quint64(values) + quint64(outputs) * 256))
        return false;

    lut.SetGrid(points, inputs, outputs, tetrahedralGrid(io));
    Curves in, out;
    if (!readByteTables(s, in, inputs))
        return false;
    if (!readGridBytes(s, lut.grid))
        return false;
    if (!readByteTables(s, out, outputs))
        return false;
    keepUnlessLinear(lut, 1, in);
    keepUnlessLinear(lut, 2, out);
    if (inputs == 3)
        lut.SetMatrix(cLUT::Matrix1, m, nullptr);

    const cProfile& profile = *io.profile;
    const Lut8LabForm form = lut8LabForm(profile, io.signature);
    if (form.scaledMatrix)
        scaleMatrix1ForLab(lut);
    if (form.alignedGrid)
        clearGridLowBytes(lut);
    if ((lut.flags & cLUT::Matrix1) && lut.inputCount >= 3)
        decideFixGrayAxes(lut, profile.colorSpace);
    return s.status() == QDataStream::Ok;
}

bool readLut16(sTagIO& io, cLUT& lut)
{
    QDataStream& s = *io.stream;
    if (!NeedBytes(io, 4 + 36 + 4))
        return false;
    quint8 inputs, outputs, points, pad;
    s >> inputs >> outputs >> points >> pad;
    if (refuseChannels(io, inputs, outputs))
        return false;
    if (refuseLutGridPoints(io, points, inputs, outputs))
        return false;
    if (points > 0 && refuseGrid(io, points, inputs, outputs))
        return false;
    int32_t m[9];
    if (!readMatrix(s, m))
        return false;
    quint16 inEntries, outEntries;
    s >> inEntries >> outEntries;
    if (refuseTableEntries(io, "input", inEntries) || refuseTableEntries(io, "output", outEntries))
        return false;
    const int64_t values = cLUT::GridValueCount(points, inputs, outputs);
    const quint64 bytes = (quint64(inputs) * inEntries + quint64(values) + quint64(outputs) * outEntries) * 2;
    if (!NeedBytes(io, bytes))
        return false;

    lut.SetGrid(points, inputs, outputs, tetrahedralGrid(io));
    Curves in, out;
    if (inEntries != 0 && !readWordTables(s, in, inputs, inEntries))
        return false;
    if (!ReadWords(s, lut.grid.data(), lut.grid.size()))
        return false;
    if (outEntries != 0 && !readWordTables(s, out, outputs, outEntries))
        return false;
    keepUnlessLinear(lut, 1, in);
    keepUnlessLinear(lut, 2, out);
    if (inputs == 3)
        lut.SetMatrix(cLUT::Matrix1, m, nullptr);
    return s.status() == QDataStream::Ok;
}

bool seekInTag(sTagIO& io, quint32 offset)
{
    const qint64 at = io.profileBase + io.tagOffset + qint64(offset);
    if (at > io.dataEnd)
        return false;
    return io.stream->device()->seek(at);
}

bool alignTo4(sTagIO& io)
{
    QIODevice* device = io.stream->device();
    const qint64 rel = device->pos() - io.profileBase;
    const qint64 aligned = (rel + 3) & ~qint64(3);
    return aligned == rel || device->seek(io.profileBase + aligned);
}

bool readCurveSet(sTagIO& io, Curves& set, int channels)
{
    set.assign(size_t(channels), cToneCurve());
    size_t largest = 0;
    for (cToneCurve& c : set) {
        if (!ReadCurve(io, c) || !alignTo4(io))
            return false;
        largest = std::max(largest, c.table.size());
    }
    for (cToneCurve& c : set)
        if (c.table.size() != largest)
            ResampleCurve(c, largest);
    return true;
}

bool readCLUT(sTagIO& io, cLUT& lut)
{
    QDataStream& s = *io.stream;
    if (!HasBytes(io, 20)) {
        FailRead(io, "Invalid CLUT structure");
        return false;
    }
    quint8 points[16];
    for (auto& p : points)
        s >> p;
    quint8 precision, pad;
    s >> precision >> pad >> pad >> pad;
    if (s.status() != QDataStream::Ok) {
        FailRead(io, "Invalid CLUT structure");
        return false;
    }
    if (precision != 1 && precision != 2) {
        FailRead(io, "Unknow CLUT precission of %d", int(precision));
        return false;
    }
    const int inputs = lut.inputCount, outputs = lut.outputCount;
    // One grid size serves every dimension.
    for (int i = 1; i < inputs; ++i)
        if (points[i] != points[0]) {
            FailRead(io, "Unsupported CLUT with different grid points per input");
            return false;
        }
    if (points[0] < 2 && refuseGridPoints(io, points[0]))
        return false;
    if (refuseGrid(io, points[0], inputs, outputs))
        return false;
    const int64_t values = cLUT::GridValueCount(points[0], inputs, outputs);
    if (!NeedBytes(io, quint64(values) * precision))
        return false;
    lut.SetGrid(points[0], inputs, outputs, tetrahedralGrid(io));
    lut.gridPrecision = precision;
    if (precision == 2 ? !ReadWords(s, lut.grid.data(), lut.grid.size()) : !readGridBytes(s, lut.grid))
        return false;
    return s.status() == QDataStream::Ok;
}

bool readLutAtoBOrBtoA(sTagIO& io, cLUT& lut, bool aToB)
{
    QDataStream& s = *io.stream;
    if (!NeedBytes(io, 4 + 20))
        return false;
    quint8 inputs, outputs, pad;
    s >> inputs >> outputs >> pad >> pad;
    if (refuseChannels(io, inputs, outputs))
        return false;
    quint32 offsetB, offsetMatrix, offsetM, offsetCLUT, offsetA;
    s >> offsetB >> offsetMatrix >> offsetM >> offsetCLUT >> offsetA;
    if (s.status() != QDataStream::Ok)
        return false;
    lut.SetGrid(0, inputs, outputs, false);

    // The B curves sit at the PCS side, the A curves at the device side.
    const int kindB = aToB ? 2 : 1, kindM = aToB ? 4 : 3, kindA = aToB ? 1 : 2;
    auto channelsOf = [&](int kind) { return (kind == 1 || kind == 3) ? int(inputs) : int(outputs); };

    if (offsetB) {
        Curves set;
        if (!seekInTag(io, offsetB) || !readCurveSet(io, set, channelsOf(kindB)))
            return false;
        lut.SetCurves(kindB, set.data());
    }
    if (offsetMatrix) {
        if (!seekInTag(io, offsetMatrix) || !NeedBytes(io, 48))
            return false;
        int32_t m[9], o[3];
        if (!readMatrix(s, m))
            return false;
        for (auto& v : o) {
            qint32 x;
            s >> x;
            v = x;
        }
        lut.SetMatrix(aToB ? cLUT::Matrix4 : cLUT::Matrix3, m, o);
    }
    if (offsetM) {
        Curves set;
        if (!seekInTag(io, offsetM) || !readCurveSet(io, set, channelsOf(kindM)))
            return false;
        lut.SetCurves(kindM, set.data());
    }
    if (offsetCLUT) {
        if (!seekInTag(io, offsetCLUT) || !readCLUT(io, lut))
            return false;
    }
    if (offsetA) {
        Curves set;
        if (!seekInTag(io, offsetA) || !readCurveSet(io, set, channelsOf(kindA)))
            return false;
        lut.SetCurves(kindA, set.data());
    }

    // These tables hold Lab in the version 4 16-bit encoding (L 0 to 100 over
    // 0 to 0xFFFF), whatever the profile's version: convert on every side
    // that is Lab, the connection space's and, in a profile of Lab pictures,
    // the device's (the input of an A2B table, the output of a B2A table).
    const cProfile& profile = *io.profile;
    const bool pcsIn = isLabTableForPCSInput(io.signature), pcsOut = isTableWithPCSOutput(io.signature);
    const bool labPCS = profile.pcs == Sig("Lab "), labDevice = profile.colorSpace == Sig("Lab ");
    const bool labIn = pcsIn ? labPCS : pcsOut && labDevice;
    const bool labOut = pcsOut ? labPCS : pcsIn && io.signature != Sig("gamt") && labDevice;
    if (labIn && inputs >= 3)
        lut.flags |= cLUT::LabV2ToV4;
    if (labOut && outputs >= 3)
        lut.flags |= cLUT::LabV4ToV2;
    return s.status() == QDataStream::Ok;
}

// --- Writing -----------------------------------------------------------------------

void writeMatrixOrIdentity(QDataStream& s, const cLUT& lut)
{
    const int32_t* m = (lut.flags & cLUT::Matrix1) ? lut.matrix1 : IdentityMatrixFixed;
    for (int i = 0; i < 9; ++i)
        s << qint32(m[i]);
}

bool writeByteTables(QDataStream& s, const cLUT& lut, bool input)
{
    const bool present = lut.flags & (input ? cLUT::Curves1 : cLUT::Curves2);
    const int channels = input ? lut.inputCount : lut.outputCount;
    if (present) {
        const sCurveParams& p = input ? lut.curves1Params : lut.curves2Params;
        if (p.entryCount != 256) {
            LogCritical(input ? "LUT8 needs 256 entries on prelinearization"
                              : "LUT8 needs 256 entries on postlinearization");
            return false;
        }
        const cToneCurve* set = input ? lut.curves1 : lut.curves2;
        for (int c = 0; c < channels; ++c)
            for (uint16_t v : set[c].table)
                s << quint8(Detail::WordToByte(v));
    } else {
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < 256; ++i)
                s << quint8(i);
    }
    return true;
}

bool writeLut8(sTagIO& io, const cLUT& lut)
{
    QDataStream& s = *io.stream;
    if (lut.interpParams.gridPoints > 255)
        return false;
    s << quint8(lut.inputCount) << quint8(lut.outputCount) << quint8(lut.interpParams.gridPoints) << quint8(0);
    const Lut8LabForm form = io.profile ? lut8LabForm(*io.profile, io.signature) : Lut8LabForm{};
    if (form.scaledMatrix && (lut.flags & cLUT::Matrix1)) {
        for (int32_t v : lut.matrix1)
            s << qint32(DoubleToS15Fixed16(double(v) / 65536.0 * (256.0 / 257.0)));
    } else {
        writeMatrixOrIdentity(s, lut);
    }
    if (!writeByteTables(s, lut, true))
        return false;
    for (uint16_t v : lut.grid)
        s << quint8(form.alignedGrid ? std::min<uint32_t>((uint32_t(v) + 128) >> 8, 255) : Detail::WordToByte(v));
    return writeByteTables(s, lut, false);
}

void writeWordTables(QDataStream& s, const cLUT& lut, bool input)
{
    const bool present = lut.flags & (input ? cLUT::Curves1 : cLUT::Curves2);
    const int channels = input ? lut.inputCount : lut.outputCount;
    const cToneCurve* set = input ? lut.curves1 : lut.curves2;
    for (int c = 0; c < channels; ++c) {
        if (present)
            for (uint16_t v : set[c].table)
                s << quint16(v);
        else
            s << quint16(0) << quint16(0xFFFF);
    }
}

bool writeLut16(sTagIO& io, const cLUT& lut)
{
    QDataStream& s = *io.stream;
    if (lut.interpParams.gridPoints > 255)
        return false;
    const int inEntries = (lut.flags & cLUT::Curves1) ? lut.curves1Params.entryCount : 2;
    const int outEntries = (lut.flags & cLUT::Curves2) ? lut.curves2Params.entryCount : 2;
    if (inEntries > 0xFFFF || outEntries > 0xFFFF)
        return false;
    s << quint8(lut.inputCount) << quint8(lut.outputCount) << quint8(lut.interpParams.gridPoints) << quint8(0);
    writeMatrixOrIdentity(s, lut);
    s << quint16(inEntries) << quint16(outEntries);
    writeWordTables(s, lut, true);
    for (uint16_t v : lut.grid)
        s << quint16(v);
    writeWordTables(s, lut, false);
    return true;
}

bool writeCurveSet(sTagIO& io, const cToneCurve* set, int channels)
{
    for (int c = 0; c < channels; ++c)
        if (!WriteCurve(io, set[c]) || !PadTo4(io))
            return false;
    return true;
}

bool writeLutAtoBOrBtoA(sTagIO& io, const cLUT& lut, bool aToB)
{
    QDataStream& s = *io.stream;
    QIODevice* device = s.device();
    const qint64 tagStart = io.profileBase + io.tagOffset;
    if (lut.interpParams.gridPoints > 255)
        return false;
    s << quint8(lut.inputCount) << quint8(lut.outputCount) << quint8(0) << quint8(0);
    const qint64 offsetsAt = device->pos();
    for (int i = 0; i < 5; ++i)
        s << quint32(0);
    quint32 offsets[5] = {}; // B, matrix, M, CLUT, A
    auto here = [&] { return quint32(device->pos() - tagStart); };

    const uint32_t f = lut.flags;
    const bool hasB = f & (aToB ? cLUT::Curves2 : cLUT::Curves1);
    const bool hasMatrix = f & (aToB ? cLUT::Matrix4 : cLUT::Matrix3);
    const bool hasM = f & (aToB ? cLUT::Curves4 : cLUT::Curves3);
    const bool hasA = f & (aToB ? cLUT::Curves1 : cLUT::Curves2);
    if (hasB) {
        offsets[0] = here();
        if (!writeCurveSet(io, aToB ? lut.curves2 : lut.curves1, aToB ? lut.outputCount : lut.inputCount))
            return false;
    }
    if (hasMatrix) {
        offsets[1] = here();
        const int32_t* m = aToB ? lut.matrix4 : lut.matrix3;
        const int32_t* o = aToB ? lut.offset4 : lut.offset3;
        for (int i = 0; i < 9; ++i)
            s << qint32(m[i]);
        for (int i = 0; i < 3; ++i)
            s << qint32(o[i]);
    }
    if (hasM) {
        offsets[2] = here();
        if (!writeCurveSet(io, aToB ? lut.curves4 : lut.curves3, aToB ? lut.outputCount : lut.inputCount))
            return false;
    }
    if (f & cLUT::Grid) {
        offsets[3] = here();
        for (int i = 0; i < 16; ++i)
            s << quint8(lut.interpParams.gridPoints);
        s << quint8(lut.gridPrecision) << quint8(0) << quint8(0) << quint8(0);
        if (lut.gridPrecision == 2)
            for (uint16_t v : lut.grid)
                s << quint16(v);
        else if (lut.gridPrecision == 1)
            for (uint16_t v : lut.grid)
                s << quint8(Detail::WordToByte(v));
        if (!PadTo4(io))
            return false;
    }
    if (hasA) {
        offsets[4] = here();
        if (!writeCurveSet(io, aToB ? lut.curves1 : lut.curves2, aToB ? lut.inputCount : lut.outputCount))
            return false;
    }
    const qint64 end = device->pos();
    if (!device->seek(offsetsAt))
        return false;
    for (quint32 o : offsets)
        s << o;
    return device->seek(end) && s.status() == QDataStream::Ok;
}

// Whether a table of the type may stand under the tag's signature. The
// device-to-connection tables take lut8, lut16 and lutAtoB, the tables
// towards the device (and the gamut table) lut8, lut16 and lutBtoA; each
// one's stages are in its own order, so that a lutBtoA under 'A2B0' is no
// table of that direction (Little CMS reads none there). The preview tables
// go from the connection space to itself and take either.
bool tableTypeFits(uint32_t signature, uint32_t type)
{
    if (type == Sig("mft1") || type == Sig("mft2"))
        return true;
    if (type != Sig("mAB ") && type != Sig("mBA "))
        return false;
    switch (signature) {
    case Sig("A2B0"):
    case Sig("A2B1"):
    case Sig("A2B2"): return type == Sig("mAB ");
    case Sig("B2A0"):
    case Sig("B2A1"):
    case Sig("B2A2"):
    case Sig("gamt"): return type == Sig("mBA ");
    default: return true;
    }
}

} // namespace

std::unique_ptr<cTagRecord> ReadLUTTag(sTagIO& io)
{
    cLUT lut;
    uint32_t type;
    if (!ReadTypeBase(io, type))
        return nullptr;
    if (!tableTypeFits(io.signature, type)) {
        FailBadType(io, type);
        return nullptr;
    }
    lut.tagType = type;
    bool ok;
    switch (type) {
    case Sig("mft1"): ok = readLut8(io, lut); break;
    case Sig("mft2"): ok = readLut16(io, lut); break;
    case Sig("mAB "): ok = readLutAtoBOrBtoA(io, lut, true); break;
    default: ok = readLutAtoBOrBtoA(io, lut, false); break;
    }
    if (!ok)
        return nullptr;
    lut.UpdateEvaluator();
    return MakeTagRecord(std::move(lut));
}

bool WriteLUTTag(sTagIO& io)
{
    auto* record = dynamic_cast<const tTagRecord<cLUT>*>(io.record);
    if (!record)
        return false;
    const cLUT& lut = record->value;
    switch (lut.tagType) {
    case Sig("mft1"):
    case Sig("mft2"):
    case Sig("mAB "):
    case Sig("mBA "): break;
    default: LogCritical("Bad tag signature %x found", lut.tagType); return false;
    }
    if (!WriteTypeBase(io, lut.tagType))
        return false;
    switch (lut.tagType) {
    case Sig("mft1"): return writeLut8(io, lut);
    case Sig("mft2"): return writeLut16(io, lut);
    case Sig("mAB "): return writeLutAtoBOrBtoA(io, lut, true);
    default: return writeLutAtoBOrBtoA(io, lut, false);
    }
}

} // namespace Pelor::CMM

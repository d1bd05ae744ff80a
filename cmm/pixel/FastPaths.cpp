/*
 * Replaces the general unpack, transform and pack loop for two kinds of transform with 8-bit
 * input. MakeFastPath checks the pixel routine and both formats, then builds an object whose
 * constructor works out everything that depends on a single byte or word value. Run is const and
 * afterwards needs little more than table lookups per pixel. The tables are a snapshot of the
 * transform, so a fast path has to be rebuilt when the formats, link table or shaper change.
 */
#include "cmm/pixel/FastPaths.h"

#include "cmm/core/Tetrahedron.h"
#include "cmm/pixel/Packers.h"
#include "cmm/transform/XForm.h"

#include <cstring>
#include <vector>

namespace Pelor::CMM::Detail {

namespace {

// Stored positions of an 8-bit pixel of three colour values and at most one
// extra value (plain, reversed, extras first, or both).
struct Layout8 {
    // Indexed by colour slot and giving the byte offset within the pixel. Reversed order with
    // extras first and one extra value gives {2, 1, 0} with the extra at 3.
    int color[3];
    int extra = -1;
    int size = 3;
};

bool layoutOf(const cColorFormat& f, Layout8& l)
{
    if (f.SizeCode() != 1 || f.Colors() != 3 || f.Extras() > 1)
        return false;
    // The general converter's slot map is reused, so both loops agree on the stored order.
    const sInputConv conv(f.Word());
    if (!conv.Unpack)
        return false;
    l.size = f.ValuesPerPixel();
    for (int s = 0; s < l.size; ++s) {
        const int slot = conv.slotOfStored[s];
        if (slot < 3)
            l.color[slot] = s;
        else
            l.extra = s;
    }
    return true;
}

// --- Three-input tetrahedral link from 8-bit input ---------------------------------

struct AxisEntry {
    // Offset of the lower grid node along one axis, distance to the next node, and the 16-bit
    // fraction between them.
    int32_t lo, step;
    uint32_t r;
};

class TetrahedralLink8 final : public sFastPath {
public:
    TetrahedralLink8(const cXForm& x, const Layout8& in)
        : in_(in)
        , out_(x.outputFormat)
    {
        const sInterpParams& p = x.deviceLinkLUT.interpParams;
        for (int axis = 0; axis < 3; ++axis)
            for (int v = 0; v < 256; ++v) {
                const int32_t word = v * 257;
                // Strides are kept with the last input first, so axis 0 takes stride[2].
                const int32_t stride = p.stride[2 - axis];
                const int32_t pos = word * p.lastIndex;
                // Rescales so that 65535 maps to the last node exactly. With lastIndex 32, byte
                // 128 gives word 32896 and f = 1052688: node 16, fraction 4112. Byte 255 gives 32
                // << 16: node 32, fraction 0.
                const int32_t f = pos + (pos + 32767) / 65535;
                AxisEntry& e = axes_[axis][v];
                e.lo = (f >> 16) * stride;
                e.r = uint32_t(f & 0xFFFF);
                // No node lies above the last one, so a zero step keeps the interpolation from
                // reading past the grid.
                e.step = (word == 0xFFFF || p.lastIndex == 0) ? 0 : stride;
            }
        outputs_ = p.outputCount;
        colorsOut_ = out_.Colors();
        extrasOut_ = out_.Extras();
        // Plain 8-bit output without extra values is written directly.
        direct8_ = out_.SizeCode() == 1 && !out_.Reverse() && !out_.ExtrasFirst() && extrasOut_ == 0;
    }

    void Run(const cXForm& x, const uint8_t* src, uint8_t* dst, size_t count) const override
    {
        // Common output counts get their own instance with fixed loop bounds; N = 0 takes the
        // count from outputs_. Direct8 needs a nonzero N, as it writes N bytes per pixel.
        if (direct8_ && outputs_ == 3)
            run<3, true>(x, src, dst, count);
        else if (direct8_ && outputs_ == 4)
            run<4, true>(x, src, dst, count);
        else if (outputs_ == 1)
            run<1, false>(x, src, dst, count);
        else if (outputs_ == 3)
            run<3, false>(x, src, dst, count);
        else if (outputs_ == 4)
            run<4, false>(x, src, dst, count);
        else
            run<0, false>(x, src, dst, count);
    }

private:
    template <int N, bool Direct8>
    void run(const cXForm& x, const uint8_t* src, uint8_t* dst, size_t count) const
    {
        // The grid is read from the transform passed in while the axis tables come from the
        // constructor, so Run has to get the transform the object was built for.
        const uint16_t* grid = x.deviceLinkLUT.grid.data();
        const int outputs = N ? N : outputs_;
        uint16_t v[WorkingSlots] = {};
        const auto pack = out_.Pack;
        for (size_t i = 0; i < count; ++i, src += in_.size) {
            const AxisEntry& ex = axes_[0][src[in_.color[0]]];
            const AxisEntry& ey = axes_[1][src[in_.color[1]]];
            const AxisEntry& ez = axes_[2][src[in_.color[2]]];
            // The three offsets add up to the lower corner of the cell; the path chosen from the
            // fractions leads from there through the tetrahedron.
            const uint16_t* base = grid + ex.lo + ey.lo + ez.lo;
            const TetrahedronPath t = ChooseTetrahedron(ex.r, ey.r, ez.r, ex.step, ey.step, ez.step);
            for (int k = 0; k < outputs; ++k)
                v[k] = TetrahedralValue(base, t, k);
            if constexpr (Direct8) {
                for (int k = 0; k < N; ++k)
                    dst[k] = WordToByte(v[k]);
                dst += N;
            } else {
                // The extra value follows the colours in the output slots. It is carried over from
                // the input, or set to full (0xFFFF) if the input has none.
                if (extrasOut_)
                    v[colorsOut_] = in_.extra >= 0 ? uint16_t(src[in_.extra] * 257) : 0xFFFF;
                dst = pack(out_, v, dst);
            }
        }
    }

    Layout8 in_;
    sOutputConv out_;
    int outputs_ = 0, colorsOut_ = 0, extrasOut_ = 0;
    bool direct8_ = false;
    AxisEntry axes_[3][256];
};

// --- Smelted matrix-shaper, 8-bit RGB to 8-bit RGB ---------------------------------

class SmeltedShaper8 final : public sFastPath {
public:
    SmeltedShaper8(const cXForm& x, const Layout8& in, const Layout8& out)
        : in_(in)
        , out_(out)
    {
        const cShaperMatrix& s = x.smeltedShaper;
        std::memcpy(matrix_, s.matrix, sizeof matrix_);
        hasMatrix_ = s.flags & cShaperMatrix::HasMatrix;
        for (int c = 0; c < 3; ++c) {
            for (int v = 0; v < 256; ++v) {
                const uint16_t word = uint16_t(v * 257);
                // One entry per byte value, computed with the same calls as the smelted routine so
                // that the results match it exactly.
                input_[c][v] = (s.flags & cShaperMatrix::HasInputShaper)
                    ? LinearInterpFixedValue(s.inputShaperParams[c], word, s.inputShaper[c].data())
                    : ToFixedDomain(word);
            }
            // One entry for every possible word after clamping, which merges output curve and
            // reduction to 8 bits into one lookup, at 64 KiB per channel.
            output_[c].resize(65536);
            // The counter is 32 bits wide because a 16-bit one would wrap at 0xFFFF and never end
            // the loop.
            for (uint32_t v = 0; v <= 0xFFFF; ++v) {
                const uint16_t w = (s.flags & cShaperMatrix::HasShaper)
                    ? LinearInterp16(s.shaperParams[c], uint16_t(v), s.shaper[c].data())
                    : uint16_t(v);
                output_[c][v] = WordToByte(w);
            }
        }
    }

    void Run(const cXForm&, const uint8_t* src, uint8_t* dst, size_t count) const override
    {
        for (size_t i = 0; i < count; ++i, src += in_.size, dst += out_.size) {
            int32_t x[3] = {input_[0][src[in_.color[0]]], input_[1][src[in_.color[1]]], input_[2][src[in_.color[2]]]};
            int32_t m[3];
            if (hasMatrix_)
                EvalMatrix(m, matrix_, x);
            else
                m[0] = x[0], m[1] = x[1], m[2] = x[2];
            for (int c = 0; c < 3; ++c)
                dst[out_.color[c]] = output_[c][ClampWord(FromFixedDomain(m[c]))];
            // An extra value is copied as a byte, or written as 0xFF when the input has none; an
            // extra that the output lacks is dropped.
            if (out_.extra >= 0)
                dst[out_.extra] = in_.extra >= 0 ? src[in_.extra] : 0xFF;
        }
    }

private:
    Layout8 in_, out_;
    int32_t matrix_[9];
    bool hasMatrix_ = false;
    int32_t input_[3][256];
    std::vector<uint8_t> output_[3];
};

} // namespace

// Null means that the caller has to use the general loop; it is a normal result, not an error.
std::shared_ptr<const sFastPath> MakeFastPath(const cXForm& x)
{
    if (!x.IsUsable())
        return {};
    const cColorFormat inFormat(x.inputFormat), outFormat(x.outputFormat);
    Layout8 in;
    if (!layoutOf(inFormat, in))
        return {};
    if (x.pixelTransform == &cXForm::TetrahedralLinkWorker) {
        const sOutputConv out(x.outputFormat);
        // These limits keep the working array of the link within bounds, and only one extra slot
        // is ever filled there.
        if (!out.Pack || outFormat.Colors() + outFormat.Extras() > WorkingSlots || outFormat.Extras() > 1)
            return {};
        // A link with another channel count than the output format would leave slots stale or
        // overrun them.
        if (x.deviceLinkLUT.interpParams.outputCount != outFormat.Colors())
            return {};
        return std::make_shared<TetrahedralLink8>(x, in);
    }
    if (x.pixelTransform == &cXForm::SmeltedShaperWorker) {
        Layout8 out;
        if (!layoutOf(outFormat, out))
            return {};
        return std::make_shared<SmeltedShaper8>(x, in, out);
    }
    return {};
}

} // namespace Pelor::CMM::Detail

/*
 * Runs a pixel of 16-bit words through optional matrices, curve sets and one interpolated grid,
 * and builds the table that holds them. SetGrid fixes the channel counts, so it comes before
 * SetCurves, which sizes its sets by them. The setters record in flags which stages do work and
 * then call UpdateEvaluator, which picks a routine that covers those stages with little waste.
 * Eval calls that routine through the stored pointer without a test, so a caller must know that
 * the table is usable. The routines take the table as an argument, which lets a copied table keep
 * the pointers of its source.
 */
#include "cmm/pipeline/LUT.h"

#include "cmm/core/Log.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace Pelor::CMM {

namespace {

// --- Evaluation routines ---------------------------------------------------

inline void curveStep(const sCurveParams& p, const cToneCurve* curves, uint16_t* v, int n)
{
    // One sCurveParams serves all n tables, which holds because SetCurves refuses a set whose
    // tables differ in length.
    for (int i = 0; i < n; ++i)
        v[i] = LinearInterp16(p, v[i], curves[i].table.data());
}

// Works in place on the first three words of v whatever the channel count, so callers pad shorter
// pixels with zeros. offset may be null.
inline void matrixStep(const int32_t* m, const int32_t* offset, uint16_t* v, bool fixGrayAxes)
{
    int32_t x[3];
    x[0] = ToFixedDomain(v[0]);
    // Moves the two colour axes down by 128 before the matrix, so that 0x8080 enters as 0x8000.
    // Words up to 128 become 0 instead of going negative.
    if (fixGrayAxes) {
        x[1] = ToFixedDomain(v[1] > 128 ? v[1] - 128 : 0);
        x[2] = ToFixedDomain(v[2] > 128 ? v[2] - 128 : 0);
    } else {
        x[1] = ToFixedDomain(v[1]);
        x[2] = ToFixedDomain(v[2]);
    }
    int32_t w[3];
    EvalMatrix(w, m, x);
    for (int i = 0; i < 3; ++i) {
        // The sum is taken in 64 bits and held to the int32_t range, because a large offset on a
        // large product could otherwise wrap and turn a bright value dark.
        const int64_t s = offset ? int64_t(w[i]) + offset[i] : w[i];
        v[i] = ClampWord(FromFixedDomain(int32_t(std::clamp<int64_t>(s, INT32_MIN, INT32_MAX))));
    }
}

inline uint16_t labV4ToV2(uint16_t v)
{
    // Scales by 0xFF00/0xFFFF with rounding: 0xFFFF becomes 0xFF00 and 0x8080 becomes 0x8000. The
    // product needs more than 32 bits, hence uint64_t.
    return uint16_t(((uint64_t(v) * 256 + 128) * 0xFF0100u) >> 32);
}

inline uint16_t labV2ToV4(uint16_t v)
{
    // The inverse scale, 257/256: 0x8000 becomes 0x8080 and 0xFF00 becomes 0xFFFF. Without the
    // cap, 0xFFFF would give 65791, which wraps to 255 in 16 bits.
    return uint16_t((uint32_t(std::min<uint16_t>(v, 0xFF00)) * 257 + 128) >> 8);
}

inline void interpolate(const cLUT& t, const uint16_t* in, uint16_t* out)
{
    (t.interpParams.*t.interpolate)(in, out, t.grid.data());
}

// The whole pipeline; NI and NO are the channel counts when fixed (0: read
// them from the table).
template <int NI, int NO>
void evalFull(const cLUT& t, const uint16_t* in, uint16_t* out)
{
    const int ni = NI ? NI : t.inputCount;
    const int no = NO ? NO : t.outputCount;
    const uint32_t f = t.flags;

    // The stages work on local copies and out is written last, so in and out may be the same
    // array.
    uint16_t a[cLUT::MaxChannels];
    for (int i = 0; i < ni; ++i)
        a[i] = in[i];
    // The Lab conversion and the matrices touch three words even when the table has one input; the
    // padding keeps them from reading unset ones.
    for (int i = ni; i < 3; ++i)
        a[i] = 0;

    if (f & cLUT::LabV2ToV4)
        for (int i = 0; i < 3; ++i)
            a[i] = labV2ToV4(a[i]);
    if (f & cLUT::Matrix1)
        matrixStep(t.matrix1, nullptr, a, t.fixGrayAxes);
    if (f & cLUT::Curves1)
        curveStep(t.curves1Params, t.curves1, a, ni);
    if (f & cLUT::Matrix3)
        matrixStep(t.matrix3, t.offset3, a, false);
    if (f & cLUT::Curves3)
        curveStep(t.curves3Params, t.curves3, a, ni);

    uint16_t b[cLUT::MaxChannels];
    if (f & cLUT::Grid) {
        interpolate(t, a, b);
    } else {
        // Without a grid the channels pass straight across; outputs beyond the inputs get 0, so 3
        // inputs and 4 outputs give a fourth word of 0.
        for (int k = 0; k < no; ++k)
            b[k] = k < ni ? a[k] : 0;
    }
    // Matrix4 reads and writes three words, so a table with one output needs the same padding
    // here.
    for (int k = no; k < 3; ++k)
        b[k] = 0;

    if (f & cLUT::Curves4)
        curveStep(t.curves4Params, t.curves4, b, no);
    if (f & cLUT::Matrix4)
        matrixStep(t.matrix4, t.offset4, b, false);
    if (f & cLUT::Curves2)
        curveStep(t.curves2Params, t.curves2, b, no);

    // k carries over from the conversion to the plain copy: the first three outputs are converted,
    // a fourth goes out as it is.
    int k = 0;
    if (f & cLUT::LabV4ToV2)
        for (; k < 3 && k < no; ++k)
            out[k] = labV4ToV2(b[k]);
    for (; k < no; ++k)
        out[k] = b[k];
}

template <int NI, int NO>
void evalCopy(const cLUT& t, const uint16_t* in, uint16_t* out)
{
    const int ni = NI ? NI : t.inputCount;
    const int no = NO ? NO : t.outputCount;
    for (int k = 0; k < no; ++k)
        out[k] = k < ni ? in[k] : 0;
}

void evalGridOnly(const cLUT& t, const uint16_t* in, uint16_t* out)
{
    interpolate(t, in, out);
}

template <int NI>
void evalPrelinGrid(const cLUT& t, const uint16_t* in, uint16_t* out)
{
    // Does what evalFull does when Curves1 and Grid are the only bits set, without testing the
    // other stages for each pixel.
    const int ni = NI ? NI : t.inputCount;
    uint16_t a[cLUT::MaxChannels];
    for (int i = 0; i < ni; ++i)
        a[i] = LinearInterp16(t.curves1Params, in[i], t.curves1[i].table.data());
    interpolate(t, a, out);
}


// Routine tables indexed by (inputs, outputs) in {1, 3, 4}.
int slotOf(int n)
{
    return n == 1 ? 0 : n == 3 ? 1 : n == 4 ? 2 : -1;
}

// Rows are input counts and columns output counts, both through slotOf, so the order 1, 3, 4 must
// be the same in both places.
constexpr cLUT::Evaluator CopyRoutines[3][3] = {
    {evalCopy<1, 1>, evalCopy<1, 3>, evalCopy<1, 4>},
    {evalCopy<3, 1>, evalCopy<3, 3>, evalCopy<3, 4>},
    {evalCopy<4, 1>, evalCopy<4, 3>, evalCopy<4, 4>},
};

// The grid writes the outputs, so the prelinearization family only needs the
// input count; its nine (inputs, outputs) pairs share three routines.
constexpr cLUT::Evaluator PrelinGridRoutines[3] = {evalPrelinGrid<1>, evalPrelinGrid<3>, evalPrelinGrid<4>};

cLUT::Evaluator fullRoutine(int ni, int no)
{
    if (ni == 3 && no == 3)
        return evalFull<3, 3>;
    if (ni == 3 && no == 4)
        return evalFull<3, 4>;
    if (ni == 4 && no == 3)
        return evalFull<4, 3>;
    if (ni == 4 && no == 4)
        return evalFull<4, 4>;
    return evalFull<0, 0>;
}

// The tolerance of 1e-4 is about six units of s15.16: a diagonal of 0x10006 still counts as 1,
// 0x10007 does not.
bool isIdentityFixed(const int32_t* m)
{
    for (int i = 0; i < 9; ++i) {
        const double want = (i % 4 == 0) ? 1.0 : 0.0;
        if (std::fabs(double(m[i]) / 65536.0 - want) > 1e-4)
            return false;
    }
    return true;
}

} // namespace

// --- Construction ------------------------------------------------------------

cLUT::cLUT()
{
    // The matrix arrays have no initializer in the class, so a constructor has to fill them before
    // they are read or swapped.
    resetMatrices();
}

cLUT::cLUT(int32_t gridPoints, int32_t inputs, int32_t outputs, bool tetrahedral)
{
    resetMatrices();
    SetGrid(gridPoints, inputs, outputs, tetrahedral);
}

void cLUT::resetMatrices()
{
    std::memcpy(matrix1, IdentityMatrixFixed, sizeof matrix1);
    std::memcpy(matrix3, IdentityMatrixFixed, sizeof matrix3);
    std::memcpy(matrix4, IdentityMatrixFixed, sizeof matrix4);
}

// Copies the curves of the channels in use only; the others stay empty. A new field has to be
// added both here and in Swap, or copies and assignments lose it.
cLUT::cLUT(const cLUT& o)
    : flags(o.flags)
    , fixGrayAxes(o.fixGrayAxes)
    , inputCount(o.inputCount)
    , curves1Params(o.curves1Params)
    , interpParams(o.interpParams)
    , grid(o.grid)
    , interpolate(o.interpolate)
    , outputCount(o.outputCount)
    , curves2Params(o.curves2Params)
    , curves3Params(o.curves3Params)
    , curves4Params(o.curves4Params)
    , tagType(o.tagType)
    , gridPrecision(o.gridPrecision)
    , evaluator(o.evaluator)
{
    std::memcpy(matrix1, o.matrix1, sizeof matrix1);
    std::memcpy(matrix3, o.matrix3, sizeof matrix3);
    std::memcpy(matrix4, o.matrix4, sizeof matrix4);
    std::memcpy(offset3, o.offset3, sizeof offset3);
    std::memcpy(offset4, o.offset4, sizeof offset4);
    for (int i = 0; i < inputCount && i < MaxChannels; ++i) {
        curves1[i] = o.curves1[i];
        curves3[i] = o.curves3[i];
    }
    for (int i = 0; i < outputCount && i < MaxChannels; ++i) {
        curves2[i] = o.curves2[i];
        curves4[i] = o.curves4[i];
    }
}

// Swaps with a freshly reset table, so the source ends up empty, with no channels and no
// evaluator, yet can be assigned or set up again.
cLUT::cLUT(cLUT&& other) noexcept
{
    resetMatrices();
    Swap(other);
}

cLUT& cLUT::operator=(const cLUT& other)
{
    if (this != &other) {
        // The copy is made before anything changes, so if an allocation throws, this table keeps
        // its old contents.
        cLUT copy(other);
        Swap(copy);
    }
    return *this;
}

cLUT& cLUT::operator=(cLUT&& other) noexcept
{
    if (this != &other) {
        // Going through a temporary leaves the source empty and frees the old contents of this
        // table on return, instead of handing them to the source.
        cLUT moved(std::move(other));
        Swap(moved);
    }
    return *this;
}

void cLUT::Swap(cLUT& o) noexcept
{
    using std::swap;
    swap(flags, o.flags);
    swap(fixGrayAxes, o.fixGrayAxes);
    swap(matrix1, o.matrix1);
    swap(inputCount, o.inputCount);
    swap(curves1Params, o.curves1Params);
    swap(curves1, o.curves1);
    swap(interpParams, o.interpParams);
    swap(grid, o.grid);
    swap(interpolate, o.interpolate);
    swap(outputCount, o.outputCount);
    swap(curves2Params, o.curves2Params);
    swap(curves2, o.curves2);
    swap(matrix3, o.matrix3);
    swap(offset3, o.offset3);
    swap(curves3Params, o.curves3Params);
    swap(curves3, o.curves3);
    swap(matrix4, o.matrix4);
    swap(offset4, o.offset4);
    swap(curves4Params, o.curves4Params);
    swap(curves4, o.curves4);
    swap(tagType, o.tagType);
    swap(gridPrecision, o.gridPrecision);
    swap(evaluator, o.evaluator);
}

// --- Setters -----------------------------------------------------------------

int64_t cLUT::GridValueCount(int64_t points, int64_t inputs, int64_t outputs)
{
    if (inputs < 0 || inputs > MaxChannels || outputs < 0 || outputs > MaxChannels || points < 0)
        return -1;
    // Tested before the channel rules of the kernels, so a table of curves and matrices alone may
    // have 2 inputs, which a grid may not.
    if (points == 0)
        return 0;
    if (points > 32768 || outputs < 1 || !(inputs == 1 || (inputs >= 3 && inputs <= 8)))
        return -1;
    // Checking after each factor keeps the product far from the int64_t limit: it is below 2^31
    // before it is multiplied by at most 32768. A grid of 33 points, 4 inputs and 3 outputs has
    // 3557763 values; 17 points and 8 inputs are refused.
    int64_t values = outputs;
    for (int64_t i = 0; i < inputs; ++i) {
        values *= points;
        if (values >= (int64_t(1) << 31))
            return -1;
    }
    return values;
}

bool cLUT::IsGridSupported(int64_t points, int64_t inputs, int64_t outputs)
{
    return GridValueCount(points, inputs, outputs) >= 0;
}

// Curves, matrices and their bits stay. The counts must be zeroed as well as the evaluator,
// because a later SetMatrix selects a routine again and IsUsable then rests on the counts.
void cLUT::makeUnusable()
{
    flags &= ~uint32_t(Grid);
    grid.clear();
    grid.shrink_to_fit();
    inputCount = outputCount = 0;
    interpParams = sInterpParams();
    interpolate = nullptr;
    evaluator = nullptr;
}

cLUT& cLUT::SetGrid(int32_t points, int32_t inputs, int32_t outputs, bool tetrahedral)
{
    const int64_t values = GridValueCount(points, inputs, outputs);
    if (values < 0) {
        LogCritical("cLUT: unsupported grid of %d points, %d inputs and %d outputs", points, inputs, outputs);
        makeUnusable();
        return *this;
    }
    inputCount = inputs;
    outputCount = outputs;
    if (points != 0) {
        flags |= Grid;
        // resize keeps the old values in their flat order and zeroes only the added ones; a new
        // shape therefore needs its nodes written again.
        grid.resize(size_t(values));
    } else {
        flags &= ~uint32_t(Grid);
        grid.clear();
    }
    interpParams.Compute(points, inputs, outputs, tetrahedral);
    UpdateEvaluator();
    return *this;
}

cLUT& cLUT::SetCurves(int kind, const cToneCurve* curves)
{
    cToneCurve* target;
    sCurveParams* params;
    uint32_t bit;
    int n;
    switch (kind) {
    case 1: target = curves1, params = &curves1Params, bit = Curves1, n = inputCount; break;
    case 2: target = curves2, params = &curves2Params, bit = Curves2, n = outputCount; break;
    case 3: target = curves3, params = &curves3Params, bit = Curves3, n = inputCount; break;
    case 4: target = curves4, params = &curves4Params, bit = Curves4, n = outputCount; break;
    default: return *this;
    }
    // Without channel counts there is nothing to size the set by, so a call made before SetGrid
    // has no effect.
    if (n <= 0)
        return *this;
    // One entry count serves the whole set: every table must have it.
    const size_t entries = curves[0].table.size();
    for (int i = 0; i < n; ++i)
        if (curves[i].table.empty() || curves[i].table.size() != entries || entries > 0x7FFFFFFF) {
            LogCritical("cLUT: curve set with unequal or empty tables refused");
            return *this;
        }
    flags |= bit;
    *params = sCurveParams(int32_t(entries));
    for (int i = 0; i < n; ++i)
        target[i] = curves[i];
    UpdateEvaluator();
    return *this;
}

// kind is the stage bit itself, not a number from 1 to 4 as in SetCurves. A null offset means
// zero, and Matrix1 ignores the offset.
cLUT& cLUT::SetMatrix(uint32_t kind, const int32_t m[9], const int32_t offset[3])
{
    static const int32_t zero[3] = {0, 0, 0};
    if (!offset)
        offset = zero;
    const bool identity = isIdentityFixed(m);
    switch (kind) {
    case Matrix1:
        // A near-identity is stored as the exact identity with its bit cleared, so the stage costs
        // nothing and a faster routine can be chosen.
        if (identity) {
            flags &= ~uint32_t(Matrix1);
            std::memcpy(matrix1, IdentityMatrixFixed, sizeof matrix1);
        } else {
            flags |= Matrix1;
            std::memcpy(matrix1, m, sizeof matrix1);
        }
        break;
    case Matrix3:
    case Matrix4: {
        int32_t* mm = kind == Matrix3 ? matrix3 : matrix4;
        int32_t* oo = kind == Matrix3 ? offset3 : offset4;
        // An identity matrix with an offset still changes values, so the stage is dropped only
        // when both have no effect.
        if (identity && offset[0] == 0 && offset[1] == 0 && offset[2] == 0) {
            flags &= ~kind;
            std::memcpy(mm, IdentityMatrixFixed, 9 * sizeof(int32_t));
            std::memset(oo, 0, 3 * sizeof(int32_t));
        } else {
            flags |= kind;
            std::memcpy(mm, m, 9 * sizeof(int32_t));
            std::memcpy(oo, offset, 3 * sizeof(int32_t));
        }
        break;
    }
    default: return *this;
    }
    UpdateEvaluator();
    return *this;
}

// Without a grid the choice is merely stored. SetGrid passes on a choice of its own, so call this
// after it.
void cLUT::SetTetrahedral(bool tetrahedral)
{
    if (interpParams.tetrahedral == tetrahedral)
        return;
    interpParams.tetrahedral = tetrahedral;
    if (flags & Grid) {
        interpolate = interpParams.SelectRoutine();
        UpdateEvaluator();
    }
}

void cLUT::PatchLUT(const uint16_t* at, const uint16_t* values, int count, int nInputs)
{
    // With Curves1 active, the words in at would reach the grid only after the curves and no
    // longer name the node directly, so the call does nothing.
    if ((flags & Curves1) || !(flags & Grid))
        return;
    const int32_t index = interpParams.NodeIndex(at, nInputs);
    if (index < 0 || count < 1)
        return;
    if (size_t(index) + size_t(count) > grid.size())
        return;
    for (int j = 0; j < count; ++j)
        grid[size_t(index) + size_t(j)] = values[j];
}

// Has to run after each change of flags, channel counts or grid layout, since the fields are
// public and the pointers do not follow them by themselves.
void cLUT::UpdateEvaluator()
{
    interpolate = (flags & Grid) ? interpParams.SelectRoutine() : nullptr;
    // A grid that has no kernel leaves the evaluator null, which IsUsable reports.
    if ((flags & Grid) && !interpolate) {
        evaluator = nullptr;
        return;
    }
    const uint32_t stages = flags & StageBits;
    const int si = slotOf(inputCount), so = slotOf(outputCount);
    // The grid cases compare the whole of flags, so an extra stage or Lab conversion falls through
    // to the full routine: Grid and Curves1 with 3 inputs and 4 outputs take evalPrelinGrid<3>,
    // and adding Curves2 moves them to evalFull<3, 4>.
    if (stages == 0)
        evaluator = (si >= 0 && so >= 0) ? CopyRoutines[si][so] : evalCopy<0, 0>;
    else if (flags == Grid)
        evaluator = evalGridOnly;
    else if (flags == (Grid | Curves1))
        evaluator = (si >= 0 && so >= 0) ? PrelinGridRoutines[si] : evalPrelinGrid<0>;
    else
        evaluator = fullRoutine(inputCount, outputCount);
}

bool cLUT::IsGridOnly() const
{
    return evaluator == evalGridOnly;
}

} // namespace Pelor::CMM

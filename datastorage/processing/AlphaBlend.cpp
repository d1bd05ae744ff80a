/*
 * Merges two alpha channels of a tile part into one by the union p + q - p q, where q is the
 * second sample times the clamped opacity, after working out from uniform inputs how little needs
 * computing. classifyPath either settles the part with one of the inputs or picks an
 * AlphaBlendPath; the caller carries that path to processPart, and processPath runs it on a vector
 * kernel where the part fits and in a scalar loop otherwise. The object remembers no choice
 * between the two calls, but both read clampedOpacity_, so the opacity must not change between
 * classifying a part and processing it.
 */
#include "datastorage/processing/AlphaBlend.h"

#include "datastorage/processing/OperationFactory.h"
#include "datastorage/simd/AlphaBlendKernels.h"

#include <algorithm>

namespace Pelor::DataStorage {

namespace {

template <int T>
inline float unit(ElementType_t<T> x)
{
    // Multiplying by the reciprocal can differ from a division in the last bit, so the form
    // matters for agreement with the kernels. A float sample passes through unchanged, even
    // outside 0..1.
    if constexpr (T == -1)
        return float(x) * kInv255f;
    else if constexpr (T == -2)
        return float(x) * kInv65535f;
    else
        return x;
}

// Sum and product are rounded separately before the subtraction. An equal formula such as p + q (1
// - p) may round differently and break the bit-for-bit match with the kernels. For p = q = 0.5 it
// gives 1 - 0.25 = 0.75.
inline float unite(float p, float q)
{
    const float sum = p + q;
    const float product = p * q;
    return sum - product;
}

template <int T>
inline ElementType_t<T> store(float r)
{
    // A float result is stored as computed, with no rounding or clamping. An 8-bit 0.75 becomes
    // trunc(191.25 + 0.5) = 191.
    if constexpr (T == -3)
        return r;
    else
        return floatToInt<ElementType_t<T>, ElementOf<T>::full>(r);
}

// Samples of the float block that carries a uniform second alpha into the
// union kernel: one tile.
constexpr size_t kUniformBlock = 64 * 64;

} // namespace

template <int T0, int T1, int T2>
DataProcessing_alpha_blend<T0, T1, T2>::DataProcessing_alpha_blend()
{
    // The base class starts opacity_ at 0, while clampedOpacity_ starts at 1; this keeps opacity()
    // in step with the value the blend computes with.
    opacity_ = 1.0f;
}

template <int T0, int T1, int T2>
void DataProcessing_alpha_blend<T0, T1, T2>::setOpacity(float opacity)
{
    opacity_ = opacity;
    clampedOpacity_ = clampOpacity(opacity);
}

template <int T0, int T1, int T2>
int DataProcessing_alpha_blend<T0, T1, T2>::argType(unsigned index) const
{
    return argTypeAt<T0, T1, T2>(index);
}

template <int T0, int T1, int T2>
bool DataProcessing_alpha_blend<T0, T1, T2>::isTrivial() const
{
    // At 0 even varying parts can be answered with input 1, and at 1 they can take the FullOpacity
    // path, so asking for each part pays off. At 0.5 a part without uniform inputs goes
    // unclassified and runs General, which is right for it.
    return clampedOpacity_ == 0.0f || clampedOpacity_ == 1.0f;
}

template <int T0, int T1, int T2>
ElementType_t<T2> DataProcessing_alpha_blend<T0, T1, T2>::weigh(ElementType_t<T2> x) const
{
    const float o = clampedOpacity_;
    if constexpr (T2 == -1) {
        const uint32_t oi = uint32_t(int32_t(o * 255.0f + 0.5f));
        return uint8_t((oi * x + 127u) / 255u);
    } else if constexpr (T2 == -2) {
        const uint32_t oi = uint32_t(int32_t(o * 65535.0f + 0.5f));
        return uint16_t((oi * x + 32767u) / 65535u);
    } else {
        return o * x;
    }
}

template <int T0, int T1, int T2>
int DataProcessing_alpha_blend<T0, T1, T2>::classify(const void* u1, const void* u2)
{
    AlphaBlendPath path;
    return classifyPath(u1, u2, path);
}

template <int T0, int T1, int T2>
int DataProcessing_alpha_blend<T0, T1, T2>::classifyPart(int count, const void* const u[], int& path)
{
    if (count != 2)
        return BaseDataProcessing::classifyPart(count, u, path);
    AlphaBlendPath p;
    const int result = classifyPath(u[0], u[1], p);
    path = int(p);
    return result;
}

template <int T0, int T1, int T2>
void DataProcessing_alpha_blend<T0, T1, T2>::process(void* dst, const void* src1, const void* src2,
                                                     const int size[2], int)
{
    processPath(dst, src1, src2, size, AlphaBlendPath::General);
}

template <int T0, int T1, int T2>
void DataProcessing_alpha_blend<T0, T1, T2>::processPart(int count, void* dst, const void* const src[],
                                                         const int size[2], int tileNum, int path)
{
    if (count != 2) {
        BaseDataProcessing::processPart(count, dst, src, size, tileNum, path);
        return;
    }
    // The range test relies on the enumerators running without gaps from General to ScaleSecond. A
    // path added after ScaleSecond would run as General until this bound is moved.
    const bool known = path >= int(AlphaBlendPath::General) && path <= int(AlphaBlendPath::ScaleSecond);
    processPath(dst, src[0], src[1], size, known ? AlphaBlendPath(path) : AlphaBlendPath::General);
}

// Tests run from the cheapest answer to the most general: opacity 0, then a uniform first input,
// then a uniform second one. The path matters only with a result of 0 or -1, since 1 and 2 need no
// processing.
template <int T0, int T1, int T2>
int DataProcessing_alpha_blend<T0, T1, T2>::classifyPath(const void* u1, const void* u2,
                                                         AlphaBlendPath& path) const
{
    path = AlphaBlendPath::General;
    using A = ElementType_t<T1>;
    using B = ElementType_t<T2>;
    const float o = clampedOpacity_;
    // The weighed second alpha is 0 everywhere, so the union is the first input whatever either
    // tile holds.
    if (o == 0.0f)
        return 1;
    // Over a full a1 a float union is computed: (a1 + s) - a1 s is not
    // always 1 in single precision, and a tile of mixed alpha stores what
    // the formula gives.
    constexpr bool floatResult = T0 == ElementType::Float;
    if (u1) {
        const A a = *static_cast<const A*>(u1);
        if (a == ElementOf<T1>::full && !floatResult)
            return 1;
        if (a == A(0)) {
            if (u2) {
                // Input 2 stands for the result only when nothing is left to weigh or convert.
                // With 8-bit types, a1 = 0 and a2 = 200, opacity 1 answers 2, while opacity 0.5
                // answers -1 and the computed value is 100.
                if (o == 1.0f && T0 == T2)
                    return 2;
                path = AlphaBlendPath::UniformResult;
                return -1;
            }
            path = AlphaBlendPath::ScaleSecond;
            return 0;
        }
    }
    if (!u2) {
        // Reached with a varying second input and a first input that is varying or did not settle
        // the part above.
        path = o == 1.0f ? AlphaBlendPath::FullOpacity : AlphaBlendPath::General;
        return 0;
    }
    const B b = *static_cast<const B*>(u2);
    if (b == B(0))
        return 1;
    if (b == ElementOf<T2>::full && o == 1.0f)
        return 2;
    path = AlphaBlendPath::UniformSecond;
    // With both inputs uniform one sample is enough. The driver then asks for a {1, 1} part, which
    // is too narrow for the kernels and runs the scalar UniformSecond loop.
    return u1 ? -1 : 0;
}

template <int T0, int T1, int T2>
void DataProcessing_alpha_blend<T0, T1, T2>::processPath(void* dst, const void* src1, const void* src2,
                                                         const int size[2], AlphaBlendPath path) const
{
    using D = ElementType_t<T0>;
    using A = ElementType_t<T1>;
    using B = ElementType_t<T2>;
    const float o = clampedOpacity_;
    const int w = size[0];
    const int h = size[1];
    // Rows lie 64 elements apart whatever the part's width. A part 4096 wide has height 1, so it
    // uses row 0 only.
    auto rowD = [dst](int y) { return static_cast<D*>(dst) + y * 64; };
    auto rowA = [src1](int y) { return static_cast<const A*>(src1) + y * 64; };
    auto rowB = [src2](int y) { return static_cast<const B*>(src2) + y * 64; };

    // Parts that fit vectorKernelFits go to the kernels of
    // simd/AlphaBlendKernels.h, fed so that they compute what the loops
    // below compute bit for bit: a uniform second alpha as its weighed value
    // in a float block (the union kernel's float input is used as loaded), a
    // uniformly zero first alpha as a zero float block. Every path weighs
    // the second alpha as the general loop does (a2 x opacity in single
    // precision), so a uniform tile gives what a varying one gives.
    if (vectorKernelFits(size)) {
        switch (path) {
        case AlphaBlendPath::General:
            Simd::AlphaBlendFn::applyOpacity<T0, T1, T2>(size, o, dst, src1, src2);
            return;
        case AlphaBlendPath::FullOpacity:
            Simd::AlphaBlendFn::apply<T0, T1, T2>(size, dst, src1, src2);
            return;
        case AlphaBlendPath::UniformSecond: {
            // Counts the elements from the first sample to the last, including the gaps between
            // rows: a 32 x 32 part needs 31 x 64 + 32 = 2016, a full tile passed as one row
            // exactly 4096. A larger extent would overrun the stack block, so it leaves the switch
            // for the scalar loop.
            const size_t extent = size_t(h - 1) * 64 + size_t(w);
            if (extent > kUniformBlock)
                break;
            alignas(16) float block[kUniformBlock];
            std::fill_n(block, extent, unit<T2>(*static_cast<const B*>(src2)) * o);
            // The opacity is already in the block, so this must be the kernel without opacity;
            // applyOpacity would weigh the second alpha twice.
            Simd::AlphaBlendFn::apply<T0, T1, ElementType::Float>(size, dst, src1, block);
            return;
        }
        case AlphaBlendPath::ScaleSecond: {
            // The union with a zero block: what the general loop computes
            // for a first alpha of zero.
            const size_t extent = size_t(h - 1) * 64 + size_t(w);
            if (extent > kUniformBlock)
                break;
            alignas(16) float zeros[kUniformBlock] = {};
            // Here the second input is still unweighed, so the kernel has to apply the opacity
            // itself.
            Simd::AlphaBlendFn::applyOpacity<T0, ElementType::Float, T2>(size, o, dst, zeros, src2);
            return;
        }
        case AlphaBlendPath::UniformResult:
            // One value serves the whole part, so the plain fill below handles it at any size.
            break;
        }
    }

    switch (path) {
    case AlphaBlendPath::General:
        for (int y = 0; y < h; ++y) {
            D* d = rowD(y);
            const A* a = rowA(y);
            const B* b = rowB(y);
            for (int x = 0; x < w; ++x) {
                // The weighing stays in single precision with no rounding back to the type of the
                // second input, which would shift results away from the other paths.
                const float q = unit<T2>(b[x]) * o;
                d[x] = store<T0>(unite(unit<T1>(a[x]), q));
            }
        }
        break;
    case AlphaBlendPath::UniformSecond: {
        // Read before the first write, because dst may be the buffer of src2 and the loop would
        // overwrite the sample.
        const float q = unit<T2>(*static_cast<const B*>(src2)) * o;
        for (int y = 0; y < h; ++y) {
            D* d = rowD(y);
            const A* a = rowA(y);
            for (int x = 0; x < w; ++x)
                d[x] = store<T0>(unite(unit<T1>(a[x]), q));
        }
        break;
    }
    case AlphaBlendPath::FullOpacity:
        for (int y = 0; y < h; ++y) {
            D* d = rowD(y);
            const A* a = rowA(y);
            const B* b = rowB(y);
            for (int x = 0; x < w; ++x)
                d[x] = store<T0>(unite(unit<T1>(a[x]), unit<T2>(b[x])));
        }
        break;
    case AlphaBlendPath::UniformResult: {
        // The union with a zero first alpha is the weighed second one.
        const D v = store<T0>(unite(0.0f, unit<T2>(*static_cast<const B*>(src2)) * o));
        for (int y = 0; y < h; ++y) {
            D* d = rowD(y);
            for (int x = 0; x < w; ++x)
                d[x] = v;
        }
        break;
    }
    case AlphaBlendPath::ScaleSecond:
        for (int y = 0; y < h; ++y) {
            D* d = rowD(y);
            const B* b = rowB(y);
            for (int x = 0; x < w; ++x)
                d[x] = store<T0>(unite(0.0f, unit<T2>(b[x]) * o));
        }
        break;
    }
}

PELOR_INSTANTIATE_FAMILY_3(DataProcessing_alpha_blend)

BaseDataProcessing::ptr_t createDataProcessing_alpha_blend(int dstType, int src1Type, int src2Type)
{
    return createDataProcessing<DataProcessing_alpha_blend>(dstType, src1Type, src2Type);
}

} // namespace Pelor::DataStorage

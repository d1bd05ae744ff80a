// Element-type conversion: the twelve formulas of SampleConversion.h, the
// same-type copies, and the dispatch by type pair and buffer layout (see
// ConvertMemory.h). The pair and the layout are chosen once per call; every
// conversion is then a plain counted loop.

#include "datastorage/conversions/ConvertMemory.h"

#include "datastorage/core/ElementTypes.h"
#include "datastorage/core/Log.h"
#include "datastorage/conversions/SampleConversion.h"
#include "datastorage/simd/ConvertRow.h"
#include "datastorage/simd/InterleaveKernels.h"
#include "datastorage/simd/SimdLevel.h"

#include <cstdint>
#include <cstring>

namespace Pelor::DataStorage {

namespace {

// Buffers may be interleaved at any byte offset, so elements are moved with
// memcpy, which compiles to plain loads and stores.
template <class T>
inline T loadAs(const uint8_t* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class T>
inline void storeAs(uint8_t* p, T v)
{
    std::memcpy(p, &v, sizeof v);
}

constexpr bool hasVectorRow(int d, int s)
{
    return d != s && d >= -3 && s >= -3;
}

// One contiguous run: the vector converter first where the pair has one.
template <int D, int S>
void convertRun(uint8_t* dst, const uint8_t* src, int64_t count)
{
    using DT = ElementType_t<D>;
    using ST = ElementType_t<S>;
    int64_t i = 0;
    if constexpr (hasVectorRow(D, S)) {
        if (Simd::level() > 0) {
            // The row converters count in int; a huge run goes in slices.
            constexpr int64_t kSlice = int64_t(1) << 30;
            while (count - i >= 16) {
                const int n = int(count - i < kSlice ? count - i : kSlice);
                i += Simd::convertRow<D, S>(n, dst + i * int64_t(sizeof(DT)), src + i * int64_t(sizeof(ST)));
            }
        }
    }
    for (; i < count; ++i)
        storeAs<DT>(dst + i * int64_t(sizeof(DT)), convertSample<D, S>(loadAs<ST>(src + i * int64_t(sizeof(ST)))));
}

// Element loops over any steps and strides, without the vector converter.
template <int D, int S>
void convertStrided(uint8_t* dst, const uint8_t* src, int width, int height, int dstStep, int srcStep,
                    int dstStride, int srcStride)
{
    using DT = ElementType_t<D>;
    using ST = ElementType_t<S>;
    for (int y = 0; y < height; ++y) {
        uint8_t* d = dst + ptrdiff_t(y) * dstStride;
        const uint8_t* s = src + ptrdiff_t(y) * srcStride;
        for (int x = 0; x < width; ++x, d += dstStep, s += srcStep)
            storeAs<DT>(d, convertSample<D, S>(loadAs<ST>(s)));
    }
}

using RunFn = void (*)(uint8_t*, const uint8_t*, int64_t);
using StridedFn = void (*)(uint8_t*, const uint8_t*, int, int, int, int, int, int);

struct PairFns {
    RunFn run;
    StridedFn strided;
};

template <int D, int S>
constexpr PairFns pairFns()
{
    return {&convertRun<D, S>, &convertStrided<D, S>};
}

// Indexed by [-dst - 1][-src - 1]; the diagonal (same type) is handled by the
// copy routines.
constexpr int U8 = ElementType::UInt8, U16 = ElementType::UInt16, F32 = ElementType::Float,
              F64 = ElementType::Double;
const PairFns kPairs[4][4] = {
    {{nullptr, nullptr}, pairFns<U8, U16>(), pairFns<U8, F32>(), pairFns<U8, F64>()},
    {pairFns<U16, U8>(), {nullptr, nullptr}, pairFns<U16, F32>(), pairFns<U16, F64>()},
    {pairFns<F32, U8>(), pairFns<F32, U16>(), {nullptr, nullptr}, pairFns<F32, F64>()},
    {pairFns<F64, U8>(), pairFns<F64, U16>(), pairFns<F64, F32>(), {nullptr, nullptr}},
};

// Byte copies between interleaved pixels of 2 to 4 bytes and a channel's
// tile rows (the common case of every image reader and writer): the SSSE3
// gather or scatter where the processor has it, then a plain loop for the
// pixels it leaves.
bool copyBytesInterleaved(uint8_t* dst, const uint8_t* src, int width, int height, int dstStep, int srcStep,
                          int dstStride, int srcStride)
{
    const bool gather = dstStep == 1 && srcStep >= 2 && srcStep <= 4;
    const bool scatter = srcStep == 1 && dstStep >= 2 && dstStep <= 4;
    if (!gather && !scatter)
        return false;
    const bool vector = Simd::hasSSSE3();
    for (int y = 0; y < height; ++y) {
        uint8_t* d = dst + ptrdiff_t(y) * dstStride;
        const uint8_t* s = src + ptrdiff_t(y) * srcStride;
        int x = 0;
        if (vector)
            x = gather ? Simd::gatherBytes(srcStep, width, d, s) : Simd::scatterBytes(dstStep, width, d, s);
        for (; x < width; ++x)
            d[ptrdiff_t(x) * dstStep] = s[ptrdiff_t(x) * srcStep];
    }
    return true;
}

// Same-type copy of elements of Size bytes over any layout.
template <int Size>
void copyStrided(uint8_t* dst, const uint8_t* src, int width, int height, int dstStep, int srcStep, int dstStride,
                 int srcStride)
{
    if (Size == 1 && copyBytesInterleaved(dst, src, width, height, dstStep, srcStep, dstStride, srcStride))
        return;
    for (int y = 0; y < height; ++y) {
        uint8_t* d = dst + ptrdiff_t(y) * dstStride;
        const uint8_t* s = src + ptrdiff_t(y) * srcStride;
        for (int x = 0; x < width; ++x, d += dstStep, s += srcStep)
            std::memcpy(d, s, Size);
    }
}

void copyStridedAnySize(uint8_t* dst, const uint8_t* src, int size, int width, int height, int dstStep, int srcStep,
                        int dstStride, int srcStride)
{
    for (int y = 0; y < height; ++y) {
        uint8_t* d = dst + ptrdiff_t(y) * dstStride;
        const uint8_t* s = src + ptrdiff_t(y) * srcStride;
        for (int x = 0; x < width; ++x, d += dstStep, s += srcStep)
            std::memcpy(d, s, size_t(size));
    }
}

void reportUnsupported(int dstType, int srcType)
{
    qCCritical(logCategory, "can't convert memory for src type: %d, dst type: %d\n", srcType, dstType);
}

bool isValidType(int type)
{
    return type > 0 || isStandardElementType(type);
}

} // namespace

bool canConvert(int dstType, int srcType)
{
    if (dstType == srcType)
        return isValidType(dstType);
    return isStandardElementType(dstType) && isStandardElementType(srcType);
}

bool convertMemory(void* dst, const void* src, int dstType, int srcType, int count)
{
    if (!canConvert(dstType, srcType)) {
        reportUnsupported(dstType, srcType);
        return false;
    }
    if (count <= 0)
        return true;
    auto* d = static_cast<uint8_t*>(dst);
    auto* s = static_cast<const uint8_t*>(src);
    if (dstType == srcType) {
        std::memcpy(d, s, size_t(count) * size_t(elementTypeSize(dstType)));
        return true;
    }
    kPairs[-dstType - 1][-srcType - 1].run(d, s, count);
    return true;
}

bool convertMemory2D(void* dst, const void* src, int dstType, int srcType, int width, int height, int dstStep,
                     int srcStep, int dstStride, int srcStride)
{
    if (!canConvert(dstType, srcType)) {
        reportUnsupported(dstType, srcType);
        return false;
    }
    if (width <= 0 || height <= 0)
        return true;
    auto* d = static_cast<uint8_t*>(dst);
    auto* s = static_cast<const uint8_t*>(src);
    const int dstSize = elementTypeSize(dstType);
    const int srcSize = elementTypeSize(srcType);
    const bool contiguous = dstStep == dstSize && srcStep == srcSize;
    const bool packed = contiguous && int64_t(dstStride) == int64_t(width) * dstSize &&
                        int64_t(srcStride) == int64_t(width) * srcSize;

    if (dstType == srcType) {
        if (packed) {
            std::memcpy(d, s, size_t(width) * size_t(height) * size_t(dstSize));
        } else if (contiguous) {
            for (int y = 0; y < height; ++y)
                std::memcpy(d + ptrdiff_t(y) * dstStride, s + ptrdiff_t(y) * srcStride, size_t(width) * size_t(dstSize));
        } else {
            switch (dstSize) {
            case 1:
                copyStrided<1>(d, s, width, height, dstStep, srcStep, dstStride, srcStride);
                break;
            case 2:
                copyStrided<2>(d, s, width, height, dstStep, srcStep, dstStride, srcStride);
                break;
            case 4:
                copyStrided<4>(d, s, width, height, dstStep, srcStep, dstStride, srcStride);
                break;
            case 8:
                copyStrided<8>(d, s, width, height, dstStep, srcStep, dstStride, srcStride);
                break;
            default:
                copyStridedAnySize(d, s, dstSize, width, height, dstStep, srcStep, dstStride, srcStride);
                break;
            }
        }
        return true;
    }

    const PairFns& fns = kPairs[-dstType - 1][-srcType - 1];
    if (packed) {
        fns.run(d, s, int64_t(width) * height);
    } else if (contiguous) {
        for (int y = 0; y < height; ++y)
            fns.run(d + ptrdiff_t(y) * dstStride, s + ptrdiff_t(y) * srcStride, width);
    } else {
        fns.strided(d, s, width, height, dstStep, srcStep, dstStride, srcStride);
    }
    return true;
}

} // namespace Pelor::DataStorage

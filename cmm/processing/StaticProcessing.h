/*
 * Converts pixel runs between two layouts fixed at compile time. makeStatic builds a
 * tDefCMMProcessing for one pair of words around a shared transform, and the static tables list
 * these factories beside their words. Its transform() hands the run to the transform's accelerated
 * path when that path fits the pair, and otherwise to tStaticProcessor::Run, which unpacks each
 * pixel into 16-bit working values, evaluates the transform and packs the result.
 */
#pragma once
// The static processings: one template instance per fixed pair of format
// words, unpacking and packing inline. Included only by the files that
// instantiate them.

#include "cmm/pixel/FastPaths.h"
#include "cmm/pixel/RunRows.h"
#include "cmm/processing/CMMProcessing.h"

namespace Pelor::CMM {

template <class In, class Out>
struct tStaticProcessor {
    static void Run(const void* src, void* dst, int count, const cXForm& xform)
    {
        constexpr int C = In::ExtraSlot, K = Out::F::Colors;
        constexpr int extrasIn = In::F::Extras, extrasOut = Out::F::Extras;
        uint16_t vin[Detail::WorkingSlots] = {}, vout[Detail::WorkingSlots] = {};
        // Extras the output has and the input lacks are preset to full. With no extras in and one
        // out, RGB to RGBA sets vin[3] to 0xFFFF. Unpack never writes that slot, so setting it
        // once before the loop is enough.
        for (int s = C + extrasIn; s < C + extrasOut; ++s)
            vin[s] = 0xFFFF;
        if (count <= 0)
            return;
        Detail::RunThroughRows(static_cast<const uint8_t*>(src), static_cast<uint8_t*>(dst), size_t(count),
            size_t(In::F::PixelSize), size_t(Out::F::PixelSize), [&](const uint8_t* s, uint8_t* d, size_t n) {
                for (size_t i = 0; i < n; ++i) {
                    s = In::Unpack(s, vin);
                    xform.Transform(vin, vout);
                    // Extras bypass the transform. The slots differ because input extras start at
                    // 3 or later while output extras follow the colours directly: from RGBA to
                    // gray with alpha, vin[3] goes to vout[1].
                    for (int e = 0; e < extrasOut; ++e)
                        vout[K + e] = vin[C + e];
                    d = Out::Pack(vout, d);
                }
            });
    }
};

} // namespace Pelor::CMM

namespace Pelor::DataStorage {

template <uint32_t In, uint32_t Out>
class tDefCMMProcessing final : public CMM::cProcessing,
                                public CMM::tStaticProcessor<Detail::tInputConv<In>, Detail::tOutputConv<Out>> {
public:
    explicit tDefCMMProcessing(const CMM::cXForm::ptr_t& transform) { xformHandle = transform; }

    void transform(const void* src, void* dst, int count) override
    {
        const CMM::cXForm* t = xformHandle.get();
        if (!t || !t->IsUsable() || count <= 0)
            return;
        // The accelerated runs follow the engine's Lab rules, which differ
        // from the pixel storage's: only for words that are not Lab.
        constexpr bool noLab = !CMM::tColorFormat<In>::IsLab && !CMM::tColorFormat<Out>::IsLab;
        // The path works on raw pixel bytes, so the transform's own words must equal this pair;
        // otherwise the bytes would be read in another layout.
        if (noLab && t->fastPath && t->inputFormat == In && t->outputFormat == Out) {
            const CMM::Detail::sFastPath& fast = *t->fastPath;
            CMM::Detail::RunThroughRows(static_cast<const uint8_t*>(src), static_cast<uint8_t*>(dst), size_t(count),
                size_t(CMM::tColorFormat<In>::PixelSize), size_t(CMM::tColorFormat<Out>::PixelSize),
                [&](const uint8_t* s, uint8_t* d, size_t n) { fast.Run(*t, s, d, n); });
            return;
        }
        this->Run(src, dst, count, *t);
    }
};

namespace Detail {

using StaticFactory = CMM::cProcessing* (*)(const CMM::cXForm::ptr_t&);

// in and out must equal the template arguments behind make, since the processing takes its layout
// from those arguments and not from this record.
struct StaticEntry {
    uint32_t in, out;
    StaticFactory make;
};

template <uint32_t In, uint32_t Out>
CMM::cProcessing* makeStatic(const CMM::cXForm::ptr_t& t)
{
    // The caller owns the new object.
    return new tDefCMMProcessing<In, Out>(t);
}

// The words of the static processings.
inline constexpr uint32_t IntegerWords[16] = {327689, 327690, 327817, 327818, 393241, 393242, 393369, 393370, 524321,
    524322, 524449, 524450, 262169, 262170, 262297, 262298};
// StaticFloat divides its index by 8 and StaticReversed reaches these words at i - 16, so a longer
// list needs both index calculations changed.
inline constexpr uint32_t FloatWords[8] = {327688, 327816, 393240, 393368, 524320, 524448, 262168, 262296};

} // namespace Detail
} // namespace Pelor::DataStorage

/*
 * Routes the drivers' calls for the combiner modes to the frame's two virtuals, classifyInputs and
 * run, leaving the blend arithmetic to the templates. The input count fixed at construction
 * decides which overload is forwarded. Opacity has to be set before a run, because both virtuals
 * work from the clamped copy.
 */
#include "datastorage/blend/CombinerOperation.h"

#include "datastorage/core/ElementTypes.h"

#include <stdexcept>

namespace Pelor::DataStorage {

CombinerOperation::CombinerOperation(int inputs, int t0, int t1, int t3, int t4)
    : inputs_(inputs), t0_(t0), t1_(t1), t3_(t3), t4_(t4)
{
    // Agrees with the initialiser of clampedOpacity_, the copy the arithmetic reads, so the two
    // must change together.
    opacity_ = 1.0f;
}

void CombinerOperation::setOpacity(float opacity)
{
    opacity_ = opacity;
    clampedOpacity_ = clampOpacity(opacity);
}

bool CombinerOperation::isTrivial() const
{
    return clampedOpacity_ == 0.0f;
}

int CombinerOperation::argType(unsigned index) const
{
    const int types[] = {t0_, t1_, t1_, t3_, t4_, ElementType::Float};
    // With four inputs, index 5 gives 0, not x3's float code.
    return index < unsigned(inputs_ + 1) ? types[index] : 0;
}

int CombinerOperation::classify(const void* x1, const void* a1, const void* x2, const void* a2)
{
    if (inputs_ != 4)
        return BaseDataProcessing::classify(x1, a1, x2, a2);
    const void* const u[4] = {x1, a1, x2, a2};
    return classifyInputs(u, 4);
}

int CombinerOperation::classify(const void* x1, const void* a1, const void* x2, const void* a2, const void* x3)
{
    if (inputs_ != 5)
        return BaseDataProcessing::classify(x1, a1, x2, a2, x3);
    const void* const u[5] = {x1, a1, x2, a2, x3};
    return classifyInputs(u, 5);
}

void CombinerOperation::process(void* dst, const void* x1, const void* a1, const void* x2, const void* a2,
                                const int size[2], int)
{
    // A call with the other input count leaves dst untouched.
    if (inputs_ == 4)
        run(dst, x1, a1, x2, a2, nullptr, size);
}

void CombinerOperation::process(void* dst, const void* x1, const void* a1, const void* x2, const void* a2,
                                const void* x3, const int size[2], int)
{
    if (inputs_ == 5)
        run(dst, x1, a1, x2, a2, x3, size);
}

void requireBackdropTypes(int x1Type, int a1Type)
{
    // Codes -1 and -2 throw although each is valid alone.
    if (x1Type != a1Type)
        throw std::logic_error("Assert x1 channelType same as a1 channelType");
}

} // namespace Pelor::DataStorage

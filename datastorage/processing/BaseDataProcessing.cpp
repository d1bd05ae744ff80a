#include "datastorage/processing/BaseDataProcessing.h"

#include "datastorage/simd/SimdLevel.h"

namespace Pelor::DataStorage {

BaseDataProcessing::~BaseDataProcessing() = default;

void BaseDataProcessing::setOpacity(float opacity)
{
    opacity_ = opacity;
}

bool BaseDataProcessing::isTrivial() const
{
    return false;
}

int BaseDataProcessing::classify(const void* u1)
{
    return u1 ? -1 : 0;
}

int BaseDataProcessing::classify(const void* u1, const void* u2)
{
    return u1 && u2 ? -1 : 0;
}

int BaseDataProcessing::classify(const void* u1, const void* u2, const void* u3)
{
    return u1 && u2 && u3 ? -1 : 0;
}

int BaseDataProcessing::classify(const void* u1, const void* u2, const void* u3, const void* u4)
{
    return u1 && u2 && u3 && u4 ? -1 : 0;
}

int BaseDataProcessing::classify(const void* u1, const void* u2, const void* u3, const void* u4, const void* u5)
{
    return u1 && u2 && u3 && u4 && u5 ? -1 : 0;
}

void BaseDataProcessing::process(void*, const void*, const int[2], int) {}

void BaseDataProcessing::process(void*, const void*, const void*, const int[2], int) {}

void BaseDataProcessing::process(void*, const void*, const void*, const void*, const int[2], int) {}

void BaseDataProcessing::process(void*, const void*, const void*, const void*, const void*, const int[2], int) {}

void BaseDataProcessing::process(void*, const void*, const void*, const void*, const void*, const void*,
                                 const int[2], int)
{
}

bool vectorKernelFits(const int size[2])
{
    return size[0] >= 2 && size[0] % 16 == 0 && Simd::level() > 0;
}

} // namespace Pelor::DataStorage

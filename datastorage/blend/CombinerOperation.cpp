#include "datastorage/blend/CombinerOperation.h"

#include <stdexcept>

namespace Pelor::DataStorage {

CombinerOperation::CombinerOperation()
{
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

void requireBackdropTypes(int x1Type, int a1Type)
{
    if (x1Type != a1Type)
        throw std::logic_error("Assert x1 channelType same as a1 channelType");
}

} // namespace Pelor::DataStorage

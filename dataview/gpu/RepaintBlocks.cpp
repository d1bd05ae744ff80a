// Saturated integer conversions and the 8-pixel repaint blocks of overlays.

#include "dataview/gpu/RepaintBlocks.h"

#include <cmath>

namespace Pelor::GPU {

namespace RepaintBlocksDetail {
namespace {

int saturate(double v)
{
    if (std::isnan(v))
        return 0;
    if (v <= -double(kMaxViewCoordinate))
        return -kMaxViewCoordinate;
    if (v >= double(kMaxViewCoordinate))
        return kMaxViewCoordinate;
    return int(v);
}

// Rounds down to a multiple of 8 (toward minus infinity).
int floor8(int v)
{
    return v & ~7;
}

} // namespace
} // namespace RepaintBlocksDetail

int floorToInt(double v)
{
    return RepaintBlocksDetail::saturate(std::floor(v));
}

int ceilToInt(double v)
{
    return RepaintBlocksDetail::saturate(std::ceil(v));
}

int roundToInt(double v)
{
    return RepaintBlocksDetail::saturate(std::round(v));
}

IRect outerIntRect(const DRect& r)
{
    return {floorToInt(r.left), floorToInt(r.top), ceilToInt(r.right), ceilToInt(r.bottom)};
}

IRect roundIntRect(const DRect& r)
{
    return {roundToInt(r.left), roundToInt(r.top), roundToInt(r.right), roundToInt(r.bottom)};
}

IRect widenToRepaintBlocks(const IRect& r)
{
    using RepaintBlocksDetail::floor8;
    return {floor8(r.left - 1), floor8(r.top - 1), floor8(r.right) + 8, floor8(r.bottom) + 8};
}

} // namespace Pelor::GPU

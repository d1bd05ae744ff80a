/*
 * Supplies the fallback behaviour of a pixel operation and turns the drivers' calls, which pass a
 * count and an array of pointers, into calls of the classify and process overloads with that many
 * inputs. A family normally overrides just the overloads of its own input count, and the virtual
 * call leads there. Families with several paths override classifyPart and processPart as well.
 */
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
    // A uniform input is taken to give a uniform result. A family whose result also depends on the
    // sample's position must override this.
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

// An overload the family does not override leaves the destination untouched and reports nothing.
void BaseDataProcessing::process(void*, const void*, const int[2], int) {}

void BaseDataProcessing::process(void*, const void*, const void*, const int[2], int) {}

void BaseDataProcessing::process(void*, const void*, const void*, const void*, const int[2], int) {}

void BaseDataProcessing::process(void*, const void*, const void*, const void*, const void*, const int[2], int) {}

void BaseDataProcessing::process(void*, const void*, const void*, const void*, const void*, const void*,
                                 const int[2], int)
{
}

int BaseDataProcessing::classifyPart(int count, const void* const u[], int& path)
{
    // Set before the dispatch, so the caller's path is defined even for families that know nothing
    // of paths.
    path = 0;
    switch (count) {
    case 1:
        return classify(u[0]);
    case 2:
        return classify(u[0], u[1]);
    case 3:
        return classify(u[0], u[1], u[2]);
    case 4:
        return classify(u[0], u[1], u[2], u[3]);
    default:
        // Every count outside 1..4 lands here and reads five entries, so the array must hold five.
        return classify(u[0], u[1], u[2], u[3], u[4]);
    }
}

void BaseDataProcessing::processPart(int count, void* dst, const void* const src[], const int size[2], int tileNum,
                                     int)
{
    switch (count) {
    case 1:
        process(dst, src[0], size, tileNum);
        break;
    case 2:
        process(dst, src[0], src[1], size, tileNum);
        break;
    case 3:
        process(dst, src[0], src[1], src[2], size, tileNum);
        break;
    case 4:
        process(dst, src[0], src[1], src[2], src[3], size, tileNum);
        break;
    default:
        process(dst, src[0], src[1], src[2], src[3], src[4], size, tileNum);
        break;
    }
}

bool vectorKernelFits(const int size[2])
{
    // The lower bound rules out width 0, which is also a multiple of 16. A 4096 x 1 part
    // qualifies, a 24-wide one does not; the height is not looked at.
    return size[0] >= 2 && size[0] % 16 == 0 && Simd::level() > 0;
}

} // namespace Pelor::DataStorage

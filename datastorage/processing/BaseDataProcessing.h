#pragma once

// The interface of every per-tile pixel operation.
//
// An operation knows the element types of its channel arguments (0 the
// destination, 1..N the inputs), may tell the result of a tile part from the
// uniform values of its input tiles without computing it (classify), and
// computes a rectangular part of one 64 x 64 tile (process). The tile drivers
// (TileDrivers.h) call the classify/process pair of their input count.
//
// Tile data as process sees it: every pointer addresses the part's top-left
// element inside a tile of its channel; rows lie 64 elements apart; size is
// {width, height}. A part a whole tile wide arrives as one row of 64 x height
// elements with height 1, so width may exceed 64. The destination may be the
// very buffer of an input.
//
// Results of classify:
//    0  compute: process runs on the part
//   -1  one value over the whole part: the driver runs process once with
//       size {1, 1} into a scratch element and fills the part with it
//   -2  skip: the destination keeps its content
//    k  (1..N) the result is input k (converted to the destination's type)
// Any other negative value counts as 0.
//
// The drivers call classify and process through classifyPart and
// processPart. A family that computes a part in one of several ways chosen
// from the uniform inputs (a path) answers the path from classifyPart and
// takes it in processPart, so the choice travels with the calls and one
// object may serve several runs on several threads at once; the defaults
// answer path 0 and call classify and process. Older families still keep
// their choice in the object between classify and process: such an object
// serves one driver run at a time. Because classify is skipped for parts
// without a uniform input while isTrivial is false, process must give the
// right result without a preceding classify (path 0).

#include "datastorage/core/RefCounted.h"

namespace Pelor::DataStorage {

// The answer of argType for a family whose channel arguments have the element
// types Types, in order: 0 past the last one.
template <int... Types>
constexpr int argTypeAt(unsigned index)
{
    constexpr int types[] = {Types...};
    return index < sizeof...(Types) ? types[index] : 0;
}

class BaseDataProcessing : public RefCounted<MultiThreadedLocks> {
public:
    using ptr_t = SharedPtr<BaseDataProcessing>;

    ~BaseDataProcessing() override;

    BaseDataProcessing(const BaseDataProcessing&) = delete;
    BaseDataProcessing& operator=(const BaseDataProcessing&) = delete;

    // Stores the opacity unchanged; families that use it clamp it in their
    // own setOpacity.
    virtual void setOpacity(float opacity);
    // The element type code of channel argument index; 0 past the last one
    // (families answer with argTypeAt below).
    virtual int argType(unsigned index) const = 0;
    // True makes the drivers consult classify for every part, not only for
    // parts with a uniform input tile. Asked once per driver run.
    virtual bool isTrivial() const;

    // Argument k points to input k's value when its tile is uniform, else it
    // is null. The defaults answer -1 when every argument is set, else 0.
    virtual int classify(const void* u1);
    virtual int classify(const void* u1, const void* u2);
    virtual int classify(const void* u1, const void* u2, const void* u3);
    virtual int classify(const void* u1, const void* u2, const void* u3, const void* u4);
    virtual int classify(const void* u1, const void* u2, const void* u3, const void* u4, const void* u5);

    // tileNum is the number of the destination tile. The defaults do nothing.
    virtual void process(void* dst, const void* s1, const int size[2], int tileNum);
    virtual void process(void* dst, const void* s1, const void* s2, const int size[2], int tileNum);
    virtual void process(void* dst, const void* s1, const void* s2, const void* s3, const int size[2], int tileNum);
    virtual void process(void* dst, const void* s1, const void* s2, const void* s3, const void* s4,
                         const int size[2], int tileNum);
    virtual void process(void* dst, const void* s1, const void* s2, const void* s3, const void* s4,
                         const void* s5, const int size[2], int tileNum);

    // The classification of a part with count (1..5) inputs, u[k] input k's
    // uniform value or null, and the path of the processPart call that
    // follows (0 unless the family has several).
    virtual int classifyPart(int count, const void* const u[], int& path);
    // process for count inputs src[0..count-1] on the path classifyPart gave
    // (0 when the part was not classified).
    virtual void processPart(int count, void* dst, const void* const src[], const int size[2], int tileNum,
                             int path);

    float opacity() const { return opacity_; }
    // A switch for the concrete family; false when created.
    bool flag() const { return flag_; }
    void setFlag(bool flag) { flag_ = flag; }

protected:
    BaseDataProcessing() = default;

    float opacity_ = 0.0f;
    bool flag_ = false;
};

// An opacity as the operations compute with it: clamped to 0..1, NaN as 0.
inline float clampOpacity(float opacity)
{
    if (!(opacity > 0.0f))
        return 0.0f;
    return opacity < 1.0f ? opacity : 1.0f;
}

// Whether a process call hands its block to its family's vector kernel: the
// width is at least 2 and a multiple of 16, and the SIMD level allows it.
bool vectorKernelFits(const int size[2]);

} // namespace Pelor::DataStorage

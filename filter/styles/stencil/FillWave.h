#pragma once

// Breadth-first flood fill, wave by wave over the 8 neighbours, whose
// acceptance and marking rules are virtual, and the three fills of the
// stencil style.
//
// fill marks the seed without testing it, then, for each point of the
// current wave in order and each neighbour in the order (-1,-1), (0,-1),
// (1,-1), (-1,0), (1,0), (-1,1), (0,1), (1,1), marks and queues every
// neighbour inside the image for which testPoint and then isFree hold. A
// seed outside the image marks nothing. The order is part of the result
// (running sums, first-come marks).

#include <cstdint>
#include <utility>
#include <vector>

namespace Stencil {

class s_fillWave {
public:
    s_fillWave(int width, int height) : width(width), height(height) {}
    virtual ~s_fillWave() = default;

    virtual void setPoint(int x, int y) = 0;
    virtual bool isFree(int x, int y) = 0;
    // Whether the fill may step from (fromX, fromY) onto (x, y).
    virtual bool testPoint(int x, int y, int fromX, int fromY) = 0;

    static void fill(s_fillWave& wave, int x, int y);

    int width;
    int height;
};

// Hysteresis: copies the source value of every pixel reached through
// source values >= threshold; free while the destination is negative.
class s_accPoint : public s_fillWave {
public:
    s_accPoint(int width, int height, const float* src, float* dst, float threshold)
        : s_fillWave(width, height), src(src), dst(dst), threshold(threshold)
    {
    }
    void setPoint(int x, int y) override { dst[at(x, y)] = src[at(x, y)]; }
    bool isFree(int x, int y) override { return dst[at(x, y)] < 0.0f; }
    bool testPoint(int x, int y, int, int) override { return src[at(x, y)] >= threshold; }

    const float* src;
    float* dst;
    float threshold;

private:
    size_t at(int x, int y) const { return size_t(y) * size_t(width) + size_t(x); }
};

// Local line support: marks, in a size x size mask around the centre, the
// pixels with source >= 1 reached by steps that never turn back towards
// the centre.
class s_MPoint : public s_fillWave {
public:
    s_MPoint(int width, int height, const float* src, uint8_t* mask, int centreX, int centreY)
        : s_fillWave(width, height), src(src), mask(mask), centreX(centreX), centreY(centreY)
    {
    }
    void setPoint(int x, int y) override { mask[cell(x, y)] = 1; }
    bool isFree(int x, int y) override { return mask[cell(x, y)] == 0; }
    bool testPoint(int x, int y, int fromX, int fromY) override
    {
        if (x - centreX > radius || centreX - x > radius || y - centreY > radius || centreY - y > radius)
            return false;
        if ((x - fromX) * (fromX - centreX) + (y - fromY) * (fromY - centreY) < 0)
            return false;
        return src[size_t(y) * size_t(width) + size_t(x)] >= 1.0f;
    }

    const float* src;
    uint8_t* mask;
    int size = 7;
    int radius = 3;
    int centreX;
    int centreY;

private:
    size_t cell(int x, int y) const { return size_t((x - centreX + radius) + (y - centreY + radius) * size); }
};

// Tone segment: labels the pixels whose source lies in low..high, counting
// them and summing their values; free while unlabelled (label < 0).
class s_addPoint : public s_fillWave {
public:
    s_addPoint(int width, int height, const float* src, int32_t* labels)
        : s_fillWave(width, height), src(src), labels(labels)
    {
    }
    void setPoint(int x, int y) override
    {
        const size_t i = at(x, y);
        labels[i] = label;
        ++count;
        sum += src[i];
    }
    bool isFree(int x, int y) override { return labels[at(x, y)] < 0; }
    bool testPoint(int x, int y, int, int) override
    {
        const float v = src[at(x, y)];
        return low <= v && v <= high;
    }

    const float* src;
    int32_t* labels;
    int32_t label = 0;
    int32_t count = 0;
    float sum = 0.0f;
    float low = 0.0f;
    float high = 0.0f;

private:
    size_t at(int x, int y) const { return size_t(y) * size_t(width) + size_t(x); }
};

} // namespace Stencil

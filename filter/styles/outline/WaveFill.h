#pragma once

// A wave fill over an image grid and its three visitors.
//
// fill(x, y) takes the seed (setPoint) and grows front by front: for every
// point F of the current front, in the order the points were added, and the
// eight neighbour offsets (-1,-1), (0,-1), (1,-1), (-1,0), (1,0), (-1,1),
// (0,1), (1,1), a neighbour N inside the grid is taken when testPoint(N, F)
// and then isFree(N) hold; taking calls setPoint(N) and appends N to the
// next front. Because setPoint may change what testPoint answers (a region's
// running mean), this order decides the result. After each complete front
// the cancel flag is read: fill returns false when it is set, true when the
// wave ran out of points. The fronts are kept between fills of one object.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Pelor::DataStorage {
class ProgressData;
}

namespace Outline {

struct WavePoint {
    int x, y;
};

class s_fillWave {
public:
    s_fillWave(Pelor::DataStorage::ProgressData* progress, int width, int height);
    virtual ~s_fillWave();
    s_fillWave(const s_fillWave&) = delete;
    s_fillWave& operator=(const s_fillWave&) = delete;

    bool fill(int x, int y);

protected:
    virtual void setPoint(int x, int y) = 0;
    virtual bool isFree(int x, int y) = 0;
    // Whether N = (x, y), reached from F = (fromX, fromY), may join.
    virtual bool testPoint(int x, int y, int fromX, int fromY) = 0;

    Pelor::DataStorage::ProgressData* progress;
    int width;
    int height;
    std::vector<WavePoint> front_, next_;
};

// Hysteresis: copies the input strength of every connected pixel whose
// strength is at least `low` into the output (negative = not taken).
class s_accPoint final : public s_fillWave {
public:
    s_accPoint(Pelor::DataStorage::ProgressData* progress, int width, int height, const float* input, float* output,
               float low);

protected:
    void setPoint(int x, int y) override;
    bool isFree(int x, int y) override;
    bool testPoint(int x, int y, int fromX, int fromY) override;

private:
    const float* input_;
    float* output_;
    float low_;
};

// Stroke fitting: marks in a (2R+1)^2 mask around the centre every pixel of
// strength >= 1 reached by steps that stay in the box and never lead back
// towards the centre. The mask cell of (x, y) is
// (x - cx + R) + (y - cy + R) (2R + 1).
class s_MPoint final : public s_fillWave {
public:
    s_MPoint(Pelor::DataStorage::ProgressData* progress, int width, int height, const float* input, int radius);

    // The centre of the next fill.
    void setCentre(int cx, int cy)
    {
        cx_ = cx;
        cy_ = cy;
    }
    uint8_t& cell(int x, int y) { return mask_[size_t((x - cx_ + r_) + (y - cy_ + r_) * (2 * r_ + 1))]; }

protected:
    void setPoint(int x, int y) override;
    bool isFree(int x, int y) override;
    bool testPoint(int x, int y, int fromX, int fromY) override;

private:
    const float* input_;
    std::vector<uint8_t> mask_;
    int r_;
    int cx_ = 0;
    int cy_ = 0;
};

// Region growing: a pixel joins the current region while its squared Lab
// distance to the region's running mean is below the threshold; joining
// labels it and moves the mean.
class s_addPoint final : public s_fillWave {
public:
    s_addPoint(Pelor::DataStorage::ProgressData* progress, int width, int height, const float* lab, int* labels,
               float* means, float threshold);

    // Starts region `region` with no pixels (mean 0).
    void startRegion(int region);
    int regionCount() const { return count_; }
    // The fill of s_fillWave with this visitor's checks called directly.
    bool fill(int x, int y);

protected:
    void setPoint(int x, int y) override;
    bool isFree(int x, int y) override;
    bool testPoint(int x, int y, int fromX, int fromY) override;

private:
    // Pixel i joins: labelled, and the region's mean moves to take it in.
    void take(size_t i)
    {
        labels_[i] = region_;
        const float* p = lab_ + 3 * i;
        float* mean = means_ + 3 * size_t(region_);
        const float before = float(count_), after = float(count_ + 1);
        for (int c = 0; c < 3; ++c)
            mean[c] = (mean[c] * before + p[c]) / after;
        ++count_;
    }
    bool freeAt(size_t i) const { return labels_[i] < 0; }
    bool nearMean(size_t i) const
    {
        const float* p = lab_ + 3 * i;
        const float* mean = means_ + 3 * size_t(region_);
        const float dL = p[0] - mean[0], da = p[1] - mean[1], db = p[2] - mean[2];
        return dL * dL + da * da + db * db < threshold_;
    }

    const float* lab_;
    int* labels_;
    float* means_;
    float threshold_;
    int region_ = 0;
    int count_ = 0;
};

} // namespace Outline

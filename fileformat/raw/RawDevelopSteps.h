#pragma once
// The per-sample steps of camera raw development and the plane rescaling:
// linearisation through a 65,536-entry table (black subtracted, divided by
// the white level, not clipped), the white-balance multipliers applied and
// removed in place, the tone curve and the gamma encoding through
// 4096-interval tables, and the rescaling of non-square pixels.
//
// Each per-sample step is a tile operation run over every colour channel
// (ids 1..12), the tile rows side by side on the job pool; the steps that
// make a new plane (linearisation, gamma, rescaling) swap it in only at the
// end, so an exception or a cancellation ("Canceled by user") leaves the
// caller's plane as it was. The tone curve and the white balance work in
// place.
// A white level of 0 is refused before any table is built; negative and NaN
// float samples linearise through table entry 0.

#include "datastorage/planes/PixelPlane.h"
#include "datastorage/processing/BaseDataProcessing.h"
#include "fileformat/raw/RawCurves.h"
#include "fileformat/raw/RawDevelopState.h"

#include <vector>

namespace Pelor::DataStorage {
class ProgressData;
}

namespace Pelor::Document::FileFormat {

template <int Input>
class ProcessingLinearize : public DataStorage::BaseDataProcessing {
public:
    ProcessingLinearize(const std::vector<float>* table, float black) : table(table), black(black) {}
    int argType(unsigned index) const override { return DataStorage::argTypeAt<-3, Input>(index); }
    void process(void* dst, const void* s1, const int size[2], int tileNum) override;

    const std::vector<float>* table;
    float black;
};

class ProcessingWhiteBalance : public DataStorage::BaseDataProcessing {
public:
    explicit ProcessingWhiteBalance(float factor) : factor(factor) {}
    int argType(unsigned index) const override { return DataStorage::argTypeAt<-3, -3>(index); }
    void process(void* dst, const void* s1, const int size[2], int tileNum) override;

    float factor;
};

class ProcessingToneCurve : public DataStorage::BaseDataProcessing {
public:
    explicit ProcessingToneCurve(const DataStorage::raw_1d_table* table) : table(table) {}
    int argType(unsigned index) const override { return DataStorage::argTypeAt<-3, -3>(index); }
    void process(void* dst, const void* s1, const int size[2], int tileNum) override;

    const DataStorage::raw_1d_table* table;
};

class ProcessingGamma : public DataStorage::BaseDataProcessing {
public:
    explicit ProcessingGamma(const DataStorage::raw_1d_function& encoding);
    int argType(unsigned index) const override { return DataStorage::argTypeAt<-2, -3>(index); }
    void process(void* dst, const void* s1, const int size[2], int tileNum) override;

    DataStorage::raw_1d_table table;
};

void BuildLinearizeTable(RawDevelopState& state);
void BuildToneCurveTable(RawDevelopState& state);
void Linearize(RawDevelopState& state, DataStorage::PixelPlane& plane, DataStorage::ProgressData* progress);
void ApplyWhiteBalance(DataStorage::PixelPlane& plane, const float multipliers[4], DataStorage::ProgressData* progress);
void RemoveWhiteBalance(DataStorage::PixelPlane& plane, const float multipliers[4], DataStorage::ProgressData* progress);
void SetToneCurve(DataStorage::PixelPlane& plane, const DataStorage::raw_1d_table& table,
                  DataStorage::ProgressData* progress);
void SetGamma(DataStorage::PixelPlane& plane, const DataStorage::raw_1d_function& encoding,
              DataStorage::ProgressData* progress);
void ScalePlane(DataStorage::PixelPlane& plane, float factorX, float factorY, DataStorage::ProgressData* progress);

// The colour channels (ids 1..12) of the plane in increasing id order.
std::vector<int> colorChannelIds(const DataStorage::PixelPlane& plane);

} // namespace Pelor::Document::FileFormat

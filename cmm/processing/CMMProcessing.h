#pragma once
// The door through which the system converts pixels between colour spaces:
// a processing for a source and a destination pixel layout and profile, made
// from a cached transform, that converts runs of interleaved pixels. Static
// processings serve the fixed pairs of plain layouts without a call through
// a routine pointer per pixel; the dynamic one serves every other pair.

#include "cmm/core/ColorMath.h"
#include "cmm/manager/ManagerXForm.h"
#include "cmm/pixel/Processing.h"
#include "cmm/processing/StorageConverters.h"
#include "datastorage/planes/PixelFormat.h"

#include <QColor>

namespace Pelor::CMM {
extern template struct tDynamicProcessor<DataStorage::Detail::sInputConv, DataStorage::Detail::sOutputConv>;
}

namespace Pelor::DataStorage {

using ProcessingPtr = CMM::cProcessing::ptr_t;

class cDefCMMProcessing : public CMM::cProcessing,
                          public CMM::tDynamicProcessor<Detail::sInputConv, Detail::sOutputConv> {
public:
    explicit cDefCMMProcessing(const CMM::cXForm::ptr_t& transform);
    ~cDefCMMProcessing() override;
    void transform(const void* src, void* dst, int count) override;
};

ProcessingPtr createCMMProcessing(const PixelFormat& srcFormat, CMM::cProfile::ptr_t& srcProfile,
    const PixelFormat& dstFormat, CMM::cProfile::ptr_t& dstProfile, const sXFormOptions& options);
ProcessingPtr createXFormProcessing(const CMM::cXForm::ptr_t& xform);

uint32_t cmmFormatFromPixelFormat(const PixelFormat& format);
PixelFormat pixelFormatFromCMMFormat(uint32_t word);

// The colour kind of a pixel layout (its colour ids, 1..12).
int colorKindOfFormat(const PixelFormat& format);

void qColorFromLab(const CMM::sCIELab& lab, QColor& color, CMM::cProfile* rgbProfile);

namespace Detail {
// The static processing of a pair of words, or null when none is compiled.
CMM::cProcessing* CreateStaticProcessing(uint32_t in, uint32_t out, const CMM::cXForm::ptr_t& xform);
} // namespace Detail

} // namespace Pelor::DataStorage

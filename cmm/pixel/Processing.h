#pragma once
// Running a transform over runs of interleaved pixels: the run loop that
// unpacks each pixel into a working vector, lets the transform map it, carries
// the extra channels (alpha) across and packs it; and cProcessing, the
// reference-counted interface through which the system converts buffers.

#include "cmm/pixel/Packers.h"
#include "cmm/transform/XForm.h"
#include "datastorage/core/RefCounted.h"

#include <cstdint>

namespace Pelor::CMM {

// The run loop over an input and an output record. Buffers may overlap in
// any way: where writing a pixel could overwrite input not yet read, the run
// goes through a temporary row.
template <class In, class Out>
struct tDynamicProcessor : In, Out {
    tDynamicProcessor(uint32_t inputFormat, uint32_t outputFormat)
        : In(inputFormat)
        , Out(outputFormat)
    {
    }
    const In& Input() const { return *this; }
    const Out& Output() const { return *this; }
    // False when either record has no routine.
    bool IsRunnable() const { return Input().Unpack && Output().Pack; }
    void Run(const void* src, void* dst, int count, const cXForm& xform) const;
};

extern template struct tDynamicProcessor<Detail::sInputConv, Detail::sOutputConv>;

class cProcessing : public Pelor::RefCounted<Pelor::MultiThreadedLocks> {
public:
    using ptr_t = Pelor::SharedPtr<cProcessing>;

    ~cProcessing() override;
    // Converts count pixels from src to dst; nothing for count <= 0.
    virtual void transform(const void* src, void* dst, int count) = 0;

    // The transform run: xform when set, else the held one.
    const cXForm* Transform() const { return xform ? xform : xformHandle.get(); }

    cXForm* xform = nullptr;
    cXForm::ptr_t xformHandle;
};

// The engine's own processing over the records of the transform's format
// words. It does not keep its transform alive.
class cInternalProcessing : public cProcessing, public tDynamicProcessor<Detail::sInputConv, Detail::sOutputConv> {
public:
    explicit cInternalProcessing(cXForm& transform);
    ~cInternalProcessing() override;
    void transform(const void* src, void* dst, int count) override;
};

} // namespace Pelor::CMM

#pragma once
// Steps of transform creation shared between the transform's source files.

#include "cmm/transform/XForm.h"

namespace Pelor::CMM {

class cInternalProcessing;

// Device links, soft proofing and the gamut check.
void SetupDeviceLink(cXForm& xform, const cProfile& link, const cProfile* output, const cProfile* proof);
void SetupProofing(cXForm& xform, const cProfile*& proof, uint32_t& outputTag, const cProfile& labProfile);
void ComputeGamutLUT(cLUT& target, const cProfile* input, const cProfile& proof, int32_t intent,
    const cProfile& labProfile);

// Prelinearization curves and the soft-proof table.
void BuildLabPrelinearization(cToneCurve out[3]);
void PrelinearizeFromTransforms(cLUT& target, cInternalProcessing* const* chain, int length);
void BuildSoftProofLUT(cLUT& target, const cProfile& proof, int32_t intent, const cProfile& labProfile);

// The D50 Lab profile of the intermediate steps.
cProfile::ptr_t CreateD50LabProfile();

} // namespace Pelor::CMM

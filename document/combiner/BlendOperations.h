#pragma once

// Where the blend functions get their per-sample operations: the factory of
// each blend family, the inverted flag of those families, and the compositing
// operation of the non-separable modes. The functions take the table as an
// argument (the Detail frames) so that a test can run them on operations of
// its own; the public blend functions use blendOperations().

#include "datastorage/processing/BaseDataProcessing.h"
#include "document/combiner/BlendRouting.h"

namespace Pelor::Document {

struct BlendOperations {
    using ptr_t = DataStorage::BaseDataProcessing::ptr_t;

    // A new operation of the family for the element types of (result,
    // backdrop colour, backdrop alpha, source colour, source alpha), opacity
    // 1, not inverted; null when the types are not supported.
    ptr_t (*createFamily)(BlendFamily family, int t0, int t1, int t2, int t3, int t4) = nullptr;
    // Sets the complement flag of an operation made by createFamily.
    void (*setInverted)(DataStorage::BaseDataProcessing& op, bool inverted) = nullptr;
    // A new compositing operation of the non-separable modes for the element
    // types of (result, backdrop colour, backdrop alpha, source colour, source
    // alpha, blend value); null when the types are not supported.
    ptr_t (*createComposite)(int t0, int t1, int t2, int t3, int t4, int t5) = nullptr;
};

// The operations of pixel storage's blend families.
const BlendOperations& blendOperations();

} // namespace Pelor::Document

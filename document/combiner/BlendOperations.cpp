/*
 * Supplies the table of functions through which blend operations are created and configured. A
 * caller picks a BlendFamily, gets an operation from createFamily and then sets its complement
 * flag through setInverted; the non-separable modes use createComposite instead. Both creating
 * functions turn a std::logic_error into a logged message and a null pointer, so callers have to
 * test the result before using it.
 */
#include "document/combiner/BlendOperations.h"

#include "datastorage/blend/ColorBurnLinearBurn.h"
#include "datastorage/blend/ColorDodge.h"
#include "datastorage/blend/CombinerOperation.h"
#include "datastorage/blend/DarkenMultiply.h"
#include "datastorage/blend/DifferenceExclusion.h"
#include "datastorage/blend/HardLightLinearLight.h"
#include "datastorage/blend/HslComposite.h"
#include "datastorage/blend/LightenScreen.h"
#include "datastorage/blend/NormalBlend.h"
#include "datastorage/blend/OverlaySoftLight.h"
#include "datastorage/blend/PinLightHardMix.h"
#include "datastorage/blend/PlusBlend.h"
#include "datastorage/blend/SubtractDivide.h"
#include "datastorage/blend/VividLight.h"
#include "document/core/Log.h"

#include <stdexcept>

namespace Pelor::Document {

namespace {

// The families of pixel storage, one factory per family. A family without an
// operation, or types it refuses, compose nothing: the blend function leaves
// the destination as it was, after a message.
BlendOperations::ptr_t familyOperation(BlendFamily family, int t0, int t1, int t2, int t3, int t4)
{
    using namespace DataStorage;
    // The five element types go on unchanged and in the same order to each factory, which decides
    // whether it supports them. There is no default label, so a compiler can warn when a new
    // family is left out.
    switch (family) {
    case BlendFamily::Blend: return createDataProcessing_blend(t0, t1, t2, t3, t4);
    case BlendFamily::Darken: return createDataProcessing_darken(t0, t1, t2, t3, t4);
    case BlendFamily::Multiply: return createDataProcessing_multiply(t0, t1, t2, t3, t4);
    case BlendFamily::ColorBurn: return createDataProcessing_color_burn(t0, t1, t2, t3, t4);
    case BlendFamily::LinearBurn: return createDataProcessing_linear_burn(t0, t1, t2, t3, t4);
    case BlendFamily::Lighten: return createDataProcessing_lighten(t0, t1, t2, t3, t4);
    case BlendFamily::Screen: return createDataProcessing_screen(t0, t1, t2, t3, t4);
    case BlendFamily::ColorDodge: return createDataProcessing_color_dodge(t0, t1, t2, t3, t4);
    case BlendFamily::Plus: return createDataProcessing_plus(t0, t1, t2, t3, t4);
    case BlendFamily::PlusAb: return createDataProcessing_plus_ab(t0, t1, t2, t3, t4);
    case BlendFamily::Overlay: return createDataProcessing_overlay(t0, t1, t2, t3, t4);
    case BlendFamily::SoftLight: return createDataProcessing_soft_light(t0, t1, t2, t3, t4);
    case BlendFamily::HardLight: return createDataProcessing_hard_light(t0, t1, t2, t3, t4);
    case BlendFamily::LinearLight: return createDataProcessing_linear_light(t0, t1, t2, t3, t4);
    case BlendFamily::VividLight: return createDataProcessing_vivid_light(t0, t1, t2, t3, t4);
    case BlendFamily::PinLight: return createDataProcessing_pin_light(t0, t1, t2, t3, t4);
    case BlendFamily::HardMix: return createDataProcessing_hard_mix(t0, t1, t2, t3, t4);
    case BlendFamily::Difference: return createDataProcessing_difference(t0, t1, t2, t3, t4);
    case BlendFamily::Exclusion: return createDataProcessing_exclusion(t0, t1, t2, t3, t4);
    case BlendFamily::Subtract: return createDataProcessing_subtract(t0, t1, t2, t3, t4);
    case BlendFamily::Divide: return createDataProcessing_divide(t0, t1, t2, t3, t4);
    // None, like a value outside the enumeration, ends at the message below and yields null
    // instead of an exception.
    case BlendFamily::None: break;
    }
    qCCritical(logCategory, "blend family %d has no operation", int(family));
    return nullptr;
}

// Wraps familyOperation so that refused types do not unwind through the caller. Only
// std::logic_error and its subclasses, such as std::invalid_argument, are caught; running out of
// memory still propagates as std::bad_alloc.
BlendOperations::ptr_t createFamily(BlendFamily family, int t0, int t1, int t2, int t3, int t4)
{
    try {
        return familyOperation(family, t0, t1, t2, t3, t4);
    } catch (const std::logic_error& e) {
        qCCritical(logCategory, "blend family %d: %s", int(family), e.what());
        return nullptr;
    }
}

void setInverted(DataStorage::BaseDataProcessing& operation, bool inverted)
{
    // The flag belongs to CombinerOperation, not to the base class, and the pointer form of
    // dynamic_cast gives null for other operations. For those, asking for false is already
    // satisfied and passes silently, while true is logged and the operation is left as it was.
    if (auto* combiner = dynamic_cast<DataStorage::CombinerOperation*>(&operation))
        combiner->inverted = inverted;
    else if (inverted)
        qCCritical(logCategory, "the operation has no inverted flag");
}

BlendOperations::ptr_t createComposite(int t0, int t1, int t2, int t3, int t4, int t5)
{
    try {
        // Takes one type more than the families do, for the blend value, and reports refused types
        // in the same way.
        return DataStorage::createDataProcessingHSL(t0, t1, t2, t3, t4, t5);
    } catch (const std::logic_error& e) {
        qCCritical(logCategory, "the non-separable composite: %s", e.what());
        return nullptr;
    }
}

} // namespace

const BlendOperations& blendOperations()
{
    // Built once, on the first call, which C++ makes safe between threads; the reference stays
    // valid until the program ends. The three functions have internal linkage, so other files
    // reach them only through these pointers, listed in the member order of BlendOperations.
    static const BlendOperations table{&createFamily, &setInverted, &createComposite};
    return table;
}

} // namespace Pelor::Document

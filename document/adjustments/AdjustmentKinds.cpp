/*
 * Maps a stored or listed type id to a freshly allocated adjustment object, pulling in the headers
 * of the kinds so that callers need only the base class.
 */
#include "document/adjustments/AdjustmentKinds.h"

#include "document/adjustments/ColorAdjustments.h"
#include "document/adjustments/ColorFilters.h"
#include "document/adjustments/CurvesLevels.h"
#include "document/adjustments/GradientMaps.h"
#include "document/adjustments/HueSaturation.h"
#include "document/adjustments/LUT3D.h"
#include "document/adjustments/PixelAdjustments.h"
#include "document/adjustments/SelectiveColor.h"
#include "document/adjustments/TonalAdjustments.h"

namespace Pelor::Document {

// The object is created with plain new, so the caller takes ownership, and it must test for null
// before use.
Adjustment* CreateAdjustment(int type)
{
    // The case numbers have to agree with each kind's Type() and with the row order of
    // AdjustmentsInfo; id 4, for example, gives Adjustment_HueSaturation.
    switch (type) {
    case 0:
        return new Adjustment_Levels;
    case 1:
        return new Adjustment_Curves;
    case 2:
        return new Adjustment_BrightnessContrast;
    case 3:
        return new Adjustment_VibranceSaturation;
    case 4:
        return new Adjustment_HueSaturation;
    case 5:
        return new Adjustment_ColorBalance;
    case 6:
        return new Adjustment_Invert;
    case 7:
        return new Adjustment_Threshold;
    case 8:
        return new Adjustment_Posterize;
    case 9:
        return new Adjustment_BlackAndWhite;
    case 10:
        return new Adjustment_PhotoFilter;
    case 11:
        return new Adjustment_GradientMapSolid;
    case 12:
        return new Adjustment_GradientMapNoise;
    case 13:
        return new Adjustment_SelectiveColor;
    case 14:
        return new Adjustment_LUT3D;
    case 15:
        return new Adjustment_Exposure;
    // Ids below 0 or above 15 end here.
    default:
        return nullptr;
    }
}

} // namespace Pelor::Document

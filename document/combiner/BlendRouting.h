#pragma once

// Which blend-family operation a separable blend function runs, per mode id
// and backdrop: over a CMYK backdrop the darkening and lightening modes take
// their dual family (the inks darken where the colours lighten), the linear
// and difference-type modes complement colours and result (the inverted
// flag), and the burn and dodge modes compose the centred A and B channels of
// Lab (ids 10 and 11) with the additive centred family whenever the request
// names one of them.

#include "datastorage/core/ElementTypes.h"

namespace Pelor::DataStorage {
class PixelPlane;
}

namespace Pelor::Document {

// The per-sample blend families of the separable modes, one factory each.
enum class BlendFamily : int {
    None = 0, // the mode has no separable route
    Blend,    // normal compositing
    Darken,
    Multiply,
    ColorBurn,
    LinearBurn,
    Lighten,
    Screen,
    ColorDodge,
    Plus,
    PlusAb, // the additive operation for centred channels
    Overlay,
    SoftLight,
    HardLight,
    LinearLight,
    VividLight,
    PinLight,
    HardMix,
    Difference,
    Exclusion,
    Subtract,
    Divide,
};

// The routing row of one mode.
struct BlendRoute {
    BlendFamily family = BlendFamily::None;     // backdrop not CMYK
    BlendFamily cmykFamily = BlendFamily::None; // CMYK backdrop
    bool invertOnCmyk = false;                  // inverted flag = the CMYK test
    bool plusAbForLab = false;                  // ids 10 and 11 run PlusAb
};

// The row of a mode id: the 19 separable modes with a family operation
// (2, 10..13, 20..23, 30..36, 40..43); None for every other id (Dissolve,
// which copies, and the non-separable modes included).
BlendRoute blendRoute(int modeId);

// The operations one call runs.
struct BlendChoice {
    BlendFamily family = BlendFamily::None;
    bool setInverted = false; // whether the call sets the flag at all
    bool inverted = false;
    // PlusAb for ids 10 and 11 when the set holds one of them, else None.
    BlendFamily abFamily = BlendFamily::None;
};

BlendChoice chooseBlendOperations(int modeId, bool cmykBackdrop, DataStorage::ChannelSet channels);

// Whether a backdrop counts as CMYK: among its channels 1..30 at least one of
// Cyan, Magenta, Yellow, Black and none of Gray, Red, Green, Blue, L, A, B,
// Indexed.
bool isCmykBackdrop(const DataStorage::PixelPlane& backdrop);

} // namespace Pelor::Document

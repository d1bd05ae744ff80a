#pragma once

// The blend modes a layer combiner can carry, by id: display names, hint
// keys, settings keys and the set of non-separable modes.
//
// 30 catalogue ids in 1..62; an id outside the catalogue has empty names,
// hints and keys. Ids 61 and 62 have names but no combo lists them. The
// catalogue and the non-separable set are constant data, readable from any
// thread.

#include <QString>

#include <cstdint>

namespace Pelor::Document {

// The mode ids of the catalogue.
namespace BlendMode {
enum : int {
    PassThrough = 1,
    Normal = 2,
    Dissolve = 3,
    Darken = 10,
    Multiply = 11,
    ColorBurn = 12,
    LinearBurn = 13,
    DarkerColor = 14,
    Lighten = 20,
    Screen = 21,
    ColorDodge = 22,
    LinearDodge = 23,
    LighterColor = 24,
    Overlay = 30,
    SoftLight = 31,
    HardLight = 32,
    LinearLight = 33,
    VividLight = 34,
    PinLight = 35,
    HardMix = 36,
    Difference = 40,
    Exclusion = 41,
    Subtract = 42,
    Divide = 43,
    Hue = 51,
    Saturation = 52,
    Color = 53,
    Luminosity = 54,
    LinearHeight = 61,
    Height = 62,
};
} // namespace BlendMode

// One record of the catalogue.
struct BlendModeRecord {
    int id;
    // The untranslated source text of the name (translation context
    // "Combiners").
    const char* name;
    const char* hintKey;
};

// The records in ascending id order.
inline constexpr int kBlendModeCount = 30;
extern const BlendModeRecord BlendModeCatalogue[kBlendModeCount];

// Bit id - 1 is set for every catalogue id.
inline constexpr uint64_t kBlendModeValidMask = 0x303c078fe0f83e07ull;

// The record of an id, or null when the id is not in the catalogue.
const BlendModeRecord* blendModeRecord(int id);

// The translated display name (context "Combiners"); empty outside the
// catalogue.
QString BlendModeName(int id);
// The translated hint text of the mode; empty outside the catalogue.
QString BlendModeHint(int id);
// The untranslated display name without spaces ("ColorBurn"); empty outside
// the catalogue. Combiners store their mode under this key.
QString BlendModeKey(int id);
// The id of the first record whose name without spaces equals the key exactly
// (case-sensitive); 2 (Normal) when none does.
int BlendModeFromKey(const QString& key);
// Whether the id is one of the non-separable modes 14, 24, 51, 52, 53, 54.
bool IsNonSeparableBlendMode(int id);

} // namespace Pelor::Document

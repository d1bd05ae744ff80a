#pragma once

// The points style's option record, its items in the host's parameter tree
// and its reader of a preset's value list. Seven fields are options with a
// four-character code; the others are the filter's fixed settings, which
// keep their defaults everywhere but stay in the record because the filter
// reads them. Option values are clamped into their ranges, never refused.

#include <boost/property_tree/ptree_fwd.hpp>

#include <cstdint>

struct PresetValues;

namespace Points {

struct Params {
    int32_t medianRadius = 10;     // simplifying median before the analysis
    int32_t numPoints = 25;        // "k0NP" 10..100: density of dots
    int32_t pointSize = 50;        // "k0SP" 10..100: size unit is pointSize / 10
    int32_t saturation = 10;       // "k0Sa" 0..100: added to each dot's HSV saturation
    int32_t stripeLevel = 80;      // stripe depth inside the dots
    int32_t jitter = 5;            // centre jitter, per cent of 0.015 x the shorter side / 2
    int32_t aspect = 50;           // "k0Rn" 0..100: elongation of the dots
    int32_t axisAngle = 0;         // dot axis in degrees where there is no usable gradient
    int32_t gradientThreshold = 0; // per cent of 0.2 x the largest gradient
    int32_t randomSeed = 0;        // "k0Ra" 0..9999: base of every random sequence
    int32_t relief = 15;           // "k0Rf" 0..100: relief shading and dot height
    int32_t hueScatter = 5;        // "k0dH" 0..100: random hue shift up to +-0.9 x value degrees
    int32_t wobble = 50;           // canvas distortion, wobble / 100 x 5 pixels

    bool operator==(const Params&) const = default;
};

// Two records are equal when every field is equal.
bool equalPointsParams(const Params& a, const Params& b);

// Resets the record to its defaults and takes the seven options from the
// tree's items in order (a later item of a code wins). An item that cannot be
// read is logged and leaves its field as it was.
void readParams(Params& params, const boost::property_tree::ptree& tree);
// Appends the seven options as integer items: "k0NP", "k0SP", "k0Sa", "k0Rn",
// "k0Ra", "k0Rf", "k0dH".
void writeParams(const Params& params, boost::property_tree::ptree& tree);
// Resets the record to its defaults and takes each of the seven options from
// the preset's value list (a text that is no number gives 0), clamped.
void paramsFromPreset(const PresetValues& values, Params& params);

} // namespace Points

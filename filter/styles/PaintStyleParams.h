#pragma once

// The option records of the oil, watercolour, pastel and gouache styles and
// their items in the host's parameter tree. Options travel as integer
// positions; the records hold the working values.

#include <boost/property_tree/ptree_fwd.hpp>

#include <cstdint>

struct PresetValues;

struct OilstrParams {
    int32_t saturation = 5;         // 0..100
    int32_t simplicity = 3;         // 0..10
    int32_t gradientThreshold = 10; // fixed
    int32_t density = 60;           // 1..100
    int32_t maxLength = 25;         // 1..100
    int32_t thickness = 4;          // 1..20
    int32_t intensity = 4;          // 0..10
    int32_t curvature = 15;         // 0..100
    int32_t colorTolerance = 200;   // fixed
    int32_t microdetails = 15;      // 0..100
    int32_t relief = 0;             // 0..100

    // Every option limited to its range; the two fixed fields take their
    // defaults.
    void clamp();

    bool operator==(const OilstrParams&) const = default;
};
static_assert(sizeof(OilstrParams) == 44);

// Working values; the positions 0..100 (simplicity 1..10) map linearly onto
// the ranges given. The defaults 0.08, 100000 and 0.75 lie between positions.
struct WatercolorParams {
    int32_t simplicity = 2;          // median radius 1..10 (0, from the panel only: none)
    bool smearing = false;           // edge-preserving diffusion
    float saturation = 0.08f;        // -0.2 .. 0.13
    float variance = 100000.0f;      // 250000 (position 1) .. 2500 (position 100)
    float strokeIntensity = 0.75f;   // 0.2 .. 1.0
    float blurring = 1.5f;           // 1.5 .. 3.0
    float glazing = 0.0f;            // 0 .. 15

    bool operator==(const WatercolorParams&) const = default;
};
static_assert(sizeof(WatercolorParams) == 28);

struct PastelParams {
    float strokeWidth = 0.451f;    // "kAWS" 0.4..0.7: stroke thickness factor
    int32_t maxLength = 45;        // "kAMa" up to 100, read as at least minLength + 10
    int32_t minLength = 35;        // "kAMi" 1..90: strokes up to minLength / 5 are not painted
    float intensity = 1.0f;        // "kASS" 0.7..1.7: step-length factor
    float lightening = 0.5f;       // "kALS" 0.15..0.75: paper show-through
    float turnRate = 0.01f;        // fixed: share of the local direction per step
    float density = 10.0f;         // "kANS" 5..30: strokes per pixel of the diagonal / 10
    float noiseSigma = 0.9f;       // fixed: smoothing of the texture noise
    float colorTolerance = 0.017f; // fixed: colour difference that ends a stroke
    int32_t smoothing = 5;         // "kASe" 1..10: fewer start candidates as it rises
    float colorNoise = 0.16f;      // fixed: noise added to the stroke colours

    bool operator==(const PastelParams&) const = default;
};
static_assert(sizeof(PastelParams) == 44);

// The gouache style: primary strokes, then smaller additional strokes
// (spots). Fields without an option code keep their defaults. Ranges are
// those the readers clamp to; the two reals hold converted option values:
// noiseContrast = (100 - kGBZ) x 0.4, deviation = kGDR x 0.02.
struct GouacheParams {
    int32_t strokeDensity = 40;    // kGNK 0..200, primary strokes per 24,000 pixels
    int32_t strokeTolerance = 97;  // fixed: squared Lab distance a stroke grows over
    int32_t strokeMaxLength = 500; // kGXK 10..1000, 2-pixel steps each way
    int32_t strokeMinLength = 30;  // kGLK 1..990, pixels
    int32_t strokeThickness = 25;  // kGWK 0..100, half-width in 2-pixel steps
    int32_t strokeTries = 4;       // fixed: candidate seeds per stroke
    int32_t spotDensity = 50;      // kGNP 0..100
    int32_t spotTolerance = 97;    // fixed
    int32_t spotMaxLength = 100;   // kGXP 5..200
    int32_t spotMinLength = 8;     // kGLP 1..195
    int32_t spotThickness = 7;     // kGWP 0..20
    int32_t spotTries = 100;       // fixed
    float noiseSigmaX = 3.0f;      // fixed: texture scale along rows
    float noiseSigmaY = 15.0f;     // fixed: texture scale along columns
    float noiseContrast = 4.0f;    // kGBZ, 0..40
    float deviation = 0.2f;        // kGDR, 0..2
};
static_assert(sizeof(GouacheParams) == 64);

// The twelve integers, then the four reals (a NaN never compares equal).
bool equalGouacheParams(const GouacheParams& a, const GouacheParams& b);

void readOilstrParams(OilstrParams& params, const boost::property_tree::ptree& tree);
void writeOilstrParams(const OilstrParams& params, boost::property_tree::ptree& tree);
// The record of a preset: each option's value (the default when the preset
// lacks it, 0 for text that is no number), limited to its range.
void oilstrParamsFromPreset(const PresetValues& preset, OilstrParams& params);
void readWatercolorParams(WatercolorParams& params, const boost::property_tree::ptree& tree);
void writeWatercolorParams(const WatercolorParams& params, boost::property_tree::ptree& tree);
// The record from a preset's values: the record defaults, then each code
// with its preset default (simplicity 2, saturation 55, variance 78, stroke
// intensity 32, smearing 0, blurring 0, glazing 0) clamped like the tree's.
void watercolorParamsFromPreset(const PresetValues& preset, WatercolorParams& params);
void readPastelParams(PastelParams& params, const boost::property_tree::ptree& tree);
void writePastelParams(const PastelParams& params, boost::property_tree::ptree& tree);
// The record from a preset's value list: the defaults, then each option in the
// writer's order with its default option value when the list lacks it
// (17, 35, 45, 70, 58, 20, 5), clamped and mapped as the tree reader does.
void pastelParamsFromPreset(const PresetValues& values, PastelParams& params);
// The record with its options inside their ranges (a NaN takes the default),
// maxLength at least minLength + 10, and the fixed fields at their defaults.
PastelParams limitedPastelParams(const PastelParams& params);
void readGouacheParams(GouacheParams& params, const boost::property_tree::ptree& tree);
void writeGouacheParams(const GouacheParams& params, boost::property_tree::ptree& tree);

struct PresetValues;
// The record from a preset's values: the defaults, then the ten codes read
// with the preset fallbacks (kGNK 40, kGLK 30, kGXK 500, kGWK 25, kGNP 50,
// kGLP 8, kGXP 100, kGWP 7, kGBZ 10, kGDR 10), those of the panel's preset
// reader, and clamped and converted as readGouacheParams does. So a preset
// without kGBZ gives a contrast of 36, not the record's 4.
void gouacheParamsFromPreset(const PresetValues& preset, GouacheParams& params);

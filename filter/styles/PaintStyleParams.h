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

struct WatercolorParams {
    int32_t simplicity = 2;
    bool smearing = false;
    float saturation = 0.08f;
    float variance = 100000.0f;
    float strokeIntensity = 0.75f;
    float blurring = 1.5f;
    float glazing = 0.0f;

    bool operator==(const WatercolorParams&) const = default;
};

struct PastelParams {
    float strokeWidth = 0.451f;
    int32_t maxLength = 45;
    int32_t minLength = 35;
    float intensity = 1.0f;
    float lightening = 0.5f;
    float turnRate = 0.01f;
    float density = 10.0f;
    float noiseSigma = 0.9f;
    float colorTolerance = 0.017f;
    int32_t smoothing = 5;
    float colorNoise = 0.16f;

    bool operator==(const PastelParams&) const = default;
};
static_assert(sizeof(PastelParams) == 44);

struct GouacheParams {
    int32_t strokeDensity = 40;
    int32_t strokeTolerance = 97;
    int32_t strokeMaxLength = 500;
    int32_t strokeMinLength = 30;
    int32_t strokeThickness = 25;
    int32_t strokeTries = 4;
    int32_t spotDensity = 50;
    int32_t spotTolerance = 97;
    int32_t spotMaxLength = 100;
    int32_t spotMinLength = 8;
    int32_t spotThickness = 7;
    int32_t spotTries = 100;
    float noiseSigmaX = 3.0f;
    float noiseSigmaY = 15.0f;
    float noiseContrast = 4.0f;
    float deviation = 0.2f;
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
void readPastelParams(PastelParams& params, const boost::property_tree::ptree& tree);
void writePastelParams(const PastelParams& params, boost::property_tree::ptree& tree);
void readGouacheParams(GouacheParams& params, const boost::property_tree::ptree& tree);
void writeGouacheParams(const GouacheParams& params, boost::property_tree::ptree& tree);

#pragma once

// The option records of the comics style (PosterParams) and of the pen-and-ink
// style (OutlineParams), with their items in the host's parameter tree and in
// preset value lists. Every option travels as an integer code value (the
// position of its slider), the record holds the working value the filter
// uses; out-of-range code values are clamped, never refused. Colours travel
// as colour text (Linotype::colorToText).

#include <QColor>
#include <QString>

#include <boost/property_tree/ptree_fwd.hpp>

#include <cstdint>

struct PresetValues;

struct PosterParams {
    int32_t distanceDiff = 4;
    float colorDiff = 8.8f;
    float detail = 1.5f;
    float sensitivity = 0.42f;
    float thickness = 5.0f;
    int32_t reg = 6;
    float smoothA = 0.6f;
    float levelPast = 62.5f;
    int32_t minRegionSize = 5;
    int32_t segSmooth = 4;
    bool edges = true;
};
static_assert(sizeof(PosterParams) == 44);

struct OutlineParams {
    int32_t distanceDiff = 4;
    float colorDiff = 8.8f;
    float detail = 1.5f;
    float sensitivity = 0.42f;
    float thickness = 5.0f;
    int32_t reg = 6;
    float smoothA = 0.6f;
    QColor foreground = Qt::black;
    QColor background = Qt::white;

    // All nine fields equal, the colours by colour equality.
    bool operator==(const OutlineParams&) const = default;
};

// Equal when every option that changes the picture is: the outline options
// (thickness, reg, smoothA) count only when outlines are drawn.
bool equalPosterParams(const PosterParams& a, const PosterParams& b);

void readPosterParams(PosterParams& params, const boost::property_tree::ptree& tree);
void writePosterParams(const PosterParams& params, boost::property_tree::ptree& tree);
void readOutlineParams(OutlineParams& params, const boost::property_tree::ptree& tree);
void writeOutlineParams(const OutlineParams& params, boost::property_tree::ptree& tree);

// A preset's value list to a record: every field from its code with the same
// clamps and maps as the tree readers; a missing code takes the preset
// fallback (comics kPDD 4, kPCD 22, kPLP 25, kPSS 4, kPiE 1, kPDe 40, kPSe 42,
// kPTh 50, kPRe 6, kPSA 40; pen and ink the same five outline values and the
// colours "RGB(0/0/0)" and "RGB(1/1/1)").
void posterParamsFromPreset(const PresetValues& values, PosterParams& params);
void outlineParamsFromPreset(const PresetValues& values, OutlineParams& params);

// Code values and working values of the fields the two records share.
namespace PosterMap {
float colorDiff(int32_t v);
float detail(int32_t v);
float sensitivity(int32_t v);
float thickness(int32_t v);
float smoothA(int32_t v);
float levelPast(int32_t v);
int32_t colorDiffCode(float f);
int32_t detailCode(float f);
int32_t sensitivityCode(float f);
int32_t thicknessCode(float f);
int32_t smoothACode(float f);
int32_t levelPastCode(float f);
} // namespace PosterMap


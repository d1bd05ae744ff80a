#pragma once

// The frame step's options: whether a frame is drawn, which of the five
// kinds, and one options record per kind; their block in the host's
// parameter block and their items in the host's parameter tree.

#include "filter/postart/StoredColor.h"

#include <QColor>
#include <QPointF>
#include <QString>

#include <boost/property_tree/ptree_fwd.hpp>

#include <cstddef>
#include <cstdint>

struct PresetValues;

enum FrameType : int32_t { Classic = 1, Objects = 2, Strokes = 3, Vignette = 4, Partout = 5 };

struct ClassicFrameOptions {
    QString textureUrl;
    int32_t brightness = 0;  // -100..100
    int32_t width = 40;      // 1..100
    bool flipVertical = false;
    bool scaleImage = false; // always false in the passe-partout's inner frame
    bool mirror = false;
    bool averageBrightness = true;
    bool use3D = false;
    int32_t lightAzimuth = -30;
    int32_t lightAltitude = 45; // 0..90
    int32_t contrast = 50;      // 0..100
    int32_t convexity = 0;      // -50..50
    int32_t bevelWidth = 50;    // 1..100

    bool operator==(const ClassicFrameOptions& other) const;
    QPointF lightPointFromAngles() const;
    void lightAnglesFromPoint(const QPointF& point);
};

struct PatternFrameOptions {
    QString textureUrl;
    int32_t brightness = 0;
    int32_t width = 40;
    bool flipVertical = false;
    bool flipHorizontal = false;
    bool tumble = true;
    bool tumbleCorners = true;
    bool randomTexture = false;
    int32_t randomCount = 11; // 2..20
    int32_t randomSeed = 0;   // 0..9999
};

struct StrokesFrameOptions {
    QColor color = Qt::white;
    bool transparent = false;
    int32_t width = 50;        // 1..100
    int32_t strokeWidth = 30;  // 1..100
    int32_t strokeCount = 30;  // 1..300
    int32_t strokeLength = 50; // 1..100
    int32_t randomSeed = 0;    // 0..9999
    int32_t opacity = 60;      // 1..100
};

struct VignetteFrameOptions {
    QColor color = Qt::white;
    int32_t amount = 50;    // 1..100
    int32_t midpoint = 50;  // 1..100
    int32_t roundness = 0;  // -100..100
    int32_t feather = 35;   // 0..100
    int32_t shiftX = 0;
    int32_t shiftY = 0;
};

struct PassePartoutOptions {
    QColor frameColor = Qt::white;
    int32_t frameWidth = 25; // 1..100
    int32_t shearSlope = 0;  // 0 outside, else inside
    int32_t shearWidth = 25; // 0..100
    int32_t shadowPlay = 50; // 1..100
    QColor shearColor = QColor(226, 212, 186, 255);
    bool cornerRounded = false;
    bool cornerFully = false;
    int32_t cornerSize = 10; // 0..100
    int32_t lightAzimuth = -30;
    int32_t lightAltitude = 45; // 0..90
    bool scaleImage = false;
    bool addClassicFrame = false;
    ClassicFrameOptions classicFrame;

    bool equals(const PassePartoutOptions& other, bool withClassicFrame) const;
    QPointF lightPointFromAngles() const;
    void lightAnglesFromPoint(const QPointF& point);
};

struct FrameOptions {
    bool enabled = false;
    int32_t type = Classic;
    ClassicFrameOptions classic;
    PatternFrameOptions pattern;
    StrokesFrameOptions strokes;
    VignetteFrameOptions vignette;
    PassePartoutOptions passePartout;

    bool operator==(const FrameOptions& other) const;
};

// The block of a classic frame inside the frame block (1060 bytes).
struct ClassicFrameBlock {
    char textureUrl[1024] = {};
    int32_t brightness = 0;
    int32_t width = 0;
    uint8_t flipVertical = 0, scaleImage = 0, mirror = 0, averageBrightness = 0, use3D = 0;
    uint8_t pad[3] = {};
    int32_t lightAzimuth = 0, lightAltitude = 0, contrast = 0, convexity = 0, bevelWidth = 0;
};
static_assert(sizeof(ClassicFrameBlock) == 1060 && offsetof(ClassicFrameBlock, flipVertical) == 1032 &&
              offsetof(ClassicFrameBlock, lightAzimuth) == 1040);

// The frame part of the parameter block (3352 bytes, little-endian).
struct FrameOptionsBlock {
    uint8_t enabled = 0;
    uint8_t pad0[3] = {};
    int32_t type = 0;
    ClassicFrameBlock classic;
    // pattern
    char patternUrl[1024] = {};
    int32_t patternBrightness = 0;
    int32_t patternWidth = 0;
    uint8_t patternFlipVertical = 0, patternFlipHorizontal = 0, patternTumble = 0, patternTumbleCorners = 0;
    uint8_t pad1[21] = {};
    uint8_t patternRandomTexture = 0;
    uint8_t pad2[2] = {};
    int32_t patternRandomCount = 0;
    int32_t patternRandomSeed = 0;
    // strokes
    StoredColor strokesColor;
    uint8_t strokesTransparent = 0;
    uint8_t pad3[3] = {};
    int32_t strokesWidth = 0, strokeWidth = 0, strokeCount = 0, strokeLength = 0, strokesRandomSeed = 0,
            strokesOpacity = 0;
    // vignette
    StoredColor vignetteColor;
    int32_t vignetteAmount = 0, vignetteMidpoint = 0, vignetteRoundness = 0, vignetteFeather = 0,
            vignetteShiftX = 0, vignetteShiftY = 0;
    // passe-partout
    StoredColor frameColor;
    int32_t frameWidth = 0, shearSlope = 0, shearWidth = 0, shadowPlay = 0;
    StoredColor shearColor;
    uint8_t cornerRounded = 0, cornerFully = 0;
    uint8_t pad4[2] = {};
    int32_t cornerSize = 0, partoutAzimuth = 0, partoutAltitude = 0;
    uint8_t partoutScaleImage = 0, addClassicFrame = 0;
    uint8_t pad5[2] = {};
    ClassicFrameBlock classicFrame;
    uint8_t pad6[4] = {};
};
static_assert(sizeof(FrameOptionsBlock) == 3352);
static_assert(offsetof(FrameOptionsBlock, classic) == 8 && offsetof(FrameOptionsBlock, patternUrl) == 1068);
static_assert(offsetof(FrameOptionsBlock, patternBrightness) == 2092 &&
              offsetof(FrameOptionsBlock, patternTumbleCorners) == 2103);
static_assert(offsetof(FrameOptionsBlock, patternRandomTexture) == 2125 &&
              offsetof(FrameOptionsBlock, patternRandomCount) == 2128);
static_assert(offsetof(FrameOptionsBlock, strokesColor) == 2136 && offsetof(FrameOptionsBlock, strokesTransparent) == 2152);
static_assert(offsetof(FrameOptionsBlock, strokesWidth) == 2156 && offsetof(FrameOptionsBlock, strokesOpacity) == 2176);
static_assert(offsetof(FrameOptionsBlock, vignetteColor) == 2180 && offsetof(FrameOptionsBlock, vignetteShiftY) == 2216);
static_assert(offsetof(FrameOptionsBlock, frameColor) == 2220 && offsetof(FrameOptionsBlock, frameWidth) == 2236);
static_assert(offsetof(FrameOptionsBlock, shearColor) == 2252 && offsetof(FrameOptionsBlock, cornerRounded) == 2268);
static_assert(offsetof(FrameOptionsBlock, cornerSize) == 2272 && offsetof(FrameOptionsBlock, partoutScaleImage) == 2284);
static_assert(offsetof(FrameOptionsBlock, classicFrame) == 2288);

void frameOptionsToBlock(FrameOptionsBlock& block, const FrameOptions& options);
// Limits every number to its panel range, makes the board, stroke and
// vignette colours opaque (white when not valid) and the inner frame's
// scaling off. Every path that reads options from outside ends with it.
void clampFrameOptions(FrameOptions& options);

// A block whose type is 0 only switches the frame off. Values outside the
// panel ranges are limited to them.
void frameOptionsFromBlock(const FrameOptionsBlock& block, FrameOptions& options);
void readFrameOptionsBlock(FrameOptionsBlock& block, const boost::property_tree::ptree& tree);
void writeFrameOptionsBlock(const FrameOptionsBlock& block, boost::property_tree::ptree& tree);

// Presets: the 65 codes "fPap" .. "fpTC" (flags 0/1, numbers as decimal
// text, the three texture locations as text, the colours as unsigned ARGB
// numbers: "fSFi", "fVCo", "fPFC" opaque, "fPSC" with its alpha); the inner
// frame's scaling has no code. Writing writes all 65. Reading maps the old
// "k" spelling of a list without "fPap" but with "kPap" and "kPSc", resets
// every field but the three locations to its default, reads each code
// present, turns a negative vignette amount into black and its absolute
// value (the most negative one into the largest), and limits the values as
// clampFrameOptions does. A kind none of the five is stays, for the frame
// step to refuse in words.
void writeFramePreset(PresetValues& preset, const FrameOptions& options);
void readFramePreset(const PresetValues& preset, FrameOptions& options);
// Only "fPap" = 0: a preset whose frame is off.
void writeFrameOff(PresetValues& preset);

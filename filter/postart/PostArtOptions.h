#pragma once

// Everything the post-processing stage applies to a finished painting: the
// adjust step, the order of the signature, canvas and frame steps, and their
// options. It travels as this record, as the plain block PostArtParams in the
// host's parameter block, and as items of the host's parameter tree.

#include "filter/frames/FrameOptions.h"
#include "filter/postart/PostSignOptions.h"
#include "filter/postart/PostSurfOptions.h"

#include <boost/property_tree/ptree_fwd.hpp>

struct PresetValues;

#include <cstddef>
#include <cstdint>

struct PostAdjustOptions {
    int32_t method = 2; // blend-mode id 1..54 used to lay the photograph over the painting
    int32_t blend = 0;  // 0..100 percent; 0 switches the step off
};

struct PostArtOptions {
    PostAdjustOptions adjust;
    int32_t order[3] = {1, 2, 3}; // 1 signature, 2 canvas, 3 frame
    PostSignOptions sign;
    PostSurfOptions surf;
    FrameOptions frame;

    PostArtOptions();
    // True when any step runs.
    bool isUsed() const;
    bool operator==(const PostArtOptions& other) const;
};

// Whether three step codes are 1, 2 and 3 in some order.
bool validStepOrder(const int32_t order[3]);

// The post-processing part of the parameter block (6480 bytes at byte 952).
struct PostArtParams {
    int32_t method = 0;
    int32_t blend = 0;
    int32_t order[3] = {};
    PostSignParams sign;
    PostSurfParams surf;
    FrameOptionsBlock frame;
};
static_assert(sizeof(PostArtParams) == 6480);
static_assert(offsetof(PostArtParams, sign) == 20 && offsetof(PostArtParams, surf) == 2056 &&
              offsetof(PostArtParams, frame) == 3128);

void PostArtOptionsToParams(PostArtParams& block, const PostArtOptions& options);
void PostArtParamsToOptions(const PostArtParams& block, PostArtOptions& options);
void PostArtReadParams(PostArtParams& block, const boost::property_tree::ptree& tree);
void PostArtWriteParams(const PostArtParams& block, boost::property_tree::ptree& tree);

void PostAdjustOptionsToParams(PostArtParams& block, const PostAdjustOptions& options);
void PostAdjustParamsToOptions(const PostArtParams& block, PostAdjustOptions& options);
void PostAdjustReadParams(PostArtParams& block, const boost::property_tree::ptree& tree);
void PostAdjustWriteParams(const PostArtParams& block, boost::property_tree::ptree& tree);

// Presets: "aJMe", "aJOp" and "kPA1".."kPA3" as decimal texts beside the
// style's own codes, then the signature, canvas and frame codes. Reading keeps the order 1, 2, 3 unless all three codes
// are present and valid, and limits what it reads as the block conversion
// does: a method outside 1..54 gives Normal with blend 0, a blend outside
// 0..100 is clamped.
void PostArtWritePreset(PresetValues& preset, const PostArtOptions& options);
void PostArtReadPreset(const PresetValues& preset, PostArtOptions& options);

/*
 * Carries the post-processing options between the record, the plain block, the parameter tree and
 * the preset values. The adjust values and the step order are handled here, while the signature,
 * canvas and frame parts go to their own functions. Reading limits its input: adjust values pass
 * through PostAdjustParamsToOptions and an invalid step order becomes 1, 2, 3. Writing stores the
 * order unchecked and relies on that.
 */
#include "filter/postart/PostArtOptions.h"

#include "app/ParameterTree.h"
#include "app/PresetValues.h"
#include "filter/ParameterItems.h"

#include <boost/property_tree/ptree.hpp>

#include <algorithm>

using Pelor::Filter::fourCC;

PostArtOptions::PostArtOptions()
{
    updateSignPlacement(sign.placement);
}

bool PostArtOptions::isUsed() const
{
    return adjust.blend > 0 || sign.use || surf.use || frame.enabled;
}

bool PostArtOptions::operator==(const PostArtOptions& o) const
{
    if (isUsed() != o.isUsed())
        return false;
    if (!isUsed())
        return true;
    // With another step on, the method counts even at blend 0: two records with the canvas on and
    // methods 2 and 14 differ.
    return adjust.blend == o.adjust.blend && adjust.method == o.adjust.method && order[0] == o.order[0] &&
           order[1] == o.order[1] && order[2] == o.order[2] && sign == o.sign && surf == o.surf &&
           frame == o.frame;
}

bool validStepOrder(const int32_t order[3])
{
    for (int i = 0; i < 3; ++i) {
        if (order[i] < 1 || order[i] > 3)
            return false;
        // Three codes within 1..3 without a repeat must be a permutation; 1, 3, 1 fails at i = 2,
        // j = 0.
        for (int j = 0; j < i; ++j)
            if (order[i] == order[j])
                return false;
    }
    return true;
}

void PostAdjustOptionsToParams(PostArtParams& b, const PostAdjustOptions& o)
{
    b.method = o.method;
    b.blend = o.blend;
}

void PostAdjustParamsToOptions(const PostArtParams& b, PostAdjustOptions& o)
{
    // Method 54 with blend 130 becomes 54 and 100; method 60 with blend 80 becomes 2 and 0, so an
    // unknown mode never blends as another one. A default block, with method 0, also ends up
    // switched off.
    if (b.method >= 1 && b.method <= 54) {
        o.method = b.method;
        o.blend = std::clamp(b.blend, 0, 100);
    } else {
        o.method = 2;
        o.blend = 0;
    }
}

void PostAdjustReadParams(PostArtParams& b, const boost::property_tree::ptree& tree)
{
    using namespace Pelor::Filter;
    // Set before the walk, so that a tree without these items does not leave the block's earlier
    // values standing.
    b.method = 2;
    b.blend = 0;
    forEachItem(tree, panelsLogCategory(), [&](uint32_t key, const boost::property_tree::ptree& item) {
        if (key == fourCC("aJMe"))
            b.method = itemInt(item);
        else if (key == fourCC("aJOp"))
            b.blend = std::clamp(itemInt(item), 0, 100);
    });
    // A method the step does not blend with turns the step off, as in the
    // options the painting is made with: the tree stored back says so.
    PostAdjustOptions taken;
    PostAdjustParamsToOptions(b, taken);
    b.method = taken.method;
    b.blend = taken.blend;
}

void PostAdjustWriteParams(const PostArtParams& b, boost::property_tree::ptree& tree)
{
    // Also at strength 0 (the step off), so that the method is kept; a block
    // never filled in (method 0) has none to keep.
    if (b.blend == 0 && b.method == 0)
        return;
    putDescriptorInteger(tree, fourCC("aJMe"), b.method);
    putDescriptorInteger(tree, fourCC("aJOp"), b.blend);
}

void PostArtOptionsToParams(PostArtParams& b, const PostArtOptions& o)
{
    PostAdjustOptionsToParams(b, o.adjust);
    std::copy(o.order, o.order + 3, b.order);
    PostSignOptionsToParams(b.sign, o.sign);
    PostSurfOptionsToParams(b.surf, o.surf);
    frameOptionsToBlock(b.frame, o.frame);
}

void PostArtParamsToOptions(const PostArtParams& b, PostArtOptions& o)
{
    PostAdjustParamsToOptions(b, o.adjust);
    // The order is taken or replaced as a whole: 2, 2, 3 gives 1, 2, 3, with no attempt to keep
    // the first code.
    if (validStepOrder(b.order)) {
        std::copy(b.order, b.order + 3, o.order);
    } else {
        o.order[0] = 1;
        o.order[1] = 2;
        o.order[2] = 3;
    }
    PostSignParamsToOptions(b.sign, o.sign);
    PostSurfParamsToOptions(b.surf, o.surf);
    frameOptionsFromBlock(b.frame, o.frame);
}

void PostArtReadParams(PostArtParams& b, const boost::property_tree::ptree& tree)
{
    using namespace Pelor::Filter;
    // Each step's reader starts from its own defaults (the signature's keeps
    // the two fields the tree has no item for); the step order's are 1, 2, 3.
    b.order[0] = 1;
    b.order[1] = 2;
    b.order[2] = 3;
    PostAdjustReadParams(b, tree);
    // The codes are checked only after the walk, because one code alone cannot be judged. A
    // missing item keeps its default: kPA1 = 3 and kPA3 = 1 give the valid 3, 2, 1, but kPA1 = 2
    // alone gives 2, 2, 3 and falls back.
    forEachItem(tree, panelsLogCategory(), [&b](uint32_t key, const boost::property_tree::ptree& item) {
        if (key == fourCC("kPA1"))
            b.order[0] = itemInt(item);
        else if (key == fourCC("kPA2"))
            b.order[1] = itemInt(item);
        else if (key == fourCC("kPA3"))
            b.order[2] = itemInt(item);
    });
    if (!validStepOrder(b.order)) {
        b.order[0] = 1;
        b.order[1] = 2;
        b.order[2] = 3;
    }
    PostSignReadParams(b.sign, tree);
    PostSurfReadParams(b.surf, tree);
    readFrameOptionsBlock(b.frame, tree);
}

void PostArtWriteParams(const PostArtParams& b, boost::property_tree::ptree& tree)
{
    PostAdjustWriteParams(b, tree);
    putDescriptorInteger(tree, fourCC("kPA1"), b.order[0]);
    putDescriptorInteger(tree, fourCC("kPA2"), b.order[1]);
    putDescriptorInteger(tree, fourCC("kPA3"), b.order[2]);
    PostSignWriteParams(b.sign, tree);
    PostSurfWriteParams(b.surf, tree);
    writeFrameOptionsBlock(b.frame, tree);
}

void PostArtWritePreset(PresetValues& preset, const PostArtOptions& o)
{
    // Unlike the tree writer, this stores both adjust values in every case, even method 0 with
    // blend 0.
    setPresetInt(preset, fourCC("aJMe"), o.adjust.method);
    setPresetInt(preset, fourCC("aJOp"), o.adjust.blend);
    setPresetInt(preset, fourCC("kPA1"), o.order[0]);
    setPresetInt(preset, fourCC("kPA2"), o.order[1]);
    setPresetInt(preset, fourCC("kPA3"), o.order[2]);
    PostSignWritePreset(preset, o.sign);
    PostSurfWritePreset(preset, o.surf);
    writeFramePreset(preset, o.frame);
}

void PostArtReadPreset(const PresetValues& preset, PostArtOptions& o)
{
    // Only method and blend of this temporary block are used, to put preset values through the
    // block's limits.
    PostArtParams adjust;
    adjust.method = getPresetInt(preset, fourCC("aJMe"), 2);
    adjust.blend = getPresetInt(preset, fourCC("aJOp"), 0);
    PostAdjustParamsToOptions(adjust, o.adjust);
    // The default 0 is no valid step code, so one absent code rejects all three: 3, 1 and no kPA3
    // read as 3, 1, 0 and become 1, 2, 3.
    const int32_t order[3] = {getPresetInt(preset, fourCC("kPA1"), 0), getPresetInt(preset, fourCC("kPA2"), 0),
                              getPresetInt(preset, fourCC("kPA3"), 0)};
    if (validStepOrder(order)) {
        std::copy(order, order + 3, o.order);
    } else {
        o.order[0] = 1;
        o.order[1] = 2;
        o.order[2] = 3;
    }
    PostSignReadPreset(preset, o.sign);
    PostSurfReadPreset(preset, o.surf);
    readFramePreset(preset, o.frame);
}

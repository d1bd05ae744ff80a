// The fast viewport's three pattern textures: the marching-ants stripes and
// the two checker patterns the render schemes draw behind and over images.
// They are built before a frame when their pattern changed (with the
// widget's context current) and released with the viewport's other video
// memory.

#include "dataview/gpu/FastViewport.h"

#include "dataview/gpu/GPUWidget.h"
#include "dataview/gpu/Texture.h"
#include "dataview/gpu/TexturePatterns.h"

namespace Pelor::GPU {

bool FastViewport::PatternTexturesHeld() const
{
    for (const cTexture* t : {antsTexture_, firstTexture_, secondTexture_}) {
        if (t && t->IsCreated())
            return true;
    }
    return false;
}

void FastViewport::BuildPatternTextures()
{
    // Textures are made only inside the widget's GPU entry.
    if (!CurrentContext())
        return;
    if (!antsValid_) {
        if (!antsTexture_)
            antsTexture_ = new cTexture;
        fillStripePattern(*antsTexture_, antsPattern_.size, antsPattern_.color1, antsPattern_.color2);
        antsValid_ = true;
    }
    if (!firstValid_) {
        if (!firstTexture_)
            firstTexture_ = new cTexture;
        fillCheckerPattern(*firstTexture_, firstPattern_.size, firstPattern_.color1, firstPattern_.color2);
        firstValid_ = true;
    }
    if (!secondValid_) {
        if (!secondTexture_)
            secondTexture_ = new cTexture;
        fillCheckerPattern(*secondTexture_, secondPattern_.size, secondPattern_.color1, secondPattern_.color2);
        secondValid_ = true;
    }
}

void FastViewport::ReleasePatternTextures()
{
    for (cTexture* t : {antsTexture_, firstTexture_, secondTexture_}) {
        if (t)
            t->ReleaseGPU();
    }
    antsValid_ = false;
    firstValid_ = false;
    secondValid_ = false;
}

void FastViewport::DestroyPatternTextures()
{
    // Names still held here have no context to be deleted in: they are let
    // go without a GL call (the context frees them when it goes).
    for (cTexture** t : {&antsTexture_, &firstTexture_, &secondTexture_}) {
        if (*t) {
            if ((*t)->IsCreated())
                (*t)->AbandonName();
            delete *t;
            *t = nullptr;
        }
    }
    antsValid_ = false;
    firstValid_ = false;
    secondValid_ = false;
}

} // namespace Pelor::GPU

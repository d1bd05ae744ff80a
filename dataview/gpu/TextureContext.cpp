/*
 * Builds the record of texture limits that applies at the moment of the call. An installed scope
 * wins over the current OGL context, whose record is put together afresh on each call. Each scope
 * links to the one it replaces, so scopes must end in the reverse order of their creation.
 */
#include "dataview/gpu/TextureContext.h"

#include "dataview/gpu/GPUCaps.h"
#include "dataview/gpu/GPUWidget.h"
#include "dataview/gpu/MonotoneCache.h"
#include "dataview/gpu/OGL.h"

namespace Pelor::GPU {

namespace TextureContextDetail {
namespace {

ScopedTextureContext* installed = nullptr;
const TextureContext* installedContext = nullptr;

} // namespace
} // namespace TextureContextDetail

TextureContext currentTextureContext()
{
    using namespace TextureContextDetail;
    if (installedContext)
        return *installedContext;
    TextureContext context;
    OGL* ogl = OGL::Current();
    if (!ogl)
        return context;
    // The context's cache of uniform textures, attached on first use.
    if (!ogl->monotoneCache)
        ogl->monotoneCache = std::make_unique<MonotoneCache>();
    context.monotoneCache = dynamic_cast<MonotoneCache*>(ogl->monotoneCache.get());
    // The capability record of the context's widget (its screen's).
    const auto* widget = dynamic_cast<const GPUWidget*>(ogl->Widget());
    const GPUCaps* caps = widget ? widget->Caps() : GPUCaps::ForScreen(-1);
    // Without a capability record the defaults stay: size -1, which means unlimited, and every
    // format flag false.
    if (caps) {
        context.maxTextureSize = caps->maxTextureSize;
        for (int f = 0; f < 8; ++f)
            context.formatSupported[f] = caps->formatSupported[size_t(f)];
        context.driverMipmaps = caps->Has(kSGIS_generate_mipmap);
        context.textureRange = caps->Has(kAPPLE_texture_range);
    }
    return context;
}

ScopedTextureContext::ScopedTextureContext(const TextureContext& context)
    : context_(context)
    , previous_(TextureContextDetail::installed)
{
    TextureContextDetail::installed = this;
    TextureContextDetail::installedContext = &context_;
}

ScopedTextureContext::~ScopedTextureContext()
{
    TextureContextDetail::installed = previous_;
    // The pointer aims at the copy held inside the outer scope, so that scope must still be alive
    // here.
    TextureContextDetail::installedContext = previous_ ? &previous_->context_ : nullptr;
}

} // namespace Pelor::GPU

#include "dataview/gpu/TextureContext.h"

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
    return TextureContext();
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
    TextureContextDetail::installedContext = previous_ ? &previous_->context_ : nullptr;
}

} // namespace Pelor::GPU

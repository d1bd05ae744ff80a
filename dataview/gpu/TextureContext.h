#pragma once

// What texture code needs of the OpenGL context it works in: the capability
// record's limits, texture formats and extensions, and the context's cache
// of uniform textures. Normally those of the current context of the GPU
// widgets' context stack; a scope can install another (off-screen work and
// tests that run without a GPU widget).

namespace Pelor::GPU {

class MonotoneCache;

struct TextureContext {
    // GL_MAX_TEXTURE_SIZE; 0 or less when unknown (sizes are then not limited).
    int maxTextureSize = -1;
    // One flag per texture format 0..7: the card can create it.
    bool formatSupported[8] = {};
    // GL_SGIS_generate_mipmap: the driver builds the smaller mip levels.
    bool driverMipmaps = false;
    // GL_APPLE_texture_range: uploads get the cached storage hint.
    bool textureRange = false;
    // The context's uniform textures; null without a context.
    MonotoneCache* monotoneCache = nullptr;
};

// The texture context in force: the installed one when a scope is active,
// else that of the current GPU context; an empty record without either.
TextureContext currentTextureContext();

// Installs a texture context for its lifetime (scopes nest).
class ScopedTextureContext {
public:
    explicit ScopedTextureContext(const TextureContext& context);
    ~ScopedTextureContext();
    ScopedTextureContext(const ScopedTextureContext&) = delete;
    ScopedTextureContext& operator=(const ScopedTextureContext&) = delete;

private:
    TextureContext context_;
    ScopedTextureContext* previous_;
};

} // namespace Pelor::GPU

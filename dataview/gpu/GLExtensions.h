#pragma once

// The OpenGL extensions the image view can ask for: one bit of the capability
// mask per extension, the name looked up in the driver's extension string and
// the entry points loaded when it is present. The view draws with the
// fixed-function pipeline of a compatibility context; everything newer than
// OpenGL 1.1 is called through the pointers below, which stay null until the
// capability measurement has loaded them.

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <span>

namespace Pelor::GPU {

// Bits of the capability mask (GPUCaps::Measure takes the requested bits and
// stores those found).
enum GLExtensionBit : uint32_t {
    kNV_blend_square = 0x1,
    kEXT_blend_color = 0x2,
    kEXT_blend_minmax = 0x4,
    kEXT_blend_subtract = 0x8,
    kEXT_secondary_color = 0x10,
    kEXT_bgra = 0x20,
    kEXT_abgr = 0x40,
    kARB_multitexture = 0x80,
    kARB_texture_compression = 0x100,
    kARB_texture_border_clamp = 0x200,
    kSGIS_generate_mipmap = 0x400,
    kEXT_texture_filter_anisotropic = 0x800,
    kEXT_texture_env_add = 0x1000,
    kEXT_texture_env_dot3 = 0x2000,
    kARB_texture_env_dot3 = 0x4000,
    kARB_texture_env_combine = 0x8000,
    kEXT_texture_env_combine = 0x10000,
    kATI_texture_env_combine3 = 0x20000,
    kNV_texture_env_combine4 = 0x40000,
    kNV_register_combiners = 0x80000,
    kAPPLE_texture_range = 0x2000000,
};

// What the GPU widget measures its screen's card with: GL_NV_blend_square,
// GL_ARB_multitexture, GL_ARB_texture_border_clamp, GL_SGIS_generate_mipmap,
// both texture-environment combine extensions and GL_APPLE_texture_range.
inline constexpr uint32_t kWidgetRequestedExtensions = 0x2018681;

// A loaded entry point before it is cast to its own type.
using GLProc = void (*)();
// Resolves an entry point by name; null when the driver has none.
using GLProcResolver = GLProc (*)(const char* name);

// One entry point of a row: its name and where its address is stored.
struct GLEntryPoint {
    const char* name;
    void (*store)(GLProc address);
};

// One row of the table.
struct GLExtensionInfo {
    uint32_t bit;
    const char* name;
    std::span<const GLEntryPoint> entryPoints;
};

// The 21 rows in bit order.
std::span<const GLExtensionInfo> glExtensionTable();
// The row of a bit, or null for a bit that names no row.
const GLExtensionInfo* glExtensionInfo(uint32_t bit);

// Entry points of the extensions, one process-wide pointer each (null until
// the extension's loader ran). Every measurement overwrites them with what the
// current context resolves.
namespace GLExt {
// GL_EXT_blend_color, GL_EXT_blend_minmax
inline PFNGLBLENDCOLOREXTPROC BlendColorEXT = nullptr;
inline PFNGLBLENDEQUATIONEXTPROC BlendEquationEXT = nullptr;
// GL_EXT_secondary_color
inline PFNGLSECONDARYCOLORPOINTEREXTPROC SecondaryColorPointerEXT = nullptr;
inline PFNGLSECONDARYCOLOR3FEXTPROC SecondaryColor3fEXT = nullptr;
inline PFNGLSECONDARYCOLOR3FVEXTPROC SecondaryColor3fvEXT = nullptr;
// GL_ARB_multitexture
inline PFNGLACTIVETEXTUREARBPROC ActiveTextureARB = nullptr;
inline PFNGLCLIENTACTIVETEXTUREARBPROC ClientActiveTextureARB = nullptr;
inline PFNGLMULTITEXCOORD1FARBPROC MultiTexCoord1fARB = nullptr;
inline PFNGLMULTITEXCOORD1FVARBPROC MultiTexCoord1fvARB = nullptr;
inline PFNGLMULTITEXCOORD2FARBPROC MultiTexCoord2fARB = nullptr;
inline PFNGLMULTITEXCOORD2FVARBPROC MultiTexCoord2fvARB = nullptr;
inline PFNGLMULTITEXCOORD3FARBPROC MultiTexCoord3fARB = nullptr;
inline PFNGLMULTITEXCOORD3FVARBPROC MultiTexCoord3fvARB = nullptr;
inline PFNGLMULTITEXCOORD4FARBPROC MultiTexCoord4fARB = nullptr;
inline PFNGLMULTITEXCOORD4FVARBPROC MultiTexCoord4fvARB = nullptr;
// GL_ARB_texture_compression
inline PFNGLCOMPRESSEDTEXIMAGE3DARBPROC CompressedTexImage3DARB = nullptr;
inline PFNGLCOMPRESSEDTEXIMAGE2DARBPROC CompressedTexImage2DARB = nullptr;
inline PFNGLCOMPRESSEDTEXIMAGE1DARBPROC CompressedTexImage1DARB = nullptr;
inline PFNGLCOMPRESSEDTEXSUBIMAGE3DARBPROC CompressedTexSubImage3DARB = nullptr;
inline PFNGLCOMPRESSEDTEXSUBIMAGE2DARBPROC CompressedTexSubImage2DARB = nullptr;
inline PFNGLCOMPRESSEDTEXSUBIMAGE1DARBPROC CompressedTexSubImage1DARB = nullptr;
inline PFNGLGETCOMPRESSEDTEXIMAGEARBPROC GetCompressedTexImageARB = nullptr;
// GL_NV_register_combiners
inline PFNGLCOMBINERPARAMETERFVNVPROC CombinerParameterfvNV = nullptr;
inline PFNGLCOMBINERPARAMETERIVNVPROC CombinerParameterivNV = nullptr;
inline PFNGLCOMBINERPARAMETERFNVPROC CombinerParameterfNV = nullptr;
inline PFNGLCOMBINERPARAMETERINVPROC CombinerParameteriNV = nullptr;
inline PFNGLCOMBINERINPUTNVPROC CombinerInputNV = nullptr;
inline PFNGLCOMBINEROUTPUTNVPROC CombinerOutputNV = nullptr;
inline PFNGLFINALCOMBINERINPUTNVPROC FinalCombinerInputNV = nullptr;
inline PFNGLGETCOMBINERINPUTPARAMETERFVNVPROC GetCombinerInputParameterfvNV = nullptr;
inline PFNGLGETCOMBINERINPUTPARAMETERIVNVPROC GetCombinerInputParameterivNV = nullptr;
inline PFNGLGETCOMBINEROUTPUTPARAMETERFVNVPROC GetCombinerOutputParameterfvNV = nullptr;
inline PFNGLGETCOMBINEROUTPUTPARAMETERIVNVPROC GetCombinerOutputParameterivNV = nullptr;
inline PFNGLGETFINALCOMBINERINPUTPARAMETERFVNVPROC GetFinalCombinerInputParameterfvNV = nullptr;
inline PFNGLGETFINALCOMBINERINPUTPARAMETERIVNVPROC GetFinalCombinerInputParameterivNV = nullptr;
// GL_APPLE_texture_range (absent on Linux drivers; its types are declared here)
using PFNTextureRangeAPPLE = void(APIENTRY*)(GLenum target, GLsizei length, const void* pointer);
using PFNGetTexParameterPointervAPPLE = void(APIENTRY*)(GLenum target, GLenum pname, void** params);
inline PFNTextureRangeAPPLE TextureRangeAPPLE = nullptr;
inline PFNGetTexParameterPointervAPPLE GetTexParameterPointervAPPLE = nullptr;
} // namespace GLExt

// Tokens of GL_APPLE_texture_range, which the system headers here lack.
inline constexpr GLenum kGL_TEXTURE_STORAGE_HINT_APPLE = 0x85BC;
inline constexpr GLenum kGL_STORAGE_CACHED_APPLE = 0x85BE;

} // namespace Pelor::GPU

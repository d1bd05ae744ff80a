// The extension table, the whole-token lookup in the driver's extension
// string and the per-row loaders.

#include "dataview/gpu/GLExtensions.h"

#include "dataview/DataViewLog.h"
#include "dataview/gpu/OGL.h"

#include <QOpenGLContext>

#include <cstring>

namespace Pelor::GPU {

namespace GLExtensionsDetail {
namespace {

// Turns ActiveTextureARB into the driver name "glActiveTextureARB" and a function that stores the
// address in GLExt::ActiveTextureARB. The pointer in GLExt must therefore be spelled like the GL
// function without its prefix. The lambda captures nothing, which is what allows it to convert to
// the plain function pointer of the row.
#define PELOR_GL_ENTRY(name)                                                                                \
    GLEntryPoint                                                                                            \
    {                                                                                                       \
        "gl" #name, [](GLProc p) { GLExt::name = reinterpret_cast<decltype(GLExt::name)>(p); }              \
    }

const GLEntryPoint kBlendColor[] = {PELOR_GL_ENTRY(BlendColorEXT)};
const GLEntryPoint kBlendMinmax[] = {PELOR_GL_ENTRY(BlendEquationEXT)};
const GLEntryPoint kSecondaryColor[] = {
    PELOR_GL_ENTRY(SecondaryColorPointerEXT),
    PELOR_GL_ENTRY(SecondaryColor3fEXT),
    PELOR_GL_ENTRY(SecondaryColor3fvEXT),
};
const GLEntryPoint kMultitexture[] = {
    PELOR_GL_ENTRY(ActiveTextureARB),    PELOR_GL_ENTRY(ClientActiveTextureARB), PELOR_GL_ENTRY(MultiTexCoord1fARB),
    PELOR_GL_ENTRY(MultiTexCoord1fvARB), PELOR_GL_ENTRY(MultiTexCoord2fARB),     PELOR_GL_ENTRY(MultiTexCoord2fvARB),
    PELOR_GL_ENTRY(MultiTexCoord3fARB),  PELOR_GL_ENTRY(MultiTexCoord3fvARB),    PELOR_GL_ENTRY(MultiTexCoord4fARB),
    PELOR_GL_ENTRY(MultiTexCoord4fvARB),
};
const GLEntryPoint kTextureCompression[] = {
    PELOR_GL_ENTRY(CompressedTexImage3DARB),    PELOR_GL_ENTRY(CompressedTexImage2DARB),
    PELOR_GL_ENTRY(CompressedTexImage1DARB),    PELOR_GL_ENTRY(CompressedTexSubImage3DARB),
    PELOR_GL_ENTRY(CompressedTexSubImage2DARB), PELOR_GL_ENTRY(CompressedTexSubImage1DARB),
    PELOR_GL_ENTRY(GetCompressedTexImageARB),
};
const GLEntryPoint kRegisterCombiners[] = {
    PELOR_GL_ENTRY(CombinerParameterfvNV),
    PELOR_GL_ENTRY(CombinerParameterivNV),
    PELOR_GL_ENTRY(CombinerParameterfNV),
    PELOR_GL_ENTRY(CombinerParameteriNV),
    PELOR_GL_ENTRY(CombinerInputNV),
    PELOR_GL_ENTRY(CombinerOutputNV),
    PELOR_GL_ENTRY(FinalCombinerInputNV),
    PELOR_GL_ENTRY(GetCombinerInputParameterfvNV),
    PELOR_GL_ENTRY(GetCombinerInputParameterivNV),
    PELOR_GL_ENTRY(GetCombinerOutputParameterfvNV),
    PELOR_GL_ENTRY(GetCombinerOutputParameterivNV),
    PELOR_GL_ENTRY(GetFinalCombinerInputParameterfvNV),
    PELOR_GL_ENTRY(GetFinalCombinerInputParameterivNV),
};
const GLEntryPoint kTextureRange[] = {
    PELOR_GL_ENTRY(TextureRangeAPPLE),
    PELOR_GL_ENTRY(GetTexParameterPointervAPPLE),
};

#undef PELOR_GL_ENTRY

// A row with an empty list has no functions to load, so finding its name is enough. The spans
// refer to the arrays above, which live as long as the program. A new extension needs its bit, a
// row here and, if it has functions, an array and pointers in GLExt.
const GLExtensionInfo kTable[] = {
    {kNV_blend_square, "GL_NV_blend_square", {}},
    {kEXT_blend_color, "GL_EXT_blend_color", kBlendColor},
    {kEXT_blend_minmax, "GL_EXT_blend_minmax", kBlendMinmax},
    {kEXT_blend_subtract, "GL_EXT_blend_subtract", {}},
    {kEXT_secondary_color, "GL_EXT_secondary_color", kSecondaryColor},
    {kEXT_bgra, "GL_EXT_bgra", {}},
    {kEXT_abgr, "GL_EXT_abgr", {}},
    {kARB_multitexture, "GL_ARB_multitexture", kMultitexture},
    {kARB_texture_compression, "GL_ARB_texture_compression", kTextureCompression},
    {kARB_texture_border_clamp, "GL_ARB_texture_border_clamp", {}},
    {kSGIS_generate_mipmap, "GL_SGIS_generate_mipmap", {}},
    {kEXT_texture_filter_anisotropic, "GL_EXT_texture_filter_anisotropic", {}},
    {kEXT_texture_env_add, "GL_EXT_texture_env_add", {}},
    {kEXT_texture_env_dot3, "GL_EXT_texture_env_dot3", {}},
    {kARB_texture_env_dot3, "GL_ARB_texture_env_dot3", {}},
    {kARB_texture_env_combine, "GL_ARB_texture_env_combine", {}},
    {kEXT_texture_env_combine, "GL_EXT_texture_env_combine", {}},
    {kATI_texture_env_combine3, "GL_ATI_texture_env_combine3", {}},
    {kNV_texture_env_combine4, "GL_NV_texture_env_combine4", {}},
    {kNV_register_combiners, "GL_NV_register_combiners", kRegisterCombiners},
    {kAPPLE_texture_range, "GL_APPLE_texture_range", kTextureRange},
};

} // namespace
} // namespace GLExtensionsDetail

std::span<const GLExtensionInfo> glExtensionTable()
{
    return GLExtensionsDetail::kTable;
}

// Expects a single bit. A combination such as 0x18000, both combine extensions together, equals no
// row and gives null.
const GLExtensionInfo* glExtensionInfo(uint32_t bit)
{
    for (const GLExtensionInfo& row : GLExtensionsDetail::kTable) {
        if (row.bit == bit)
            return &row;
    }
    return nullptr;
}

// Compares whole tokens because extension names can be prefixes of one another: a plain substring
// search for "GL_EXT_texture" would succeed on "GL_EXT_texture_env_add". A null name or string
// counts as not found, and quiet suppresses only the log entry.
bool OGL::HasExtension(const char* name, const char* extensions, bool quiet)
{
    if (name && extensions) {
        const size_t nameLength = std::strlen(name);
        const char* p = extensions;
        while (*p) {
            // A token runs to the next space or the end of the string.
            const char* end = std::strchr(p, ' ');
            const size_t length = end ? size_t(end - p) : std::strlen(p);
            // Consecutive or trailing spaces give tokens of length 0, which match nothing, not
            // even an empty name.
            if (length != 0 && length == nameLength && std::memcmp(p, name, length) == 0)
                return true;
            if (!end)
                break;
            p = end + 1;
        }
    }
    if (!quiet)
        qCCritical(dataViewLog, "OGL extention '%s' not found\n", name ? name : "");
    return false;
}

bool OGL::LoadExtension(uint32_t bit, const char* extensions, bool quiet)
{
    // Resolves through the current context, so the context whose extension string is passed must
    // be current.
    return LoadExtension(bit, extensions, quiet, [](const char* n) { return OGL::GetProcAddress(n); });
}

// Succeeds only if the name is listed and every entry point of its row resolves; a single missing
// address makes the extension count as absent. The resolver is a parameter, so the addresses can
// come from a source other than the current context. An empty resolver fails each row that has
// entry points.
bool OGL::LoadExtension(uint32_t bit, const char* extensions, bool quiet,
                        const std::function<GLProc(const char*)>& resolve)
{
    const GLExtensionInfo* row = glExtensionInfo(bit);
    if (!row || !HasExtension(row->name, extensions, quiet))
        return false;
    for (const GLEntryPoint& entry : row->entryPoints) {
        const GLProc address = resolve ? resolve(entry.name) : nullptr;
        // Stored before the null test, so an unresolved entry is set to null and does not keep an
        // address from an earlier measurement.
        entry.store(address);
        if (!address)
            return false;
    }
    return true;
}

// Addresses may differ between contexts, so the lookup goes through whichever one is current on
// this thread. Without a current context it returns null, and LoadExtension then fails for rows
// with entry points.
GLProc OGL::GetProcAddress(const char* name)
{
    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (!context || !name)
        return nullptr;
    return reinterpret_cast<GLProc>(context->getProcAddress(name));
}

} // namespace Pelor::GPU

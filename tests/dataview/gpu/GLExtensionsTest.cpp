// The extension table: whole-token lookup in the driver's extension string and
// the per-row loaders (the first missing entry point fails the row).

#include "dataview/gpu/GLExtensions.h"
#include "dataview/gpu/OGL.h"
#include "tests/dataview/gpu/GPUTestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace GLExtensionsTestFile {

using namespace Pelor::GPU;
using Pelor::Test::LogCapture;

struct LookupCase {
    const char* label;
    const char* name;
    const char* extensions;
    bool found;
};

TEST(GLExtensionLookup, MatchesWholeTokensOnly)
{
    const std::string longName = "GL_" + std::string(400, 'X');
    const std::string longString = "GL_A " + longName + " GL_B";
    const std::string longerToken = "GL_A " + longName + "Y GL_B";
    const LookupCase cases[] = {
        {"only token", "GL_EXT_bgra", "GL_EXT_bgra", true},
        {"last token, no trailing space", "GL_EXT_abgr", "GL_EXT_bgra GL_EXT_abgr", true},
        {"first token", "GL_EXT_bgra", "GL_EXT_bgra GL_EXT_abgr", true},
        {"several spaces between tokens", "GL_EXT_abgr", "GL_EXT_bgra   GL_EXT_abgr  GL_X", true},
        {"leading and trailing spaces", "GL_EXT_abgr", "  GL_EXT_abgr  ", true},
        {"longer name starting with it", "GL_ARB_multitexture", "GL_ARB_multitexture_ext GL_X", false},
        {"one more letter in front", "GL_EXT_abgr", "GL_EXT_bgra XGL_EXT_abgr", false},
        {"name inside a longer token", "GL_EXT_bgra", "GL_EXT_bgra_srgb GL_XEXT_bgra", false},
        {"prefix of the name only", "GL_EXT_texture_env_combine", "GL_EXT_texture_env", false},
        {"case differs", "GL_EXT_bgra", "gl_ext_bgra", false},
        {"empty string", "GL_EXT_bgra", "", false},
        {"spaces only", "GL_EXT_bgra", "    ", false},
        {"long token", longName.c_str(), longString.c_str(), true},
        {"long token with one more letter", longName.c_str(), longerToken.c_str(), false},
    };
    for (const LookupCase& c : cases)
        EXPECT_EQ(OGL::HasExtension(c.name, c.extensions, true), c.found) << c.label;
    EXPECT_FALSE(OGL::HasExtension("GL_EXT_bgra", nullptr, true));
}

TEST(GLExtensionLookup, LogsAMissingNameUnlessQuiet)
{
    LogCapture log("lib.dv");
    EXPECT_FALSE(OGL::HasExtension("GL_EXT_abgr", "GL_EXT_bgra", true));
    EXPECT_TRUE(log.criticals().isEmpty());
    EXPECT_FALSE(OGL::HasExtension("GL_EXT_abgr", "GL_EXT_bgra", false));
    EXPECT_EQ(log.criticals(), QStringList{"OGL extention 'GL_EXT_abgr' not found\n"});
    EXPECT_TRUE(OGL::HasExtension("GL_EXT_bgra", "GL_EXT_bgra", false));
    EXPECT_EQ(log.criticals().size(), 1);
}

TEST(GLExtensionTable, HoldsTheTwentyOneRowsWithTheirBitsAndEntryPoints)
{
    const auto table = glExtensionTable();
    ASSERT_EQ(table.size(), 21u);
    std::set<uint32_t> bits;
    size_t entryPoints = 0;
    for (const GLExtensionInfo& row : table) {
        EXPECT_EQ(row.bit & (row.bit - 1), 0u) << row.name;  // one bit each
        bits.insert(row.bit);
        entryPoints += row.entryPoints.size();
        EXPECT_EQ(glExtensionInfo(row.bit), &row);
    }
    EXPECT_EQ(bits.size(), 21u);
    // 1 + 1 + 3 + 10 + 7 + 13 + 2 entry points.
    EXPECT_EQ(entryPoints, 37u);
    EXPECT_STREQ(glExtensionInfo(0x80)->name, "GL_ARB_multitexture");
    EXPECT_STREQ(glExtensionInfo(0x80)->entryPoints[0].name, "glActiveTextureARB");
    EXPECT_STREQ(glExtensionInfo(0x2000000)->name, "GL_APPLE_texture_range");
    EXPECT_STREQ(glExtensionInfo(0x10000)->name, "GL_EXT_texture_env_combine");
    EXPECT_EQ(glExtensionInfo(0x100000), nullptr);
    // The widget's request is made of table rows only.
    uint32_t all = 0;
    for (uint32_t b : bits)
        all |= b;
    EXPECT_EQ(kWidgetRequestedExtensions & ~all, 0u);
}

// Resolves every name but those listed, recording the order of the requests.
struct RecordingResolver {
    std::set<std::string> missing;
    std::vector<std::string> asked;
    GLProc operator()(const char* name)
    {
        asked.emplace_back(name);
        return missing.count(name) ? nullptr : reinterpret_cast<GLProc>(&RecordingResolver::entry);
    }
    static void entry() {}
};

TEST(GLExtensionLoader, LoadsEveryEntryPointOfAPresentExtension)
{
    RecordingResolver resolver;
    GLExt::ActiveTextureARB = nullptr;
    GLExt::MultiTexCoord4fvARB = nullptr;
    EXPECT_TRUE(OGL::LoadExtension(kARB_multitexture, "GL_X GL_ARB_multitexture", false, std::ref(resolver)));
    ASSERT_EQ(resolver.asked.size(), 10u);
    EXPECT_EQ(resolver.asked.front(), "glActiveTextureARB");
    EXPECT_EQ(resolver.asked.back(), "glMultiTexCoord4fvARB");
    EXPECT_NE(GLExt::ActiveTextureARB, nullptr);
    EXPECT_NE(GLExt::MultiTexCoord4fvARB, nullptr);
}

TEST(GLExtensionLoader, StopsAtTheFirstMissingEntryPointWithoutLogging)
{
    LogCapture log("lib.dv");
    RecordingResolver resolver;
    resolver.missing = {"glMultiTexCoord1fARB"};
    GLExt::ActiveTextureARB = nullptr;
    GLExt::ClientActiveTextureARB = nullptr;
    // A value the loader must not touch: it comes after the missing one.
    const auto sentinel = reinterpret_cast<PFNGLMULTITEXCOORD2FARBPROC>(&RecordingResolver::entry);
    GLExt::MultiTexCoord2fARB = sentinel;
    GLExt::MultiTexCoord1fARB = reinterpret_cast<PFNGLMULTITEXCOORD1FARBPROC>(&RecordingResolver::entry);

    EXPECT_FALSE(OGL::LoadExtension(kARB_multitexture, "GL_ARB_multitexture", false, std::ref(resolver)));
    EXPECT_EQ(resolver.asked,
              (std::vector<std::string>{"glActiveTextureARB", "glClientActiveTextureARB", "glMultiTexCoord1fARB"}));
    EXPECT_NE(GLExt::ActiveTextureARB, nullptr);
    EXPECT_NE(GLExt::ClientActiveTextureARB, nullptr);
    EXPECT_EQ(GLExt::MultiTexCoord1fARB, nullptr);  // the null result is stored too
    EXPECT_EQ(GLExt::MultiTexCoord2fARB, sentinel);
    EXPECT_TRUE(log.criticals().isEmpty());  // the name was found
}

TEST(GLExtensionLoader, AnAbsentNameLoadsNothing)
{
    LogCapture log("lib.dv");
    RecordingResolver resolver;
    EXPECT_FALSE(OGL::LoadExtension(kEXT_secondary_color, "GL_EXT_secondary_colorx", false, std::ref(resolver)));
    EXPECT_TRUE(resolver.asked.empty());
    EXPECT_EQ(log.criticals(), QStringList{"OGL extention 'GL_EXT_secondary_color' not found\n"});
    EXPECT_FALSE(OGL::LoadExtension(kEXT_secondary_color, "", true, std::ref(resolver)));
    EXPECT_EQ(log.criticals().size(), 1);
}

TEST(GLExtensionLoader, ARowWithoutEntryPointsOnlyNeedsTheName)
{
    RecordingResolver resolver;
    EXPECT_TRUE(OGL::LoadExtension(kNV_blend_square, "GL_NV_blend_square", true, std::ref(resolver)));
    EXPECT_TRUE(resolver.asked.empty());
    EXPECT_FALSE(OGL::LoadExtension(0x100000, "GL_NV_blend_square", true, std::ref(resolver)));
}

TEST(GLExtensionLoader, WithoutAContextNothingResolves)
{
    // No current context: the default resolver yields null, so a row with
    // entry points is incomplete while a row without them is found.
    EXPECT_EQ(OGL::GetProcAddress("glActiveTextureARB"), nullptr);
    EXPECT_FALSE(OGL::LoadExtension(kEXT_blend_color, "GL_EXT_blend_color", true));
    EXPECT_EQ(GLExt::BlendColorEXT, nullptr);
    EXPECT_TRUE(OGL::LoadExtension(kEXT_bgra, "GL_EXT_bgra", true));
}

} // namespace GLExtensionsTestFile

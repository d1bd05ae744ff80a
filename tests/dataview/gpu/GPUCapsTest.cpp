// The capability measurement against a fake driver, the widget's requirement
// check and its texts, and the error report.

#include "dataview/gpu/GPUCaps.h"
#include "dataview/gpu/GPUWidget.h"
#include "tests/dataview/gpu/GPUTestSupport.h"

#include <gtest/gtest.h>

namespace GPUCapsTestFile {

using namespace Pelor::GPU;
using Pelor::Test::LogCapture;
using Pelor::GPU::Test::FakeDriver;

// Every extension the widget asks for.
const char* const kFullExtensions =
    "GL_NV_blend_square GL_ARB_multitexture GL_ARB_texture_border_clamp GL_SGIS_generate_mipmap "
    "GL_ARB_texture_env_combine GL_EXT_texture_env_combine GL_APPLE_texture_range";

TEST(GPUCapsMeasure, ReadsStringsLimitsFormatsAndTheRequestedExtensions)
{
    FakeDriver gl;
    gl.extensions = kFullExtensions;
    gl.extensions.append(" GL_EXT_bgra GL_EXT_abgr");
    GPUCaps caps(0);
    ASSERT_TRUE(caps.MeasureWith(kWidgetRequestedExtensions, gl));
    EXPECT_EQ(caps.state, 1);
    EXPECT_EQ(caps.version, "2.1 Fake");
    EXPECT_EQ(caps.vendor, "Fake vendor");
    EXPECT_EQ(caps.renderer, "Fake renderer");
    EXPECT_EQ(caps.maxTextureSize, 4096);
    EXPECT_EQ(caps.textureUnits, 4);
    // GL_EXT_bgra and GL_EXT_abgr are present but were not asked for.
    EXPECT_EQ(caps.Extensions(), uint64_t(kWidgetRequestedExtensions));
    // Format 6 is never probed and stays unsupported.
    EXPECT_EQ(gl.probed, (std::set<int>{0, 1, 2, 3, 4, 5, 7}));
    for (int f = 0; f < 8; ++f)
        EXPECT_EQ(caps.formatSupported[size_t(f)], f != 6) << f;
}

TEST(GPUCapsMeasure, WithoutTheRequestedNamesTheBitsStayClearAndTheCardIsRefused)
{
    FakeDriver gl;
    gl.extensions = "GL_EXT_bgra GL_ARB_multitexture_extra";
    GPUCaps caps(0);
    ASSERT_TRUE(caps.MeasureWith(kWidgetRequestedExtensions, gl));
    EXPECT_EQ(caps.state, 1);
    EXPECT_EQ(caps.Extensions(), 0u);
    EXPECT_EQ(caps.textureUnits, 1);  // no multitexture: one unit, the limit is not read
    const CardVerdict v = GPUWidget::EvaluateCard(caps, true);
    EXPECT_FALSE(v.accepted);
    EXPECT_EQ(v.english, "Videocard < Fake vendor ( Fake renderer : 2.1 Fake ) > not supported required caps:\n"
                         " Not enough blend stages: 1\n"
                         " ARB_multitexture\n"
                         " XXX_texture_env_combine\n");
}

TEST(GPUCapsMeasure, ANullExtensionStringFailsTheMeasurement)
{
    LogCapture log("lib.dv");
    FakeDriver gl;
    gl.extensionsNull = true;
    GPUCaps caps(0);
    caps.version = "old";
    EXPECT_FALSE(caps.MeasureWith(kWidgetRequestedExtensions, gl));
    EXPECT_EQ(caps.state, -1);
    EXPECT_TRUE(caps.version.isEmpty());
    EXPECT_EQ(log.criticals(), QStringList{"Problems getting GL extension string using glGetString\n"});
    // With an empty version the refusal says no accelerator was found.
    const CardVerdict v = GPUWidget::EvaluateCard(caps, false);
    EXPECT_FALSE(v.accepted);
    EXPECT_EQ(v.english, "No graphic 3d accelerator has been found.\n");
    EXPECT_TRUE(v.translated.startsWith("No graphic 3d accelerator has been found.\n\nPlease send us the log file "
                                        "\"PELOR.log\" to "));
    EXPECT_TRUE(v.translated.endsWith("\n"));
}

TEST(GPUCapsMeasure, AGenericRendererLosesTheOneAndTwoByteFormats)
{
    struct Case {
        const char* renderer;
        bool kept;
    };
    for (const Case c : {Case{"Generic", false}, Case{"generic", false}, Case{"GENERIC", false},
                         Case{"Generic Renderer", true}, Case{"Apple Generic", true}, Case{"llvmpipe", true}}) {
        FakeDriver gl;
        gl.extensions = kFullExtensions;
        gl.renderer = c.renderer;
        GPUCaps caps(0);
        ASSERT_TRUE(caps.MeasureWith(kWidgetRequestedExtensions, gl));
        for (int f = 0; f < 3; ++f)
            EXPECT_EQ(caps.formatSupported[size_t(f)], c.kept) << c.renderer << " format " << f;
        EXPECT_TRUE(caps.formatSupported[7]) << c.renderer;
    }
}

TEST(GPUCapsMeasure, TheCombineExtensionsAreAlternatives)
{
    const uint32_t both = kARB_texture_env_combine | kEXT_texture_env_combine;
    {
        // Both asked, neither present: each is logged, then the pair.
        LogCapture log("lib.dv");
        FakeDriver gl;
        gl.extensions = "GL_X";
        GPUCaps caps(0);
        ASSERT_TRUE(caps.MeasureWith(both, gl));
        EXPECT_EQ(log.criticals(), (QStringList{"OGL extention 'GL_ARB_texture_env_combine' not found\n",
                                                "OGL extention 'GL_EXT_texture_env_combine' not found\n",
                                                "OGL extention XXX_texture_env_combine not found\n"}));
    }
    {
        // Both asked, one present: no message for the pair.
        LogCapture log("lib.dv");
        FakeDriver gl;
        gl.extensions = "GL_EXT_texture_env_combine";
        GPUCaps caps(0);
        ASSERT_TRUE(caps.MeasureWith(both, gl));
        EXPECT_EQ(caps.Extensions(), uint64_t(kEXT_texture_env_combine));
        EXPECT_FALSE(log.criticals().contains("OGL extention XXX_texture_env_combine not found\n"));
    }
    {
        // One asked and absent: looked up quietly.
        LogCapture log("lib.dv");
        FakeDriver gl;
        gl.extensions = "GL_X";
        GPUCaps caps(0);
        ASSERT_TRUE(caps.MeasureWith(kARB_texture_env_combine, gl));
        EXPECT_TRUE(log.criticals().isEmpty());
    }
}

// Each asked-for extension that the driver lacks is logged by name, except
// Apple's texture range, which no Linux driver has: it is looked up quietly.
TEST(GPUCapsMeasure, AMissingExtensionIsLoggedButApplesTextureRangeQuietly)
{
    struct Case {
        const char* missing;
        uint32_t bit;
        bool logged;
    };
    for (const Case c : {Case{"GL_APPLE_texture_range", kAPPLE_texture_range, false},
                         Case{"GL_NV_blend_square", kNV_blend_square, true},
                         Case{"GL_SGIS_generate_mipmap", kSGIS_generate_mipmap, true}}) {
        SCOPED_TRACE(c.missing);
        LogCapture log("lib.dv");
        FakeDriver gl;
        gl.extensions = QByteArray(kFullExtensions).replace(c.missing, "GL_X").toStdString();
        GPUCaps caps(0);
        ASSERT_TRUE(caps.MeasureWith(kWidgetRequestedExtensions, gl));
        EXPECT_EQ(caps.Extensions(), uint64_t(kWidgetRequestedExtensions & ~c.bit));
        const QString message = QStringLiteral("OGL extention '%1' not found\n").arg(QLatin1String(c.missing));
        EXPECT_EQ(log.criticals(), c.logged ? QStringList{message} : QStringList());
    }
}

TEST(GPUCapsMeasure, AnExtensionWithAMissingEntryPointCountsAsAbsent)
{
    FakeDriver gl;
    gl.extensions = kFullExtensions;
    gl.missing = {"glMultiTexCoord3fvARB"};
    GPUCaps caps(0);
    ASSERT_TRUE(caps.MeasureWith(kWidgetRequestedExtensions, gl));
    EXPECT_EQ(caps.Extensions() & kARB_multitexture, 0u);
    EXPECT_EQ(caps.textureUnits, 1);
    const CardVerdict v = GPUWidget::EvaluateCard(caps, true);
    EXPECT_FALSE(v.accepted);
    EXPECT_TRUE(v.english.endsWith(" Not enough blend stages: 1\n ARB_multitexture\n"));
}

// A measured usable record with the given limits.
GPUCaps measuredCaps(int maxTexture, int units, bool bgra32, uint64_t extensions)
{
    GPUCaps caps(0);
    caps.state = 1;
    caps.version = "V";
    caps.vendor = "Maker";
    caps.renderer = "Card";
    caps.maxTextureSize = maxTexture;
    caps.textureUnits = units;
    caps.formatSupported.fill(true);
    caps.formatSupported[6] = false;
    caps.formatSupported[7] = bgra32;
    caps.extensions = extensions;
    return caps;
}

TEST(GPUCardCheck, ListsEveryUnmetRequirementInOrder)
{
    const QString header = "Videocard < Maker ( Card : V ) > not supported required caps:\n";
    const uint64_t full = kWidgetRequestedExtensions;
    const uint64_t noCombine = full & ~uint64_t(kARB_texture_env_combine | kEXT_texture_env_combine);
    struct Case {
        const char* label;
        GPUCaps caps;
        bool accepted;
        QString lines;
        bool closing;
    };
    const Case cases[] = {
        {"every limit met", measuredCaps(4096, 4, true, full), true, "", false},
        {"minimal card", measuredCaps(128, 2, true, kARB_multitexture | kEXT_texture_env_combine), true, "", false},
        {"small textures and one unit", measuredCaps(64, 1, true, full), false,
         " Too small texture size: 64x64\n Not enough blend stages: 1\n", false},
        {"no 32-bit BGRA", measuredCaps(4096, 4, false, full), false, " Not supported texture format: 32BGRA\n",
         false},
        {"only the combine extensions lack", measuredCaps(4096, 4, true, noCombine), false,
         " XXX_texture_env_combine\n", true},
        {"neither multitexture nor combine", measuredCaps(4096, 4, true, noCombine & ~uint64_t(kARB_multitexture)),
         false, " ARB_multitexture\n XXX_texture_env_combine\n", true},
        {"everything lacks", measuredCaps(127, 0, false, 0), false,
         " Too small texture size: 127x127\n Not enough blend stages: 0\n Not supported texture format: 32BGRA\n"
         " ARB_multitexture\n XXX_texture_env_combine\n",
         true},
    };
    for (const Case& c : cases) {
        const CardVerdict v = GPUWidget::EvaluateCard(c.caps, true);
        EXPECT_EQ(v.accepted, c.accepted) << c.label;
        if (c.accepted)
            continue;
        EXPECT_EQ(v.english, header + c.lines) << c.label;
        // Untranslated here: the user's text is the log's, plus the closing
        // line when the extension mask is not the full request.
        EXPECT_TRUE(v.translated.startsWith(header + c.lines)) << c.label;
        EXPECT_EQ(v.translated.contains("Please send us the log file \"PELOR.log\" to "), c.closing) << c.label;
    }
}

TEST(GPUCardCheck, AFailedMeasurementWithACardNamesIt)
{
    GPUCaps caps = measuredCaps(0, 0, false, 0);
    caps.state = -1;
    const CardVerdict v = GPUWidget::EvaluateCard(caps, false);
    EXPECT_FALSE(v.accepted);
    EXPECT_EQ(v.english, "Can't initialize hardware accelerator:\n Maker ( Card : V ) ");
    EXPECT_TRUE(v.translated.contains("Please send us the log file \"PELOR.log\" to "));
}

TEST(GPUCardCheck, AMeasuredRecordIsNotMeasuredAgain)
{
    LogCapture log("lib.dv");
    GPUCaps usable(0);
    usable.state = 1;
    EXPECT_TRUE(GPUWidget::CheckCard(usable));
    GPUCaps refused(0);
    refused.state = -1;
    refused.errorText = "kept";
    EXPECT_FALSE(GPUWidget::CheckCard(refused));
    EXPECT_EQ(refused.errorText, "kept");
    EXPECT_TRUE(log.criticals().isEmpty());
}

TEST(GPUCapsReport, StoresTheTextOnlyForAUsableRecord)
{
    {
        LogCapture log("lib.dv");
        GPUCaps caps(0);
        caps.ReportError("Can't OGL::CreateContext->CreateContext", true);
        EXPECT_TRUE(caps.ErrorText().isEmpty());
        EXPECT_EQ(log.criticals(), QStringList{"ERROR: Can't OGL::CreateContext->CreateContext\n"});
    }
    {
        LogCapture log("lib.dv");
        GPUCaps caps = measuredCaps(4096, 4, true, 0);
        caps.ReportError("OGL::Create, Unsupported PixelFormat( [0] 32:24_0 )", true);
        const QString text = "ERROR: OGL::Create, Unsupported PixelFormat( [0] 32:24_0 )\nVideocard: Maker ( Card : V )\n";
        EXPECT_EQ(caps.ErrorText(), text);
        EXPECT_EQ(caps.state, 1);
        EXPECT_EQ(log.criticals(), QStringList{text});
    }
}

TEST(GPUCapsRecord, StartsUnmeasured)
{
    GPUCaps caps(3);
    EXPECT_EQ(caps.state, 0);
    EXPECT_EQ(caps.screen, 3);
    EXPECT_EQ(caps.maxTextureSize, -1);
    EXPECT_EQ(caps.textureUnits, -1);
    EXPECT_EQ(caps.Extensions(), 0u);
    for (bool f : caps.formatSupported)
        EXPECT_FALSE(f);
    caps.SetState("refused", -1);
    EXPECT_EQ(caps.state, -1);
    EXPECT_EQ(caps.ErrorText(), "refused");
}

} // namespace GPUCapsTestFile

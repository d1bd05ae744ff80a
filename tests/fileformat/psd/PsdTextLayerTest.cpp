// Text layers saved as PSD go out as the pixels they render (the type-tool
// block of editable text is not written yet): read back they are raster
// layers of those pixels, and psd-tools sees a pixel layer. Text layers
// need the GUI application, so this runs apart from the other PSD tests.

#include "tests/common/TestApplication.h"
#include "tests/fileformat/native/NativeTestSupport.h"
#include "tests/fileformat/psd/PsdTestSupport.h"

#include "document/layers/LayerGroup.h"
#include "document/layers/TextLayer.h"

#include <gtest/gtest.h>

namespace PsdTextLayerTestFile {

namespace {

using Pelor::IPoint;
using Pelor::ISize;
using namespace Pelor::Document;
using Pelor::Test::Native::patternPlane;
using Pelor::Test::Native::planesIdentical;
using namespace Pelor::Test::Psd;

TEST(PsdTextLayer, ATextLayerIsSavedAsItsPixels)
{
    Pelor::Test::widgetApplication();
    constexpr uint32_t kRgb = 0x201C;
    DocumentData::ptr_t document(new DocumentData());
    document->SetChannels(kRgb);
    document->SetColorType(-2);
    document->SetSize(ISize(50, 40));
    TextLayer* text = new TextLayer();
    Layer::ptr_t layer(text);
    TextLayer::sDataHolder::ptr_t data(new TextLayer::sDataHolder);
    data->plane = patternPlane(kRgb, -2, ISize(30, 12), 5);
    text->SetData(data);
    text->SetName(QStringLiteral("Words"));
    text->SetChannels(kRgb);
    text->SetOffset(IPoint(10, 20));
    document->AddLayer(layer, 0, 0, 1);

    const QByteArray bytes = saveDocument(document, *patternPlane(kRgb, -2, ISize(50, 40), 6), 1);
    const LoadedDocument loaded = loadDocument(bytes);
    ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
    const auto& top = loaded.document->Root()->Children();
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(top[0]->Name(), QStringLiteral("Words"));
    EXPECT_EQ(top[0]->Kind(), Layer::RasterKind);
    EXPECT_EQ(top[0]->Offset(), Pelor::DPoint(10, 20));
    EXPECT_TRUE(planesIdentical(*top[0]->GetPlane(), *data->plane));

    if (!havePsdTools())
        return;
    QTemporaryDir dir;
    QByteArray listing;
    ASSERT_TRUE(runPsdPython(QStringLiteral("from psd_tools import PSDImage\n"
                                            "for l in PSDImage.open(sys.argv[1]): print(l.name, l.kind, l.bbox)\n"),
                             {writeTemp(dir, "text.psd", bytes)}, &listing));
    EXPECT_EQ(listing.toStdString(), "Words pixel (10, 20, 40, 32)\n");
}

} // namespace

} // namespace PsdTextLayerTestFile

// Text layers saved as PSD go out as the pixels they render (the type-tool
// block of editable text is not written yet): read back they are raster
// layers of those pixels, and psd-tools sees a pixel layer. Text layers
// need the GUI application, so this runs apart from the other PSD tests.

#include "tests/common/TestApplication.h"
#include "tests/fileformat/psd/PsdTestSupport.h"

#include "document/layers/TextLayer.h"

#include <gtest/gtest.h>

namespace PsdTextLayerTestFile {

namespace {

using Pelor::IPoint;
using Pelor::ISize;
using namespace Pelor::Document;
using Pelor::Test::Native::patternPlane;
using namespace Pelor::Test::Psd;

TEST(PsdTextLayer, ATextLayerIsSavedAsItsPixels)
{
    Pelor::Test::widgetApplication();
    TextLayer* text = new TextLayer();
    Layer::ptr_t layer(text);
    TextLayer::sDataHolder::ptr_t data(new TextLayer::sDataHolder);
    data->plane = patternPlane(0x201C, -2, ISize(30, 12), 5);
    text->SetData(data);
    text->SetName(QStringLiteral("Words"));
    text->SetChannels(0x201C);
    text->SetOffset(IPoint(10, 20));
    expectOnePixelLayerBack({layer}, -2, QStringLiteral("Words"), IPoint(10, 20), *data->plane,
                            "Words pixel (10, 20, 40, 32)\n");
}

} // namespace

} // namespace PsdTextLayerTestFile

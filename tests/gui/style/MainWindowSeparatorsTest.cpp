// The main-window separators control: every style draws its lines along the
// rectangles the main window's layout items store, where the item's widget
// keeps a margin, and skips items that are not main-window items.

#include "gui/style/ModernDarkShadow.h"
#include "gui/style/StyleElements.h"
#include "gui/widgets/BaseDock.h"

#include <QImage>
#include <QPainter>
#include <QWidget>

#include "tests/common/TestApplication.h"

#include <gtest/gtest.h>

#include <memory>

// Names of this file, apart from those of the files it is compiled with.
namespace MainWindowSeparatorsTestFile {

namespace {

using namespace Pelor::Style;

const QColor kLine(255, 0, 0);
const QColor kPaper(0, 0, 255);

struct Probe {
    int x, y;
    bool line;
};

struct Case {
    const char* style;
    std::vector<Probe> probes; // for an item at (10,10)-(29,19) with a left margin
};

std::unique_ptr<PelorStyle> makeStyle(const std::string& name)
{
    if (name == "PelorStyle")
        return std::make_unique<PelorStyle>();
    if (name == "ModernStyle")
        return std::make_unique<ModernStyle>();
    return std::make_unique<ModernDarkShadow>();
}

class MainWindowSeparators : public ::testing::TestWithParam<Case> {};

TEST_P(MainWindowSeparators, DrawAlongTheStoredRectangleOfMainWindowItemsOnly)
{
    Pelor::Test::widgetApplication();
    const auto style = makeStyle(GetParam().style);

    QWidget parent;
    QWidget margined(&parent), plain(&parent);
    margined.setContentsMargins(1, 0, 0, 0);
    plain.setContentsMargins(1, 1, 1, 1);
    margined.show();
    plain.show();
    Pelor::GUI::MainWindowItem item(&margined);
    item.setGeometry(QRect(QPoint(10, 10), QPoint(29, 19)));
    // Not a main-window item: skipped wherever its widget lies.
    QWidgetItem foreign(&plain);
    plain.setGeometry(40, 10, 20, 10);

    StyleOptionMainWindowSeparators option;
    option.rect = QRect(0, 0, 64, 32);
    option.palette = QPalette(kPaper);
    option.palette.setColor(QPalette::Midlight, kLine);
    option.rowsFirst = {&item, &foreign};
    option.rowsSecond = {nullptr, nullptr};
    option.columnsFirst = {nullptr, nullptr};
    option.columnsSecond = {nullptr, nullptr};

    QImage image(64, 32, QImage::Format_ARGB32_Premultiplied);
    image.fill(kPaper);
    {
        QPainter painter(&image);
        style->drawComplexControl(QStyle::ComplexControl(CC_MainWindowSeparators), &option, &painter, nullptr);
    }
    for (const Probe& p : GetParam().probes)
        EXPECT_EQ(image.pixelColor(p.x, p.y) == kLine, p.line) << p.x << "," << p.y;
    for (int y = 0; y < 32; ++y)
        for (int x = 35; x < 64; ++x)
            ASSERT_EQ(image.pixelColor(x, y), kPaper) << x << "," << y;
}

// The skin style frames a row item's top and bottom and adds the left edge
// for the left margin; the modern styles draw only the margin's edge, from
// one pixel above the item.
INSTANTIATE_TEST_SUITE_P(Styles, MainWindowSeparators,
                         ::testing::Values(Case{"PelorStyle", {{10, 15, true}, {20, 10, true}, {20, 19, true},
                                                               {29, 15, false}, {10, 9, false}}},
                                           Case{"ModernStyle", {{10, 15, true}, {10, 9, true}, {20, 10, false},
                                                                {20, 19, false}, {29, 15, false}}},
                                           Case{"ModernDarkShadow", {{10, 15, true}, {10, 9, true}, {20, 10, false},
                                                                     {20, 19, false}, {29, 15, false}}}),
                         [](const auto& info) { return std::string(info.param.style); });

} // namespace

} // namespace MainWindowSeparatorsTestFile

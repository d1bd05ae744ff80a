// The scroll area that holds a tab page's options panel: the panel takes the
// page's height between what its rows need and what it asks for (more where
// it grows), scrolls by exactly the rest where the page is shorter, is never
// squeezed below its rows (not even to a smaller minimum of its own), and
// follows a row shown later. Panels of rows of fixed heights give the
// expected heights by hand.

#include "filter/window/PanelScrollArea.h"
#include "tests/filter/window/WindowTestSupport.h"

#include <QCoreApplication>
#include <QLabel>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace PanelScrollAreaTestFile {

using namespace Pelor::Test;

constexpr int kRow = 30;

constexpr int kSqueezedLeast = 20, kSqueezedHint = 60;

// A page holding a panel of `rows` rows of fixed height; below them, where
// asked, a row that asks for 60 pixels and can do with 20, and an expanding
// row of `growing` pixels at least.
struct Page {
    QWidget page;
    QWidget* panel = nullptr;
    PanelScrollArea* area = nullptr;

    Page(int rows, int growing, int ownMinimum, bool squeezable = false)
    {
        auto* layout = new QVBoxLayout(&page);
        layout->setContentsMargins(0, 0, 0, 0);
        panel = new QWidget(&page);
        auto* rowsLayout = new QVBoxLayout(panel);
        rowsLayout->setContentsMargins(0, 0, 0, 0);
        rowsLayout->setSpacing(0);
        for (int i = 0; i < rows; ++i) {
            auto* row = new QWidget(panel);
            row->setFixedHeight(kRow);
            rowsLayout->addWidget(row);
        }
        if (squeezable) {
            auto* row = new QWidget(panel);
            auto* inner = new QVBoxLayout(row);
            inner->setContentsMargins(0, 0, 0, 0);
            auto* content = new QWidget(row);
            content->setFixedHeight(kSqueezedHint);
            inner->addWidget(content);
            row->setMinimumHeight(kSqueezedLeast);
            rowsLayout->addWidget(row);
        }
        if (growing > 0) {
            auto* row = new QWidget(panel);
            row->setMinimumHeight(growing);
            row->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
            rowsLayout->addWidget(row);
        }
        if (ownMinimum > 0)
            panel->setMinimumHeight(ownMinimum);
        layout->addWidget(panel);
        area = PanelScrollArea::wrap(panel);
    }
    void showAt(int height)
    {
        page.resize(300, height);
        page.show();
        settle();
    }
    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
};

struct Case {
    const char* what;
    int rows, growing, ownMinimum;
    bool squeezable;
    int pageHeight;
    int panelHeight; // by hand: the rows' heights, or the page's
};

class PanelScrollAreaTest : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override { windowApplication(); }
};

TEST_P(PanelScrollAreaTest, ThePanelTakesThePageDownToItsRowsAndScrollsTheRest)
{
    const Case& c = GetParam();
    Page p(c.rows, c.growing, c.ownMinimum, c.squeezable);
    ASSERT_NE(p.area, nullptr);
    EXPECT_EQ(p.panel->parentWidget(), p.area->viewport());
    EXPECT_EQ(p.page.layout()->indexOf(p.area), 0) << "the area takes the panel's place";
    p.showAt(c.pageHeight);
    EXPECT_EQ(p.area->height(), c.pageHeight);
    EXPECT_EQ(p.panel->height(), c.panelHeight);
    EXPECT_EQ(p.area->verticalScrollBar()->maximum(), std::max(0, c.panelHeight - c.pageHeight));
    EXPECT_EQ(p.panel->width(), p.area->viewport()->width()) << "the panel is cut at its right";
    // The page asks for the whole panel.
    EXPECT_EQ(p.area->sizeHint().height(), c.rows * kRow + c.growing + (c.squeezable ? kSqueezedHint : 0));
}

INSTANTIATE_TEST_SUITE_P(
    Heights, PanelScrollAreaTest,
    ::testing::Values(Case{"rows in a taller page", 5, 0, 0, false, 300, 5 * kRow},
                      Case{"rows in a shorter page", 5, 0, 0, false, 100, 5 * kRow},
                      Case{"rows with a small minimum of their own", 5, 0, 50, false, 100, 5 * kRow},
                      Case{"a squeezable row in a taller page", 4, 0, 0, true, 300, 4 * kRow + kSqueezedHint},
                      Case{"a squeezable row in a page between", 4, 0, 0, true, 160, 160},
                      Case{"a squeezable row in a shorter page", 4, 0, 0, true, 100, 4 * kRow + kSqueezedLeast},
                      Case{"a growing panel in a taller page", 3, 40, 0, false, 300, 300},
                      Case{"a growing panel in a shorter page", 3, 40, 0, false, 100, 3 * kRow + 40}),
    [](const ::testing::TestParamInfo<Case>& info) {
        std::string name;
        for (const char* s = info.param.what; *s; ++s)
            name += (*s == ' ') ? '_' : *s;
        return name;
    });

TEST(PanelScrollArea, FollowsARowShownLater)
{
    windowApplication();
    Page p(4, 0, 0);
    auto* later = new QWidget(p.panel);
    later->setFixedHeight(kRow);
    p.panel->layout()->addWidget(later);
    later->hide();
    p.showAt(100);
    EXPECT_EQ(p.panel->height(), 4 * kRow);
    EXPECT_EQ(p.area->verticalScrollBar()->maximum(), 4 * kRow - 100);
    later->show();
    Page::settle();
    EXPECT_EQ(p.panel->height(), 5 * kRow);
    EXPECT_EQ(p.area->verticalScrollBar()->maximum(), 5 * kRow - 100);
    EXPECT_EQ(p.area->sizeHint().height(), 5 * kRow);
}

// A word-wrapped label makes the panel's height depend on its width: where
// the page is shorter than the panel asks for, the other options give way
// and the label keeps the lines it takes; below that the panel scrolls.
TEST(PanelScrollArea, AWrappedLabelKeepsItsLinesWhereThePanelGivesWay)
{
    windowApplication();
    for (int below : {-10, 30}) {
        Page p(4, 0, 0, true);
        auto* label = new QLabel(QStringLiteral("A long explanation that wraps over several lines of the panel at "
                                                "the width of the page, so that its height depends on it."),
                                 p.panel);
        label->setWordWrap(true);
        p.panel->layout()->addWidget(label);
        p.showAt(400);
        ASSERT_TRUE(p.panel->hasHeightForWidth());
        const int lines = label->heightForWidth(label->width());
        ASSERT_GT(lines, 2 * label->fontMetrics().lineSpacing()) << "the label does not wrap";
        const int page = 4 * kRow + kSqueezedLeast + lines - below;
        p.showAt(page);
        const std::string what = below < 0 ? "between" : "below";
        // At the width the panel has now (less the scroll bar's, where it
        // shows).
        const int least = 4 * kRow + kSqueezedLeast + label->heightForWidth(label->width());
        EXPECT_EQ(label->height(), label->heightForWidth(label->width())) << what;
        EXPECT_EQ(p.panel->height(), std::max(least, page)) << what;
        EXPECT_EQ(p.area->verticalScrollBar()->maximum(), std::max(0, least - page)) << what;
        if (below > 0) {
            EXPECT_GT(p.area->verticalScrollBar()->maximum(), 0) << what;
        }
    }
}

TEST(PanelScrollArea, LeavesAPanelWithoutAPageAlone)
{
    windowApplication();
    QWidget alone;
    EXPECT_EQ(PanelScrollArea::wrap(&alone), nullptr);
    EXPECT_EQ(PanelScrollArea::wrap(nullptr), nullptr);
    QWidget parent;
    auto* child = new QWidget(&parent); // no layout holds it
    EXPECT_EQ(PanelScrollArea::wrap(child), nullptr);
    EXPECT_EQ(child->parentWidget(), &parent);
}

} // namespace PanelScrollAreaTestFile

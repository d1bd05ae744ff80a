// The roll-up box: it takes a child as its content, opens and closes its
// section with a fixed height, forms an accordion, and never animates around
// a "mainNavigator".

#include "gui/widgets/RollupBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "tests/common/TestApplication.h"

#include <gtest/gtest.h>

using Pelor::GUI::RollupBox;

namespace {

QWidget* content(int height, const char* name = "content")
{
    auto* w = new QLabel(QStringLiteral("content"));
    w->setObjectName(QLatin1String(name));
    w->setMinimumHeight(height);
    return w;
}

// Adds `child` as the box's content (taken over on the next event-loop turn).
void give(RollupBox& box, QWidget* child)
{
    child->setParent(&box);
    QCoreApplication::processEvents();
}

TEST(RollupBoxTest, OpensAndClosesItsSectionAtFixedHeights)
{
    Pelor::Test::widgetApplication();
    RollupBox box;
    box.setText(QStringLiteral("Section"));
    QWidget* inner = content(50);
    give(box, inner);
    ASSERT_EQ(box.contentWidget(), inner);
    EXPECT_EQ(inner->parentWidget(), box.container());
    EXPECT_EQ(box.header()->objectName(), QStringLiteral("__RollupHeader__"));

    const int collapsed = box.header()->minimumHeight();
    EXPECT_EQ(box.height(), collapsed);
    const QMargins m = box.container()->contentsMargins();
    EXPECT_EQ(box.expandedHeight(), collapsed + 50 + m.top() + m.bottom());

    QSignalSpy changed(&box, &RollupBox::expandChanged);
    box.doExpand(true, false);
    EXPECT_TRUE(box.isExpanded());
    EXPECT_TRUE(box.expanderButton()->isChecked());
    EXPECT_EQ(box.minimumHeight(), box.expandedHeight());
    EXPECT_EQ(box.maximumHeight(), box.expandedHeight());
    box.doRollup(true, false);
    EXPECT_FALSE(box.isExpanded());
    EXPECT_EQ(box.maximumHeight(), collapsed);
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed.at(0).at(0).toBool(), true);
    EXPECT_EQ(changed.at(1).at(0).toBool(), false);
}

TEST(RollupBoxTest, ExpandingAnExpandedBoxDoesNotAnimate)
{
    Pelor::Test::widgetApplication();
    RollupBox box;
    give(box, content(40));
    box.doExpand(true, false);
    QSignalSpy changed(&box, &RollupBox::expandChanged);
    box.doExpand(true, true);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toBool(), true);
    EXPECT_EQ(changed.at(0).at(1).toBool(), false);
    EXPECT_NE(box.animation()->state(), QAbstractAnimation::Running);

    box.doExpand(false, true); // a real change animates
    EXPECT_EQ(changed.at(1).at(1).toBool(), true);
    box.animation()->setCurrentTime(box.animation()->duration());
    EXPECT_EQ(box.maximumHeight(), box.header()->minimumHeight());
}

TEST(RollupBoxTest, HeaderClickTogglesAndTheAccordionKeepsOneOpen)
{
    Pelor::Test::widgetApplication();
    QWidget owner;
    auto* layout = new QVBoxLayout(&owner);
    RollupBox* boxes[3];
    for (RollupBox*& box : boxes) {
        box = new RollupBox(&owner);
        box->setExclusive(true);
        box->setAnimate(false);
        layout->addWidget(box);
        give(*box, content(30));
    }
    owner.show();
    QSignalSpy clicked(boxes[0], &RollupBox::expandClicked);
    QTest::mouseClick(boxes[0]->header(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_TRUE(boxes[0]->isExpanded());

    QTest::mouseClick(boxes[1]->header(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_FALSE(boxes[0]->isExpanded());
    EXPECT_TRUE(boxes[1]->isExpanded());
    EXPECT_FALSE(boxes[2]->isExpanded());

    boxes[2]->expanderButton()->click();
    EXPECT_FALSE(boxes[1]->isExpanded());
    EXPECT_TRUE(boxes[2]->isExpanded());

    QTest::mouseClick(boxes[2]->header(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_FALSE(boxes[2]->isExpanded());
}

TEST(RollupBoxTest, NavigatorIsNeverAnimatedAndFollowsTheSection)
{
    Pelor::Test::widgetApplication();
    RollupBox box;
    QWidget* holder = content(60, "holder");
    auto* navigator = new QWidget(holder);
    navigator->setObjectName(QStringLiteral("mainNavigator"));
    give(box, holder);
    QSignalSpy changed(&box, &RollupBox::expandChanged);
    box.doExpand(true, true);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_FALSE(changed.at(0).at(1).toBool());
    EXPECT_EQ(box.maximumHeight(), box.expandedHeight());
    EXPECT_FALSE(navigator->isHidden());
    box.doExpand(false, true);
    EXPECT_FALSE(changed.at(1).at(1).toBool());
    EXPECT_TRUE(navigator->isHidden());
}

TEST(RollupBoxTest, CheckBoxEnablesTheContainer)
{
    Pelor::Test::widgetApplication();
    RollupBox box;
    EXPECT_TRUE(box.checkBox()->isHidden());
    EXPECT_TRUE(box.checkBox()->isChecked());
    box.setChecked(false);
    EXPECT_FALSE(box.container()->isEnabled());
    box.setChecked(true);
    EXPECT_TRUE(box.container()->isEnabled());
}

} // namespace

#include "gui/widgets/RollupBar.h"

// Names of this file, apart from those of the files it is compiled with.
namespace RollupBoxTestFile {

namespace {

using Pelor::GUI::RollupBar;

void enter(QWidget* w)
{
    QEvent e(QEvent::Enter);
    QApplication::sendEvent(w, &e);
}

TEST(RollupBarTest, RollingUpHidesTheContentAndSkipsTheFirstHover)
{
    Pelor::Test::widgetApplication();
    QWidget window;
    auto* content = new QLabel(QStringLiteral("bar content"));
    auto* bar = new RollupBar(&window, 4, content);
    bar->setGeometry(0, 0, 300, 40);
    window.resize(300, 300);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_EQ(bar->rollupButton()->objectName(), QStringLiteral("rollupBtn"));
    EXPECT_TRUE(bar->isExpanded());
    EXPECT_FALSE(content->isHidden());

    QSignalSpy changed(bar, &RollupBar::expandChanged);
    QTest::mouseClick(bar->rollupButton(), Qt::LeftButton);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_FALSE(changed.at(0).at(0).toBool());
    EXPECT_TRUE(content->isHidden());
    EXPECT_TRUE(RollupBar::suppressNextPopup());

    enter(bar); // the hover right after rolling up
    EXPECT_FALSE(bar->showTimer()->isActive());
    enter(bar);
    EXPECT_TRUE(bar->showTimer()->isActive());
    EXPECT_EQ(bar->showTimer()->interval(), 250);

    bar->showPopup();
    EXPECT_TRUE(bar->popup()->isVisible());
    EXPECT_EQ(content->parentWidget(), bar->popup());
    EXPECT_EQ(bar->popup()->width(), bar->width());
    EXPECT_EQ(bar->popup()->pos(), bar->mapToGlobal(QPoint(0, bar->height() - 1)));

    bar->setExpanded(true); // the content comes back from the popup
    EXPECT_EQ(content->parentWidget(), bar);
    EXPECT_FALSE(bar->popup()->isVisible());
    EXPECT_FALSE(content->isHidden());
}

TEST(RollupBarTest, RightSideBarPopsUpToItsLeft)
{
    Pelor::Test::widgetApplication();
    QWidget window;
    auto* content = new QLabel(QStringLiteral("side content"));
    content->setMinimumWidth(120);
    auto* bar = new RollupBar(&window, 2, content);
    bar->setGeometry(250, 0, 20, 200);
    window.resize(300, 300);
    window.show();
    bar->setExpanded(false);
    bar->showPopup();
    ASSERT_TRUE(bar->popup()->isVisible());
    EXPECT_EQ(bar->popup()->height(), bar->height());
    const QPoint barTopLeft = bar->mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(bar->popup()->geometry().right(), barTopLeft.x() - 1);
    bar->hidePopup();
}

TEST(RollupBarTest, NotCollapsibleRollsOutAndHidesTheArrow)
{
    Pelor::Test::widgetApplication();
    QWidget window;
    auto* bar = new RollupBar(&window, 1, new QLabel(QStringLiteral("x")));
    window.show();
    bar->setExpanded(false);
    bar->setCollapsible(false);
    EXPECT_TRUE(bar->isExpanded());
    EXPECT_TRUE(bar->rollupButton()->isHidden());
}

TEST(RollupBarTest, ExternalButtonsSwapWithTheState)
{
    Pelor::Test::widgetApplication();
    QWidget window;
    auto* bar = new RollupBar(&window, 4, new QLabel(QStringLiteral("x")));
    auto* collapse = new QToolButton(&window);
    auto* expand = new QToolButton(&window);
    bar->setExternalButtons(collapse, expand);
    window.show();
    EXPECT_FALSE(collapse->isHidden());
    EXPECT_TRUE(expand->isHidden());
    EXPECT_TRUE(bar->rollupButton()->isHidden());
    collapse->click();
    EXPECT_FALSE(bar->isExpanded());
    EXPECT_TRUE(collapse->isHidden());
    EXPECT_FALSE(expand->isHidden());
    expand->click();
    EXPECT_TRUE(bar->isExpanded());
}

} // namespace

} // namespace RollupBoxTestFile

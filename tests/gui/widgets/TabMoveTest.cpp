// Tab moves are moves: the moved tab lands at its new place and the tabs in
// between shift by one, in the tab bar's records and blinking tab and in the
// panel group's panel order and current panel.

#include "gui/widgets/DockPanelGroup.h"
#include "gui/widgets/TabBar.h"

#include <QAction>
#include <QLabel>
#include <QSignalSpy>
#include <QVariantAnimation>

#include "tests/common/TestApplication.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace Pelor::GUI;

namespace {

// Reference: the list after moving element `from` to `to`.
std::vector<int> movedOrder(int n, int from, int to)
{
    // The insertion index applies to the list already shortened by the erase, so `to` is the final
    // place in both directions. With five tabs, 0->3 gives 1 2 3 0 4 and 3->0 gives 3 0 1 2 4.
    std::vector<int> v(n);
    for (int i = 0; i < n; ++i)
        v[i] = i;
    const int moved = v[from];
    v.erase(v.begin() + from);
    v.insert(v.begin() + to, moved);
    return v;
}

struct Move {
    int from;
    int to;
};
// Covers both directions, neighbours, both ends and a move onto itself. Indices must stay below
// kTabs, since movedOrder doesn't check them.
const Move kMoves[] = {{0, 3}, {3, 0}, {1, 2}, {2, 1}, {0, 1}, {4, 0}, {2, 2}, {1, 4}};
constexpr int kTabs = 5;

TEST(TabMoveTest, MovedIndexFollowsEveryTab)
{
    for (const Move& m : kMoves) {
        const std::vector<int> order = movedOrder(kTabs, m.from, m.to);
        // The reference maps place to tab while movedTabIndex maps tab to place, so the expected
        // value is searched for. For 0->3 the order is 1 2 3 0 4, and tab 2 is found at index 1.
        for (int index = 0; index < kTabs; ++index) {
            // Tab `index` is now where the reference order holds it.
            const int expected = int(std::find(order.begin(), order.end(), index) - order.begin());
            EXPECT_EQ(movedTabIndex(index, m.from, m.to), expected)
                << "tab " << index << " move " << m.from << "->" << m.to;
        }
    }
    // -1 means no tab, as blinkTab() reports once a blink has finished, and must not be shifted by
    // a move.
    EXPECT_EQ(movedTabIndex(-1, 0, 3), -1);
}

TEST(TabMoveTest, TabBarRecordsAndBlinkFollowTheMove)
{
    Pelor::Test::widgetApplication();
    for (const Move& m : kMoves) {
        for (int blink = 0; blink < kTabs; ++blink) {
            // A fresh bar for each pair of move and blinking tab keeps one move from feeding into
            // the next.
            TabBar bar;
            bar.setMovable(true);
            for (int i = 0; i < kTabs; ++i) {
                bar.addTab(QString::number(i));
                // The offset of 100 keeps a value from being mistaken for an index, and text and
                // value both still name the tab's original place.
                bar.setTabValue(i, 100 + i);
            }
            // The bar is the parent, so the animation doesn't outlive it. It is never started
            // here.
            auto* animation = new QVariantAnimation(&bar);
            bar.startBlink(blink, animation);
            bar.moveTab(m.from, m.to);
            const std::vector<int> order = movedOrder(kTabs, m.from, m.to);
            for (int i = 0; i < kTabs; ++i) {
                EXPECT_EQ(bar.tabText(i), QString::number(order[i]));
                EXPECT_EQ(bar.tabValue(i), 100 + order[i]) << "move " << m.from << "->" << m.to;
            }
            // Compares the tab's identity, not its index. With tab 1 blinking, 0->3 shifts it to
            // index 0, where the text must still be "1".
            EXPECT_EQ(bar.tabText(bar.blinkTab()), QString::number(blink))
                << "blink " << blink << " move " << m.from << "->" << m.to;
        }
    }
}

TEST(TabMoveTest, BlinkColourOnlyMarksTheCurrentTab)
{
    Pelor::Test::widgetApplication();
    TabBar bar;
    bar.addTab(QStringLiteral("a"));
    bar.addTab(QStringLiteral("b"));
    bar.show();
    auto* animation = new QVariantAnimation(&bar);
    bar.setCurrentIndex(0);
    bar.startBlink(0, animation);
    // Called directly in place of the animation, so no event loop or timing is involved.
    bar.On_BlickColorChanged(Qt::red);
    EXPECT_EQ(bar.property("ActiveTabColor").value<QColor>(), QColor(Qt::red));
    bar.setCurrentIndex(1);
    // The blink still belongs to tab 0 while tab 1 is current, so this colour must clear the
    // property; an invalid QVariant means it is unset.
    bar.On_BlickColorChanged(Qt::green);
    EXPECT_FALSE(bar.property("ActiveTabColor").isValid());
    bar.On_BlickColorFinished();
    EXPECT_EQ(bar.blinkTab(), -1);
    EXPECT_EQ(bar.blinkAnimation(), nullptr);
}

TEST(TabMoveTest, PanelGroupKeepsItsCurrentPanelAcrossMoves)
{
    Pelor::Test::widgetApplication();
    for (const Move& m : kMoves) {
        for (int current = 0; current < kTabs; ++current) {
            DockPanelGroup group;
            std::vector<DockPanel*> panels;
            for (int i = 0; i < kTabs; ++i)
                panels.push_back(group.addPanel(QString::number(i), new QLabel(QString::number(i))));
            DockPanelGroupLayout* layout = group.groupLayout();
            ASSERT_EQ(layout->visiblePanels().size(), kTabs);
            // The current tab is set through the tab bar alone, and the next line checks that the
            // layout follows.
            layout->tabBar()->setCurrentIndex(current);
            ASSERT_EQ(layout->current(), current);
            // Kept as a pointer because the panel's index may change in the move, while the panel
            // shown must not.
            DockPanel* shown = layout->visiblePanels()[current];

            layout->tabBar()->moveTab(m.from, m.to);

            const std::vector<int> order = movedOrder(kTabs, m.from, m.to);
            for (int i = 0; i < kTabs; ++i) {
                // No panel is hidden, so the full list and the visible list have the same order
                // here.
                EXPECT_EQ(layout->panels()[i], panels[order[i]]);
                EXPECT_EQ(layout->visiblePanels()[i], panels[order[i]]);
                EXPECT_EQ(layout->tabBar()->tabText(i), QString::number(order[i]));
            }
            // Must stop the test on -1, because the next line uses the value as an index. If panel
            // 0 is current, 0->3 should make it 3.
            ASSERT_GE(layout->current(), 0);
            EXPECT_EQ(layout->visiblePanels()[layout->current()], shown)
                << "current " << current << " move " << m.from << "->" << m.to;
            EXPECT_EQ(layout->tabBar()->currentIndex(), layout->current());
        }
    }
}

TEST(TabMoveTest, HidingAndShowingPanelsKeepsTabsAndCurrentInStep)
{
    Pelor::Test::widgetApplication();
    DockPanelGroup group;
    DockPanel* a = group.addPanel(QStringLiteral("a"), new QLabel);
    DockPanel* b = group.addPanel(QStringLiteral("b"), new QLabel);
    DockPanel* c = group.addPanel(QStringLiteral("c"), new QLabel);
    DockPanelGroupLayout* layout = group.groupLayout();
    // Makes c current, so the steps below remove and restore a tab in front of the current one.
    layout->tabBar()->setCurrentIndex(2);
    QSignalSpy closed(b, &DockPanel::hidden_by_close);

    // Closes b. The current index has to drop from 2 to 1 for c to stay the current panel.
    layout->onCloseTab(1);
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(b->isVisible());
    EXPECT_FALSE(b->toggleAction()->isChecked());
    ASSERT_EQ(layout->visiblePanels().size(), 2);
    EXPECT_EQ(layout->visiblePanels()[layout->current()], c);
    EXPECT_EQ(layout->tabBar()->count(), 2);

    // Showing b again must put it back between a and c instead of at the end, which moves the
    // current index from 1 to 2.
    b->show();
    ASSERT_EQ(layout->visiblePanels().size(), 3);
    EXPECT_EQ(layout->visiblePanels()[1], b);
    EXPECT_EQ(layout->visiblePanels()[layout->current()], c);
    EXPECT_EQ(layout->tabBar()->tabText(1), QStringLiteral("b"));

    // With c alone left, the tab bar keeps its one tab but hides and lets mouse events through.
    a->hide();
    b->hide();
    EXPECT_EQ(layout->tabBar()->count(), 1);
    EXPECT_TRUE(layout->tabBar()->isHidden());
    EXPECT_TRUE(layout->tabBar()->testAttribute(Qt::WA_TransparentForMouseEvents));
    // Hiding the last panel hides the whole group and leaves no current index.
    c->hide();
    EXPECT_TRUE(group.isHidden());
    EXPECT_EQ(layout->current(), -1);
}

} // namespace

#include "gui/style/PelorStyle.h"
#include "gui/style/StyleSetup.h"

#include <QApplication>
#include <QProxyStyle>
#include <QStyleFactory>

// Names of this file, apart from those of the files it is compiled with.
namespace TabMoveTestFile {

namespace {

// Hands the contents size back unchanged and gives the tab no frame space,
// so the tab size hint shows the padding and the measured text alone.
class BareTabStyle : public QProxyStyle {
public:
    BareTabStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        if (metric == PM_TabBarTabHSpace || metric == PM_TabBarTabVSpace)
            return 0;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override
    {
        if (type == CT_TabBarTab)
            return size;
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    }
};

// Installs an application style for one test and puts Fusion back after.
class ApplicationStyle {
public:
    // The application takes ownership of the style. Restoring in the destructor also covers a test
    // that a failed ASSERT ends early.
    explicit ApplicationStyle(QStyle* style) { QApplication::setStyle(style); }
    ~ApplicationStyle() { QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion"))); }
};

int boldWidth(const QFont& font, const QString& text)
{
    // Works on a copy, so the caller's font keeps its weight. TextShowMnemonic leaves the
    // ampersand of a mnemonic out of the width.
    QFont bold = font;
    bold.setWeight(75);
    return QFontMetrics(bold).size(Qt::TextShowMnemonic, text).width();
}

TEST(TabSizeHintTest, PaddingFollowsTheScaleAndModernTitlesMeasureBold)
{
    Pelor::Test::widgetApplication();
    BareTabStyle bare;
    const QString text = QStringLiteral("Channels");
    struct Case {
        double scale;
        int padding; // the unit p on either side
    };
    // The padding is 4 times the scale, rounded down: 1.2 gives 4.8 and so 4, while 1.25 gives
    // exactly 5.
    const Case cases[] = {{1.0, 4}, {1.2, 4}, {1.25, 5}, {1.5, 6}, {2.0, 8}};
    for (const Case& c : cases) {
        // The cast is unchecked and holds only while this style name yields a PelorStyle.
        auto* style =
            static_cast<Pelor::Style::PelorStyle*>(Pelor::Style::createStyle(QStringLiteral("ModernDarkShadow")));
        style->setScale(c.scale);
        // Lives for one pass of the loop and is declared before the bar, so the bar is destroyed
        // before the application style changes back.
        ApplicationStyle installed(style);
        ASSERT_TRUE(Pelor::Style::isModernStyle());
        TabBar bar;
        // A widget doesn't own the style it is given, so `bare` is declared outside the loop to
        // outlive each bar. The modern family is still recognised from the application style.
        bar.setStyle(&bare);
        bar.addTab(text);
        bar.addTab(QStringLiteral("other"));
        bar.setCurrentIndex(1);
        // Not the current tab, yet measured bold in the modern family.
        const QSize size = bar.tabSizeHint(0, text, QIcon());
        EXPECT_EQ(size.width(), 2 * c.padding + boldWidth(bar.font(), text)) << c.scale;
    }
}

TEST(TabSizeHintTest, ClassicStylesMeasureOnlyTheCurrentTriangularTabBold)
{
    Pelor::Test::widgetApplication();
    BareTabStyle bare;
    const QString text = QStringLiteral("Channels");
    TabBar bar;
    bar.setStyle(&bare);
    bar.addTab(text);
    bar.addTab(text);
    bar.setCurrentIndex(0);
    // Relies on the previous test having put Fusion back; under a modern style the widths below
    // would be bold.
    ASSERT_FALSE(Pelor::Style::isModernStyle());
    const int plain = QFontMetrics(bar.font()).size(Qt::TextShowMnemonic, text).width();
    // The 8 is a padding of 4 on either side. Tab 0 is current but its shape is rounded, so it
    // measures plain.
    EXPECT_EQ(bar.tabSizeHint(0, text, QIcon()).width(), 8 + plain);
    bar.setShape(QTabBar::TriangularNorth);
    EXPECT_EQ(bar.tabSizeHint(0, text, QIcon()).width(), 8 + boldWidth(bar.font(), text));
    // Both tabs have the same text, so the narrower width comes only from this one not being
    // current.
    EXPECT_EQ(bar.tabSizeHint(1, text, QIcon()).width(), 8 + plain);
    // On a west bar the text runs vertically, so its length is found in the height. The rounded
    // shape also brings back the plain weight.
    bar.setShape(QTabBar::RoundedWest);
    EXPECT_EQ(bar.tabSizeHint(0, text, QIcon()).height(), 8 + plain);
}

} // namespace

} // namespace TabMoveTestFile

// The table editor's floating window offscreen: the shadow window's place
// and shadow, the edge and corner hit test, resize cursors, dragging by the
// title strip and following the main window's minimised state.

#include "gui/widgets/FloatingLUT.h"

#include "tests/common/TestApplication.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>

namespace FloatingLUTTestFile {
namespace {

using Pelor::GUI::FloatingLUT;

void sendFloatingMouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

TEST(FloatingLUT, ShadowWindowFollowsAndShadows)
{
    Pelor::Test::widgetApplication();
    QWidget main;
    FloatingLUT window(&main);
    auto* panel = new QLabel(QStringLiteral("editor"));
    panel->setMinimumSize(200, 150);
    window.addWidget(panel);
    window.setTitle(QStringLiteral("LUT Editor - Creating"));
    window.show();
    window.setGeometry(100, 120, 300, 200);
    ASSERT_TRUE(window.shadow());
    EXPECT_TRUE(window.shadow()->isVisible());
    EXPECT_EQ(window.shadow()->target(), &window);
    // Radius 4, offset 3: 4 pixels beyond on the left and top, 10 beyond on
    // the right and bottom.
    const QRect s = window.shadow()->geometry();
    EXPECT_EQ(s.left(), 100 - 4);
    EXPECT_EQ(s.top(), 120 - 4);
    EXPECT_EQ(s.right(), 100 + 299 + 10);
    EXPECT_EQ(s.bottom(), 120 + 199 + 10);
    window.move(50, 60);
    EXPECT_EQ(window.shadow()->geometry().topLeft(), QPoint(46, 56));

    // The shadow: the window's shape shifted by the offset, blurred; full
    // strength well inside, nothing far outside, soft at the shifted edge.
    const QImage shadow = window.shadow()->renderShadow();
    ASSERT_EQ(shadow.format(), QImage::Format_Alpha8);
    EXPECT_EQ(shadow.height(), s.height());
    EXPECT_EQ(shadow.width() % 4, 0);
    auto alpha = [&](int x, int y) { return int(shadow.constScanLine(y)[x]); };
    EXPECT_NEAR(alpha(150, 100), 96, 3); // each pass truncates
    EXPECT_EQ(alpha(0, 0), 0);
    const int edge = 4 + 3; // the shifted left edge of the shape
    EXPECT_GT(alpha(edge + 6, 100), alpha(edge, 100));
    EXPECT_GT(alpha(edge, 100), alpha(edge - 6, 100));
    window.hide();
    EXPECT_FALSE(window.shadow()->isVisible());
}

TEST(FloatingLUT, EdgesCornersAndCursors)
{
    Pelor::Test::widgetApplication();
    QWidget main;
    FloatingLUT window(&main);
    window.setMinimumSize(100, 100);
    window.setMaximumSize(1000, 1000);
    window.resize(300, 200);
    const QMargins m = window.contentsMargins();
    struct Hit {
        QPoint p;
        int edges;
    };
    for (const Hit& h : {Hit{{2, 3}, FloatingLUT::Left | FloatingLUT::Top},
                         Hit{{296, 2}, FloatingLUT::Top | FloatingLUT::Right},
                         Hit{{1, 195}, FloatingLUT::Left | FloatingLUT::Bottom},
                         Hit{{297, 197}, FloatingLUT::Right | FloatingLUT::Bottom},
                         Hit{{150, 100}, 0},
                         Hit{{299, 100}, FloatingLUT::Right},
                         Hit{{150, 199 - m.bottom()}, FloatingLUT::Bottom},
                         Hit{{400, 100}, 0}})
        EXPECT_EQ(window.hitTestEdges(h.p), h.edges) << h.p.x() << "," << h.p.y();
    EXPECT_TRUE(window.updateResizeCursor(FloatingLUT::Left | FloatingLUT::Top));
    EXPECT_EQ(window.cursor().shape(), Qt::SizeFDiagCursor);
    EXPECT_FALSE(window.updateResizeCursor(FloatingLUT::Left | FloatingLUT::Top));
    EXPECT_TRUE(window.updateResizeCursor(FloatingLUT::Bottom));
    EXPECT_EQ(window.cursor().shape(), Qt::SizeVerCursor);
    EXPECT_TRUE(window.updateResizeCursor(FloatingLUT::Right));
    EXPECT_EQ(window.cursor().shape(), Qt::SizeHorCursor);
    EXPECT_FALSE(window.updateResizeCursor(0));
    EXPECT_EQ(window.shownCursorEdges(), 0);

    // A fixed width: no horizontal edges and no corners.
    window.setFixedWidth(300);
    EXPECT_EQ(window.hitTestEdges({2, 3}), FloatingLUT::Top);
    EXPECT_EQ(window.hitTestEdges({299, 100}), 0);
    window.setMoving(true);
    EXPECT_EQ(window.hitTestEdges({2, 3}), 0);
}

TEST(FloatingLUT, TitleDragAndMinimisedParent)
{
    Pelor::Test::widgetApplication();
    QWidget main;
    FloatingLUT window(&main);
    window.addWidget(new QLabel(QStringLiteral("editor")));
    window.show();
    window.setGeometry(100, 100, 300, 200);
    const QPoint inTitle(150, 12);
    sendFloatingMouse(&window, QEvent::MouseButtonPress, inTitle, Qt::RightButton, Qt::RightButton);
    EXPECT_FALSE(window.isMoving());
    sendFloatingMouse(&window, QEvent::MouseButtonRelease, inTitle, Qt::RightButton, Qt::NoButton);
    sendFloatingMouse(&window, QEvent::MouseButtonPress, inTitle, Qt::LeftButton, Qt::LeftButton);
    EXPECT_TRUE(window.isMoving());
    sendFloatingMouse(&window, QEvent::MouseMove, inTitle + QPoint(40, 25), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(window.pos(), QPoint(140, 125));
    sendFloatingMouse(&window, QEvent::MouseButtonRelease, inTitle + QPoint(40, 25), Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(window.isMoving());

    window.onParentStateChanged(Qt::WindowMinimized);
    EXPECT_FALSE(window.isVisible());
    window.onParentStateChanged(Qt::WindowNoState);
    EXPECT_TRUE(window.isVisible());
}

} // namespace
} // namespace FloatingLUTTestFile

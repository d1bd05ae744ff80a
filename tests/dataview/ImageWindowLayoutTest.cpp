// The image window's layout on the offscreen platform: the rectangles of the
// scroll bars, the corner, the zoom box and the GPU widget and the size of
// the viewport, computed here from the placement rules with the bars' own
// size hints, in the classic and the modern look, with and without rulers;
// the zoom box's range and format; the minimum size; the progress band.

#include "dataview/ImageWindow.h"
#include "dataview/ImageWindowLayout.h"
#include "dataview/MultiViewport.h"
#include "dataview/RulersAndGuides.h"
#include "dataview/ScrollBarsJoint.h"
#include "dataview/gpu/FastViewport.h"
#include "dataview/gpu/GPUWidget.h"
#include "gui/style/StylePalette.h"
#include "gui/style/StyleSetup.h"
#include "tests/common/TestApplication.h"
#include "tests/dataview/gpu/GPUTestSupport.h"

#include <QApplication>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QScrollBar>
#include <QStyleFactory>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace ImageWindowLayoutTestFile {

using Pelor::IRect;
using Pelor::ISize;
using Pelor::DataView::ImageWindow;
using Pelor::DataView::ImageWindowLayout;

// Installs an application style for one test and puts Fusion back after it.
class StyleScope {
public:
    explicit StyleScope(const char* name)
    {
        if (name)
            QApplication::setStyle(Pelor::Style::createStyle(QString::fromLatin1(name)));
        else
            QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    }
    ~StyleScope() { QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion"))); }
};

// Inclusive corners, as the placement rules state them.
QRect corners(int x0, int y0, int x1, int y1)
{
    return QRect(QPoint(x0, y0), QPoint(x1, y1));
}

class ImageWindowLayoutGeometry : public ::testing::Test {
protected:
    void SetUp() override { Pelor::Test::widgetApplication(); }
    void makeWindow()
    {
        window = std::make_unique<ImageWindow>();
        window->resize(400, 300);
        window->show();
        layout()->setGeometry(QRect(0, 0, 400, 300));
    }
    ImageWindowLayout* layout() const { return window->WindowLayout(); }
    int vw() const { return layout()->VertScroll()->sizeHint().width(); }
    int hh() const { return layout()->HorzScroll()->sizeHint().height(); }
    QRect gpuRect() const { return window->GPUWidget()->geometry(); }
    ISize viewSize() const { return window->MainViewport()->ViewportSize(); }

    std::unique_ptr<ImageWindow> window;
};

TEST_F(ImageWindowLayoutGeometry, ClassicLookWithoutRulers)
{
    StyleScope style(nullptr);
    makeWindow();
    ASSERT_FALSE(Pelor::Style::isModernStyle());
    // Working area after the one-pixel frame on every side: (1, 1) to (399, 299) exclusive.
    const int R = 399, B = 299;
    EXPECT_EQ(layout()->VertScroll()->geometry(), corners(R - vw(), 1, R - 1, B - hh() - 1));
    EXPECT_EQ(layout()->Corner()->geometry(), corners(R - vw(), B - hh(), R - 1, B - 1));
    EXPECT_EQ(layout()->InfoBar()->geometry(), corners(1, B - hh(), R - vw() - 1, B - 1));
    EXPECT_EQ(layout()->ZoomBox()->geometry().left(), 1);
    EXPECT_EQ(layout()->ZoomBox()->width(), 60);
    EXPECT_EQ(layout()->HorzScroll()->geometry().right(), R - vw() - 1);
    // One background pixel stays between the view and the bars.
    EXPECT_EQ(gpuRect(), corners(1, 1, R - vw() - 2, B - hh() - 2));
    EXPECT_EQ(viewSize(), ISize(R - vw() - 2, B - hh() - 2));
    if (vw() == 15 && hh() == 15) {
        // The worked example: bars 15 pixels thick.
        EXPECT_EQ(layout()->VertScroll()->geometry(), corners(384, 1, 398, 283));
        EXPECT_EQ(gpuRect(), corners(1, 1, 382, 282));
        EXPECT_EQ(viewSize(), ISize(382, 282));
    }
}

TEST_F(ImageWindowLayoutGeometry, ClassicLookWithRulers)
{
    StyleScope style(nullptr);
    makeWindow();
    window->RulersAndGuides()->SetRulersVisible(true);
    layout()->setGeometry(QRect(0, 0, 400, 300));
    const int t = window->RulersAndGuides()->RulerThickness();
    ASSERT_GT(t, 0);
    const int R = 399, B = 299;
    // The bars keep their places; the rulers take the top and left of the view.
    EXPECT_EQ(layout()->VertScroll()->geometry(), corners(R - vw(), 1, R - 1, B - hh() - 1));
    EXPECT_EQ(layout()->InfoBar()->geometry(), corners(1, B - hh(), R - vw() - 1, B - 1));
    EXPECT_EQ(gpuRect(), corners(1 + t, 1 + t, R - vw() - 2, B - hh() - 2));
    EXPECT_EQ(viewSize(), ISize(R - vw() - 2 - t, B - hh() - 2 - t));
    EXPECT_EQ(layout()->minimumSize(),
              QSize(vw() + ImageWindowLayout::kMinViewExtent + t,
                    layout()->InfoBar()->sizeHint().height() + ImageWindowLayout::kMinViewExtent + t));
}

struct ModernCase {
    const char* style;
    bool darkShadow;
};

TEST_F(ImageWindowLayoutGeometry, ModernLookWithoutRulers)
{
    for (const ModernCase& c : {ModernCase{"ModernDarkShadow", true}, ModernCase{"ModernGray", false}}) {
        SCOPED_TRACE(c.style);
        StyleScope style(c.style);
        makeWindow();
        ASSERT_TRUE(Pelor::Style::isModernStyle());
        ASSERT_EQ(Pelor::Style::isModernDarkShadow(), c.darkShadow);
        // Only the left and top frame pixels; the bars reach one pixel further.
        const int R = 400, B = 300;
        EXPECT_EQ(layout()->VertScroll()->geometry(), corners(R - vw(), 0, R - 1, B - hh()));
        if (c.darkShadow)
            EXPECT_EQ(layout()->Corner()->geometry(), corners(R - vw(), B - hh() + 1, R - 1, B - 1));
        else
            EXPECT_EQ(layout()->Corner()->geometry(), corners(R - vw(), B - hh(), R, B - 1));
        EXPECT_EQ(layout()->InfoBar()->geometry(), corners(0, B - hh(), R - vw(), B - 1));
        EXPECT_EQ(gpuRect(), corners(1, 1, R - vw() - 2, B - hh() - 2));
        EXPECT_EQ(viewSize(), ISize(R - vw() - 2, B - hh() - 2));
        window.reset();
    }
}

TEST_F(ImageWindowLayoutGeometry, ModernLookRulersRunBesideTheBars)
{
    StyleScope style("ModernDarkShadow");
    makeWindow();
    window->RulersAndGuides()->SetRulersVisible(true);
    layout()->setGeometry(QRect(0, 0, 400, 300));
    const int t = window->RulersAndGuides()->RulerThickness();
    ASSERT_GT(t, 0);
    const int R = 400, B = 300;
    EXPECT_EQ(layout()->VertScroll()->geometry(), corners(R - vw(), t, R - 1, B - hh()));
    EXPECT_EQ(layout()->InfoBar()->geometry(), corners(t, B - hh(), R - hh(), B - 1));
    EXPECT_EQ(gpuRect(), corners(1 + t, 1 + t, R - vw() - 2, B - hh() - 2));
    EXPECT_EQ(viewSize(), ISize(R - vw() - 2 - t, B - hh() - 2 - t));
}

TEST_F(ImageWindowLayoutGeometry, InvalidRectangleIsIgnoredAndItemMachineryIsEmpty)
{
    StyleScope style(nullptr);
    makeWindow();
    const QRect before = gpuRect();
    layout()->setGeometry(QRect(QPoint(10, 10), QPoint(5, 50)));
    layout()->setGeometry(QRect(QPoint(10, 10), QPoint(50, 5)));
    EXPECT_EQ(gpuRect(), before);
    EXPECT_EQ(layout()->count(), 0);
    EXPECT_EQ(layout()->itemAt(0), nullptr);
    EXPECT_EQ(layout()->takeAt(0), nullptr);
    EXPECT_FALSE(layout()->isEmpty());
    EXPECT_FALSE(layout()->hasHeightForWidth());
    EXPECT_EQ(layout()->heightForWidth(100), -1);
    EXPECT_EQ(layout()->expandingDirections(), Qt::Horizontal | Qt::Vertical);
    EXPECT_EQ(layout()->minimumSize(), QSize(vw() + 131, layout()->InfoBar()->sizeHint().height() + 131));
    EXPECT_EQ(layout()->sizeHint(), layout()->minimumSize());
}

TEST_F(ImageWindowLayoutGeometry, ChildrenCarryTheirNamesAndZoomBoxItsFormat)
{
    makeWindow();
    EXPECT_EQ(layout()->VertScroll()->objectName(), "VertScroll");
    EXPECT_EQ(layout()->VertScroll()->orientation(), Qt::Vertical);
    EXPECT_TRUE(layout()->VertScroll()->property("noScrollRightBorder").toBool());
    EXPECT_EQ(layout()->VertScroll()->property("pelorShape").toString(), "ScrollBig");
    EXPECT_EQ(layout()->HorzScroll()->objectName(), "HorzScroll");
    EXPECT_TRUE(layout()->HorzScroll()->property("noDownBorder").toBool());
    EXPECT_EQ(layout()->HorzScroll()->property("pelorShape").toString(), "ScrollBig");
    EXPECT_EQ(layout()->Corner()->objectName(), "ScrollBarsJoint");
    EXPECT_EQ(layout()->InfoBar()->objectName(), "InfoBarLayout");
    QDoubleSpinBox* box = layout()->ZoomBox();
    EXPECT_EQ(box->objectName(), "ZoomBox");
    EXPECT_DOUBLE_EQ(box->minimum(), 1.0);
    EXPECT_DOUBLE_EQ(box->maximum(), 6400.0);
    EXPECT_EQ(box->decimals(), 1);
    EXPECT_EQ(box->suffix(), "%");
    EXPECT_EQ(box->buttonSymbols(), QAbstractSpinBox::NoButtons);
    EXPECT_TRUE(box->property("boxBorder").toBool());
    EXPECT_TRUE(box->property("unBoldFont").toBool());
    EXPECT_TRUE(box->property("GlobalSliderModeDisable").toBool());
    box->setValue(0.5);
    EXPECT_DOUBLE_EQ(box->value(), 1.0);
    box->setValue(7000);
    EXPECT_DOUBLE_EQ(box->value(), 6400.0);
    box->setValue(100);
    EXPECT_EQ(box->text(), QLocale().toString(100.0, 'f', 1) + "%");
}

// A band whose wanted height is fixed.
class Band : public QWidget {
public:
    explicit Band(int hintHeight, bool withLayout) : hint_(hintHeight)
    {
        if (withLayout)
            new QVBoxLayout(this);
    }
    QSize sizeHint() const override { return {50, hint_}; }

private:
    int hint_;
};

TEST_F(ImageWindowLayoutGeometry, ProgressBandFloatsOverTheTopOfTheView)
{
    makeWindow();
    struct Case {
        int hint;
        bool withLayout;
        int height;
    };
    for (const Case& c : {Case{10, false, 24}, Case{40, false, 40}, Case{10, true, 24}, Case{40, true, 40}}) {
        SCOPED_TRACE(c.hint);
        Band band(c.hint, c.withLayout);
        window->SetProgressWidget(&band, 0);
        ASSERT_EQ(window->ProgressWidget(), &band);
        EXPECT_TRUE(band.isHidden());
        EXPECT_EQ(band.windowFlags(), Qt::Tool | Qt::FramelessWindowHint);
        QTRY_VERIFY(band.isVisible());
        QCoreApplication::processEvents();
        const QPoint g = window->GPUWidget()->mapToGlobal(QPoint(0, 0));
        EXPECT_EQ(band.geometry(), QRect(g.x(), g.y(), window->GPUWidget()->width(), c.height));
        // Hiding the window hides the band and marks it to come back.
        window->hide();
        EXPECT_TRUE(band.isHidden());
        EXPECT_TRUE(band.property("ReshowProgress").toBool());
        window->show();
        EXPECT_TRUE(band.isVisible());
        EXPECT_FALSE(band.property("ReshowProgress").isValid());
        window->SetProgressWidget(nullptr, 0);
        EXPECT_EQ(window->ProgressWidget(), nullptr);
        EXPECT_TRUE(band.isHidden());
    }
}

TEST_F(ImageWindowLayoutGeometry, ProgressBandFollowsTheMovedWindow)
{
    makeWindow();
    auto* band = new Band(30, false);
    band->setParent(window.get());
    window->SetProgressWidget(band, 0);
    QTRY_VERIFY(band->isVisible());
    window->move(window->pos() + QPoint(37, 21));
    QCoreApplication::processEvents();
    const QPoint g = window->GPUWidget()->mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(band->geometry(), QRect(g.x(), g.y(), window->GPUWidget()->width(), 30));
    window->SetProgressWidget(nullptr, 0);
}

TEST_F(ImageWindowLayoutGeometry, CornerPaintsItsLook)
{
    {
        StyleScope style(nullptr);
        makeWindow();
        Pelor::DataView::ScrollBarsJoint* corner = layout()->Corner();
        corner->resize(15, 15);
        const QImage image = corner->grab().toImage();
        const QColor line = corner->palette().color(QPalette::Midlight);
        // The frame and the diagonal in the midlight colour.
        EXPECT_EQ(image.pixelColor(0, 0).rgb(), line.rgb());
        EXPECT_EQ(image.pixelColor(6, 6).rgb(), line.rgb());
        EXPECT_EQ(image.pixelColor(13, 0).rgb(), line.rgb());
        EXPECT_EQ(image.pixelColor(0, 13).rgb(), line.rgb());
        window.reset();
    }
    {
        StyleScope style("ModernDarkShadow");
        makeWindow();
        ASSERT_TRUE(Pelor::Style::isModernDesign());
        Pelor::DataView::ScrollBarsJoint* corner = layout()->Corner();
        corner->resize(15, 15);
        const QImage image = corner->grab().toImage();
        const QColor central = Pelor::Style::extendedColor(Pelor::Style::ImageWindowCentralWidgetColor);
        ASSERT_TRUE(central.isValid());
        for (const QPoint p : {QPoint(1, 0), QPoint(7, 7), QPoint(14, 14)})
            EXPECT_EQ(image.pixelColor(p).rgb(), central.rgb()) << p.x() << "," << p.y();
    }
}

TEST_F(ImageWindowLayoutGeometry, ProgressWidgetInAnotherLayoutIsRefused)
{
    makeWindow();
    Band first(30, false);
    window->SetProgressWidget(&first, 100000);
    ASSERT_EQ(window->ProgressWidget(), &first);

    QDialog dialog;
    auto* dialogLayout = new QVBoxLayout(&dialog);
    auto* placed = new QWidget;
    dialogLayout->addWidget(placed);
    Pelor::Test::LogCapture log("lib.dv");
    window->SetProgressWidget(placed, 0);
    EXPECT_EQ(window->ProgressWidget(), nullptr);
    EXPECT_EQ(log.criticals(), QStringList{"ProgressWidget has parent layout\n"});
    // The one held before has been let go.
    EXPECT_TRUE(first.isHidden());
    EXPECT_EQ(placed->parentWidget(), &dialog);

    // Dialogs nest their layouts: a widget two layouts down is refused too.
    auto* row = new QHBoxLayout;
    dialogLayout->addLayout(row);
    auto* nested = new QWidget;
    row->addWidget(nested);
    window->SetProgressWidget(nested, 0);
    EXPECT_EQ(window->ProgressWidget(), nullptr);
    EXPECT_EQ(log.criticals().size(), 2);
    EXPECT_EQ(nested->parentWidget(), &dialog);
    EXPECT_FALSE(nested->isWindow());
}

} // namespace ImageWindowLayoutTestFile

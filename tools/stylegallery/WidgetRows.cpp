// The program's own widgets in the gallery: one row per widget class of the
// toolkit, made with a few values, colours or a small gradient and rendered
// live in the state it was put in. Dialogs and popups are rendered, never
// shown. The colour widgets read and write an in-memory settings store, so
// the gallery leaves the user's settings alone.

#include "tools/stylegallery/GalleryRows.h"

#include "app/Settings.h"
#include "gui/PelorMessageBox.h"
#include "gui/widgets/ColorButton.h"
#include "gui/widgets/ColorCell.h"
#include "gui/widgets/ColorDialog.h"
#include "gui/widgets/ColorMixers.h"
#include "gui/widgets/ColorPalette.h"
#include "gui/widgets/ColorSliderNew.h"
#include "gui/widgets/ColorSpaceSliders.h"
#include "gui/widgets/ColorWidget.h"
#include "gui/widgets/DockPanelGroup.h"
#include "gui/widgets/FileOptionsDialog.h"
#include "gui/widgets/FloatingDock.h"
#include "gui/widgets/FontComboBox.h"
#include "gui/widgets/GeneralSlider.h"
#include "gui/widgets/GradientEdit.h"
#include "gui/widgets/GradientLibrary.h"
#include "gui/widgets/LineDock.h"
#include "gui/widgets/Param.h"
#include "gui/widgets/ParamDbl.h"
#include "gui/widgets/PelorAngle.h"
#include "gui/widgets/PelorAngleParam.h"
#include "gui/widgets/PelorComboBox.h"
#include "gui/widgets/PelorDualParam.h"
#include "gui/widgets/PelorDualSlider.h"
#include "gui/widgets/PelorParam.h"
#include "gui/widgets/PelorParamDouble.h"
#include "gui/widgets/PelorProgressWindow.h"
#include "gui/widgets/PelorShift.h"
#include "gui/widgets/PelorShiftParam.h"
#include "gui/widgets/PelorSlider.h"
#include "gui/widgets/PelorSpinBox.h"
#include "gui/widgets/PelorStyledPushBTab.h"
#include "gui/widgets/PopupDialog.h"
#include "gui/widgets/PopupSlider.h"
#include "gui/widgets/PowerParam.h"
#include "gui/widgets/RangeGradientSlider.h"
#include "gui/widgets/RecentColors.h"
#include "gui/widgets/RollupBar.h"
#include "gui/widgets/RollupBox.h"
#include "gui/widgets/SkinnedSlider.h"
#include "gui/widgets/SliderAndSpinBox.h"
#include "gui/widgets/TabBar.h"
#include "gui/widgets/ToolPalette.h"
#include "gui/widgets/WidgetSettings.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QVBoxLayout>

namespace Pelor::StyleGallery {

namespace {

using namespace Pelor::GUI;
using Pelor::DataStorage::ColorExchange;
using Pelor::DataStorage::GradientData;

// A row over widget class W, made by `setup` with the host as its parent.
template <class W, class Setup>
std::unique_ptr<GalleryRow> row(const char* name, QSizeF design, Setup setup)
{
    // The row holds only a recipe: no widget exists until this lambda is called with a context.
    // Setup is captured by value, because the argument of row() is gone by the time the lambda
    // runs.
    return std::make_unique<WidgetRow>(QString::fromUtf8(name), design, [setup](const GalleryContext& context) {
        // W needs a constructor that can be called with the host alone. PelorMessageBox and
        // LineDock take more arguments, so their rows build a WidgetRow directly instead of going
        // through this template.
        auto* widget = new W(context.host);
        setup(widget, context);
        // Qt normally activates a window's layout when the window is shown. As these windows are
        // rendered without that, their children would still have their initial geometry. This has
        // to come after setup, since setup may be what installs the layout, as it does for
        // FileOptionsDialog and PopupDialog. A window without a layout is left as it is.
        if (widget->isWindow() && widget->layout())
            widget->layout()->activate();
        return widget;
    });
}

// The shared palette of blue, green, yellow and red. GeneralSlider takes the whole list as its
// colours, while sample() picks single entries from it.
const std::vector<QColor>& sampleColors()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for callers.
    static const std::vector<QColor> colors{QColor(30, 60, 200), QColor(40, 190, 90), QColor(250, 200, 40),
                                            QColor(220, 50, 40)};
    return colors;
}

// Gives one palette colour in the toolkit's own colour type. The index wraps round, so with four
// colours sample(2) is yellow and sample(5) is 5 % 4 = 1, green again.
ColorExchange sample(int index)
{
    // The modulo needs at least one colour in the list; an empty palette would mean a division by
    // zero.
    return ColorExchange::fromQColor(sampleColors()[size_t(index) % sampleColors().size()]);
}

// Blue to yellow through a half-transparent green.
GradientData sampleGradient()
{
    // Used by both GradientEdit and GradientLibrary, so the two rows show the same gradient.
    GradientData gradient;
    // These three arrays run in parallel: entry i of each describes point i. A further point needs
    // a value in all three and a higher loop bound. Positions are listed in rising order from 0 to
    // 1.
    const float positions[] = {0.0f, 0.45f, 1.0f};
    const QColor colors[] = {QColor(30, 60, 200), QColor(40, 190, 90), QColor(250, 200, 40)};
    const int opacities[] = {100, 60, 100};
    // Drops whatever points a default GradientData may start with, so the result holds exactly the
    // three added below.
    gradient.points.clear();
    for (int i = 0; i < 3; ++i) {
        // For i = 1 this gives the middle point: position 0.45, green, opacity 60. The outer two
        // have opacity 100.
        GradientData::Point point;
        point.position = positions[i];
        point.color = ColorExchange::fromQColor(colors[i]);
        point.opacity = opacities[i];
        // Both flags are set on each point, so that its colour and its opacity both count.
        point.colorEnabled = true;
        point.opacityEnabled = true;
        gradient.points.push_back(point);
    }
    return gradient;
}

// The small form the dialog rows show in their client area.
void addSampleContent(QWidget* dialog, QLayout* layout)
{
    // The label is a child of the dialog from the start, so the dialog deletes it. The layout
    // passed in must be the one installed on that same dialog.
    auto* label = new QLabel(QStringLiteral("Dialog content"), dialog);
    layout->addWidget(label);
}

// Each helper appends to the same list, so the order of the push_back calls is the order of the
// rows.
void addSpinBoxesAndSliders(GalleryRows& rows)
{
    rows.push_back(row<PelorSpinBox>("PelorSpinBox", QSizeF(80, 0), [](PelorSpinBox* w, const GalleryContext&) {
        // Here and in the rows below the range is set before the value. Qt's own spin boxes and
        // sliders clamp a value to the range in force, so a value set first could be cut to the
        // default limits.
        w->setRange(0, 100);
        w->setValue(42);
    }));
    rows.push_back(
        row<PelorSpinBoxDbl>("PelorSpinBoxDbl", QSizeF(90, 0), [](PelorSpinBoxDbl* w, const GalleryContext&) {
            w->setRange(0.0, 10.0);
            w->setValue(3.25);
            // The space is part of this suffix, because a Qt spin box joins the suffix straight on
            // to the number: 3.25 reads "3.25 px". PelorParam below is given "px" without one.
            w->setSuffix(QStringLiteral(" px"));
        }));
    rows.push_back(row<SkinnedSlider>("SkinnedSlider", QSizeF(150, 0), [](SkinnedSlider* w, const GalleryContext&) {
        w->setOrientation(Qt::Horizontal);
        w->setRange(0, 100);
        w->setValue(40);
    }));
    rows.push_back(row<PelorSlider>("PelorSlider", QSizeF(150, 0), [](PelorSlider* w, const GalleryContext&) {
        w->setOrientation(Qt::Horizontal);
        w->setRange(0, 100);
        w->setValue(65);
    }));
    rows.push_back(
        row<PelorDualSlider>("PelorDualSlider", QSizeF(160, 0), [](PelorDualSlider* w, const GalleryContext&) {
            w->setUserRange(0, 100);
            // Both values go in with one call, lower one first, after the range that must contain
            // them.
            w->setUserValues(20, 70);
        }));
    rows.push_back(row<GeneralSlider>("GeneralSlider", QSizeF(150, 0), [](GeneralSlider* w, const GalleryContext&) {
        w->setOrientation(Qt::Horizontal);
        w->setRange(0, 100);
        w->setValue(30);
        w->setColors(sampleColors());
    }));
    rows.push_back(
        row<ColorSliderNew>("ColorSliderNew", QSizeF(150, 0), [](ColorSliderNew* w, const GalleryContext&) {
            w->setOrientation(Qt::Horizontal);
            // The order matters here: 180 lies above 99, the default maximum of a Qt slider, so it
            // would not survive being set before the range.
            w->setRange(0, 255);
            w->setValue(180);
            w->setColors(std::vector<QColor>{QColor(0, 0, 0), QColor(220, 50, 40)});
        }));
    rows.push_back(row<RangeGradientSlider>("RangeGradientSlider", QSizeF(180, 0),
                                            [](RangeGradientSlider* w, const GalleryContext&) {
                                                w->setValues({0.2f, 0.7f});
                                                w->setGradient(QColor(0, 0, 0), QColor(255, 255, 255));
                                            }));
}

void addParams(GalleryRows& rows)
{
    rows.push_back(row<PelorParam>("PelorParam", QSizeF(200, 0), [](PelorParam* w, const GalleryContext&) {
        w->setText(QStringLiteral("Radius"));
        w->setRange(0, 100);
        w->setSuffix(QStringLiteral("px")); // the widget puts the space before it
        w->setValue(25);
    }));
    rows.push_back(
        row<PelorParamDouble>("PelorParamDouble", QSizeF(200, 0), [](PelorParamDouble* w, const GalleryContext&) {
            w->setText(QStringLiteral("Strength"));
            // The limits are the second and third arguments here, 0.0 and 5.0, after a leading
            // integer. ParamDbl below takes just the two limits.
            w->setRange(2, 0.0, 5.0);
            w->setDoubleValue(1.75);
        }));
    rows.push_back(row<PowerParam>("PowerParam", QSizeF(200, 0), [](PowerParam* w, const GalleryContext&) {
        w->setText(QStringLiteral("Size"));
        w->setRange(1, 1000, 100);
        w->setValue(50);
    }));
    rows.push_back(row<Param>("Param", QSizeF(200, 0), [](Param* w, const GalleryContext&) {
        w->setText(QStringLiteral("Amount"));
        w->setRange(0, 100);
        w->setValue(60);
    }));
    rows.push_back(row<ParamDbl>("ParamDbl", QSizeF(200, 0), [](ParamDbl* w, const GalleryContext&) {
        w->setText(QStringLiteral("Gamma"));
        // Precision comes first, since a Qt double spin box rounds its limits and value to the
        // decimals in force. With two places 0.1, 4.0 and 2.2 are all kept as given.
        w->setDecimals(2);
        w->setRange(0.1, 4.0);
        w->setValue(2.2);
    }));
    rows.push_back(
        row<PelorDualParam>("PelorDualParam", QSizeF(200, 0), [](PelorDualParam* w, const GalleryContext&) {
            w->setTexts(QStringLiteral("Low"), QStringLiteral("High"), QStringLiteral("Range"));
            w->setRange(0, 255);
            // The upper value of 200 fits only because the range has already been widened to 255.
            w->setValues(40, 200);
        }));
    rows.push_back(
        row<SliderAndSpinBox>("SliderAndSpinBox", QSizeF(200, 0), [](SliderAndSpinBox* w, const GalleryContext&) {
            w->setText(QStringLiteral("R"));
            w->setRange(0, 255);
            w->setValue(128);
            w->setColors(QColor(0, 0, 0), QColor(255, 0, 0));
        }));
    rows.push_back(row<PelorAngle>("PelorAngle", QSizeF(60, 60), [](PelorAngle* w, const GalleryContext&) {
        w->setValue(45);
    }));
    rows.push_back(
        row<PelorAngleParam>("PelorAngleParam", QSizeF(0, 0), [](PelorAngleParam* w, const GalleryContext&) {
            w->setText(QStringLiteral("Angle"));
            w->setValue(120);
        }));
    rows.push_back(row<PelorShift>("PelorShift", QSizeF(60, 60), [](PelorShift* w, const GalleryContext&) {
        // A shift is a pair, so x and y travel together in one QPointF, and either may be
        // negative.
        w->setValue(QPointF(0.3, -0.2));
    }));
    rows.push_back(
        row<PelorShiftParam>("PelorShiftParam", QSizeF(0, 0), [](PelorShiftParam* w, const GalleryContext&) {
            w->setRange(1, 10.0);
            w->setValue(QPointF(3.0, -2.0));
        }));
    rows.push_back(row<PopupSlider>("PopupSlider", QSizeF(90, 0), [](PopupSlider* w, const GalleryContext&) {
        w->setRange(0, 100);
        w->setSuffix(QStringLiteral("%"));
        w->setValue(75);
    }));
}

void addButtonsAndBars(GalleryRows& rows)
{
    rows.push_back(row<PelorComboBox>("PelorComboBox", QSizeF(120, 0), [](PelorComboBox* w, const GalleryContext&) {
        // In a Qt combo box the first item added to an empty list becomes the current one, so the
        // row shows "Normal" without an index being set.
        w->addItems({QStringLiteral("Normal"), QStringLiteral("Multiply"), QStringLiteral("Screen")});
    }));
    rows.push_back(row<PelorStyledPushBTab>("PelorStyledPushBTab", QSizeF(110, 0),
                                            [](PelorStyledPushBTab* w, const GalleryContext&) {
                                                w->setText(QStringLiteral("Tab button"));
                                            }));
    rows.push_back(row<TabBar>("TabBar", QSizeF(260, 0), [](TabBar* w, const GalleryContext&) {
        w->addTab(QStringLiteral("Layers"));
        w->addTab(QStringLiteral("Brushes"));
        w->addTab(QStringLiteral("History"));
    }));
    rows.push_back(row<TabWidget>("TabWidget", QSizeF(220, 80), [](TabWidget* w, const GalleryContext&) {
        // The page labels are made without a parent and no pointer to them is kept here, so from
        // this call on they are in the tab widget's hands.
        w->addTab(new QLabel(QStringLiteral("First page")), QStringLiteral("Layers"));
        w->addTab(new QLabel(QStringLiteral("Second page")), QStringLiteral("Brushes"));
    }));
    rows.push_back(row<ToolPalette>("ToolPalette", QSizeF(0, 0), [](ToolPalette* w, const GalleryContext& c) {
        // This is the one setup that reads the context itself. The icon size goes through px(), so
        // it follows the gallery's scale instead of being fixed at 24 pixels.
        w->setIconSize(QSize(c.px(24), c.px(24)));
        for (const char* name : {"Brush", "Eraser", "Fill", "Pick"}) {
            // The palette is made the parent of each action, because QWidget::addAction does not
            // take ownership. Without a parent the actions would outlive the palette.
            auto* action = new QAction(c.icon, QString::fromLatin1(name), w);
            action->setCheckable(true);
            w->addAction(action);
        }
    }));
    rows.push_back(row<PelorProgressWindow>("PelorProgressWindow", QSizeF(0, 0),
                                            [](PelorProgressWindow* w, const GalleryContext&) {
                                                w->setWindowTitle(QStringLiteral("Processing"));
                                                w->setText(QStringLiteral("Rendering the painting"));
                                                w->setRange(0, 100);
                                                w->setValue(40);
                                            }));
}

void addDialogsAndDocks(GalleryRows& rows)
{
    // Built without row() because the constructor takes the title, text and buttons as well as the
    // host. The steps that row() would have done are therefore repeated in this lambda.
    rows.push_back(std::make_unique<WidgetRow>(
        QStringLiteral("PelorMessageBox"), QSizeF(0, 0), [](const GalleryContext& context) -> QWidget* {
            auto* box = new PelorMessageBox(2, QStringLiteral("Save"), QStringLiteral("Save the changes?"),
                                            QDialogButtonBox::Yes | QDialogButtonBox::No, context.host);
            // Same reason as in row(): the box is rendered without being shown, so its layout has
            // to be activated by hand.
            if (box->layout())
                box->layout()->activate();
            return box;
        }));
    rows.push_back(
        row<FileOptionsDialog>("FileOptionsDialog", QSizeF(240, 120), [](FileOptionsDialog* w, const GalleryContext&) {
            w->setWindowTitle(QStringLiteral("Options"));
            // Passing the dialog to the constructor installs the layout on it, which is how row()
            // finds a layout to activate once this setup returns.
            auto* layout = new QVBoxLayout(w);
            // The margin depends on the dialog's own title flags, so it is asked of the dialog and
            // not written as a number.
            FileOptionsDialog::addTitleBarMargin(layout, w->titleFlags());
            addSampleContent(w, layout);
        }));
    rows.push_back(row<PopupDialog>("PopupDialog", QSizeF(160, 60), [](PopupDialog* w, const GalleryContext&) {
        auto* layout = new QVBoxLayout(w);
        addSampleContent(w, layout);
    }));
    rows.push_back(std::make_unique<WidgetRow>(
        QStringLiteral("LineDock"), QSizeF(180, 80), [](const GalleryContext& context) -> QWidget* {
            // The side is a constructor argument, which is why this row does not use row() either.
            auto* dock = new LineDock(kDockSideLeft, context.host);
            dock->addWidget(new QLabel(QStringLiteral("Docked panel")));
            return dock;
        }));
    rows.push_back(row<FloatingDock>("FloatingDock", QSizeF(180, 80), [](FloatingDock* w, const GalleryContext&) {
        w->addWidget(new QLabel(QStringLiteral("Floating panel")));
    }));
    rows.push_back(
        row<DockPanelGroup>("DockPanelGroup", QSizeF(280, 100), [](DockPanelGroup* w, const GalleryContext&) {
            w->addPanel(QStringLiteral("Layers"), new QLabel(QStringLiteral("Layer list")));
            w->addPanel(QStringLiteral("Colour"), new QLabel(QStringLiteral("Colour panel")));
        }));
    rows.push_back(row<RollupBar>("RollupBar", QSizeF(180, 60), [](RollupBar* w, const GalleryContext&) {
        w->setWidget(new QLabel(QStringLiteral("Rolled-up content")));
        w->setExpanded(true);
    }));
    rows.push_back(row<RollupBox>("RollupBox", QSizeF(180, 0), [](RollupBox* w, const GalleryContext&) {
        w->setText(QStringLiteral("Brush options"));
        // With animation off, what is rendered does not depend on the moment at which it is
        // rendered.
        w->setAnimate(false);
    }));
}

void addColourWidgets(GalleryRows& rows)
{
    rows.push_back(row<colorButton>("colorButton", QSizeF(60, 0), [](colorButton* w, const GalleryContext&) {
        w->setColor(QColor(220, 50, 40));
    }));
    rows.push_back(row<GrayMixer>("GrayMixer", QSizeF(0, 0), [](GrayMixer* w, const GalleryContext&) {
        // The array lives only until this setup returns, so the mixer must not hold on to a
        // pointer into it. The values include a negative one and one above 1.
        const float values[6] = {0.4f, 0.6f, -0.5f, 1.0f, 0.2f, 2.0f};
        w->setValues(values);
    }));
    rows.push_back(row<HueSaturationWidget>("HueSaturationWidget", QSizeF(0, 0),
                                            [](HueSaturationWidget* w, const GalleryContext&) {
                                                w->setValue(0.08f, 0.6f);
                                            }));
    rows.push_back(row<ColorWidget>("ColorWidget", QSizeF(40, 24), [](ColorWidget* w, const GalleryContext&) {
        w->setColor(sample(0));
    }));
    // This cell and the palette below get an empty setup, so they show the state their
    // constructors leave them in.
    rows.push_back(row<ColorCell>("ColorCell", QSizeF(0, 0), [](ColorCell*, const GalleryContext&) {}));
    rows.push_back(row<ColorPalette>("ColorPalette", QSizeF(200, 60), [](ColorPalette*, const GalleryContext&) {}));
    rows.push_back(row<ColorDialog>("ColorDialog", QSizeF(490, 330), [](ColorDialog* w, const GalleryContext&) {
        w->setWindowTitle(QStringLiteral("Colour"));
        w->setCurrentColor(sample(1));
    }));
    rows.push_back(
        row<ColorSpaceSliders>("ColorSpaceSliders", QSizeF(220, 0), [](ColorSpaceSliders* w, const GalleryContext&) {
            w->setColor(sample(2));
        }));
    rows.push_back(row<RecentColors>("RecentColors", QSizeF(0, 0), [](RecentColors* w, const GalleryContext&) {
        // The cells are created before any colour is pushed. Six cells and four pushes, sample(0)
        // to sample(3), leave two cells without a colour from here.
        w->createCells(6);
        for (int i = 0; i < 4; ++i)
            w->PushColor(sample(i));
    }));
    rows.push_back(row<FontComboBox>("FontComboBox", QSizeF(160, 0), [](FontComboBox* w, const GalleryContext&) {
        w->addItems({QStringLiteral("DejaVu Sans"), QStringLiteral("DejaVu Serif")});
    }));
    rows.push_back(row<GradientEdit>("GradientEdit", QSizeF(220, 0), [](GradientEdit* w, const GalleryContext&) {
        w->setGradient(sampleGradient());
    }));
    rows.push_back(
        row<GradientLibrary>("GradientLibrary", QSizeF(220, 160), [](GradientLibrary* w, const GalleryContext&) {
            // Two entries, added as the library's "new" button adds them.
            w->setCurrentGradient(GradientData());
            // The slot is called by name through the meta-object, so renaming it would still
            // compile and merely leave the entry out with a warning at run time. The widget lives
            // in the calling thread, so the call is direct and has finished before the next line
            // replaces the current gradient.
            QMetaObject::invokeMethod(w, "OnNewClicked");
            w->setCurrentGradient(sampleGradient());
            QMetaObject::invokeMethod(w, "OnNewClicked");
        }));
}

} // namespace

// Puts the settings store in place, then collects the rows of all five groups in the order of the
// calls below.
GalleryRows widgetRows()
{
    // The colour widgets keep their state in a store of this process only,
    // which outlives every widget (it is never destroyed).
    static auto* store = new Pelor::SettingsMap;
    // Set before any row exists, because the widgets are made later, when the rows' lambdas run.
    // Repeated calls of widgetRows() hand over the same store, so state written by earlier widgets
    // is still there.
    setWidgetSettingsStore(store);

    GalleryRows rows;
    addSpinBoxesAndSliders(rows);
    addParams(rows);
    addButtonsAndBars(rows);
    addDialogsAndDocks(rows);
    addColourWidgets(rows);
    // The rows are added as unique pointers, so the list is moved out to the caller, who then owns
    // them.
    return rows;
}

} // namespace Pelor::StyleGallery

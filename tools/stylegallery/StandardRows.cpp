// The standard Qt controls of the gallery. Controls whose painting is one
// style request are drawn from their own option record (filled by the
// widget's initStyleOption), so every state can be forced on it; composite
// widgets (line and text edits, item views, tab widget, tool bar, the opened
// menu) render themselves, in the state the widget was put in.

#include "tools/stylegallery/GalleryRows.h"

#include <QAbstractItemView>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDial>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSizeGrip>
#include <QSlider>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QStyleOption>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

#include <algorithm>
#include <functional>

namespace Pelor::StyleGallery {

namespace {

// A widget class with its option filler made reachable.
template <class W>
class Exposed : public W {
public:
    using W::W;
    using W::initStyleOption;
};

// Typed helpers: a row over widget class W made by `setup`, drawn by `draw`.
template <class W, class Setup>
WidgetRow::Make maker(Setup setup)
{
    // The widget made here really is an Exposed<W>, and drawer<W> relies on that when it casts the
    // pointer back. The setup is captured by value because the row calls it again for each cell,
    // long after the function that added the row has returned.
    return [setup](const GalleryContext& context) -> QWidget* {
        auto* widget = new Exposed<W>(context.host);
        setup(widget, context);
        return widget;
    };
}

// Turns a typed drawing function into the untyped WidgetRow::Draw. The static_cast is unchecked,
// so a row must pair drawer<W> with maker<W> for the same W. A plain widget from a hand-written
// lambda, such as the size grip below, needs an untyped lambda for its drawing too.
template <class W, class Draw>
WidgetRow::Draw drawer(Draw draw)
{
    return [draw](QWidget* widget, QPainter& painter, CellState state, const GalleryContext& context) {
        draw(static_cast<Exposed<W>*>(widget), painter, state, context);
    };
}

// Styles highlight one part of a complex control by looking at activeSubControls, not only at the
// state bits. The part is named just for Hover and Pressed; in the other four states the option
// keeps what initStyleOption put there. A hovered combo box, for instance, gets SC_ComboBoxArrow
// as its active part.
void forceSubControl(QStyleOptionComplex& option, CellState state, QStyle::SubControl sub)
{
    forceState(option, state);
    if (state == CellState::Hover || state == CellState::Pressed)
        option.activeSubControls = sub;
}

// Renders the widget's child widgets over what was drawn for the widget.
void renderChild(QWidget* child, QPainter& painter)
{
    // The style request draws only the frame and buttons, while an editor inside is a widget of
    // its own. A null child is accepted, since a combo box that is not editable has no line edit.
    // The offset is the child's position in its parent, which fits because the parent is drawn at
    // the painter's origin. Only DrawChildren is passed, so the child's window background is not
    // filled over what the style has drawn.
    if (child && child->isVisible())
        child->render(&painter, child->geometry().topLeft(), QRegion(), QWidget::DrawChildren);
}

// Both rows share one drawer, and the rows differ only in how the widget is set up. The design
// height 0 leaves the height to the size hint, so it follows the style's own button metrics.
void addPushButtons(GalleryRows& rows)
{
    auto drawButton = drawer<QPushButton>([](Exposed<QPushButton>* w, QPainter& p, CellState s, const GalleryContext&) {
        QStyleOptionButton option;
        // The option is filled from the widget first and forced afterwards. The other way round,
        // initStyleOption would assign the state anew and the forced bits would be lost. All
        // drawers below keep this order.
        w->initStyleOption(&option);
        forceState(option, s);
        w->style()->drawControl(QStyle::CE_PushButton, &option, &p, w);
    });
    rows.push_back(std::make_unique<WidgetRow>(
        QStringLiteral("Push button"), QSizeF(110, 0),
        maker<QPushButton>([](QPushButton* w, const GalleryContext&) { w->setText(QStringLiteral("Push button")); }),
        drawButton));
    rows.push_back(std::make_unique<WidgetRow>(QStringLiteral("Push button, default, icon"), QSizeF(130, 0),
                                               maker<QPushButton>([](QPushButton* w, const GalleryContext& c) {
                                                   w->setText(QStringLiteral("Default"));
                                                   w->setIcon(c.icon);
                                                   // The default flag reaches the style as a feature of
                                                   // the button option, so it shows in every state
                                                   // without the button having to sit in a dialog.
                                                   w->setDefault(true);
                                               }),
                                               drawButton));
}

void addToolButtons(GalleryRows& rows)
{
    auto drawTool = drawer<QToolButton>([](Exposed<QToolButton>* w, QPainter& p, CellState s, const GalleryContext&) {
        QStyleOptionToolButton option;
        w->initStyleOption(&option);
        // The active part is the button itself, also in the row with a separate menu arrow. Hover
        // and Pressed there show the main part as active, not the arrow (SC_ToolButtonMenu).
        forceSubControl(option, s, QStyle::SC_ToolButton);
        w->style()->drawComplexControl(QStyle::CC_ToolButton, &option, &p, w);
    });
    // One line of the table below. A null shape leaves the pelorShape property unset, which is not
    // the same as the shape named "None".
    struct Variant {
        const char* name;
        Qt::ToolButtonStyle style;
        int menu; // 0 none, 1 menu button popup, 2 instant popup
        bool autoRaise;
        const char* shape;
    };
    // The rows appear on the sheet in the order of this table. Rows with autoRaise set ask for a
    // flat button, for which styles commonly draw a frame only when it is hovered, pressed or
    // checked, so a Normal cell with bare contents is to be expected there.
    const Variant variants[] = {
        {"Tool button, text", Qt::ToolButtonTextOnly, 0, false, nullptr},
        {"Tool button, icon", Qt::ToolButtonIconOnly, 0, false, nullptr},
        {"Tool button, icon + text", Qt::ToolButtonTextBesideIcon, 0, false, nullptr},
        {"Tool button, text under icon", Qt::ToolButtonTextUnderIcon, 0, true, nullptr},
        {"Tool button, menu button", Qt::ToolButtonIconOnly, 1, false, nullptr},
        {"Tool button, instant menu", Qt::ToolButtonTextBesideIcon, 2, false, nullptr},
        {"Tool button, auto-raise icon", Qt::ToolButtonIconOnly, 0, true, nullptr},
        {"Tool button, shape None (text)", Qt::ToolButtonTextOnly, 0, true, "None"},
        {"Tool button, shape ToolType", Qt::ToolButtonIconOnly, 0, true, "ToolType"},
    };
    for (const Variant& v : variants) {
        // The variant is captured by value because the table is a local array that is gone when
        // the row first makes its widget. The copied name and shape pointers stay valid, since
        // they point to string literals.
        rows.push_back(std::make_unique<WidgetRow>(QString::fromLatin1(v.name), QSizeF(0, 0),
                                                   maker<QToolButton>([v](QToolButton* w, const GalleryContext& c) {
                                                       w->setText(QStringLiteral("Tool"));
                                                       w->setIcon(c.icon);
                                                       // The icon size is set explicitly so that it follows
                                                       // the gallery's scale and not the style's default:
                                                       // 16 becomes 24 at scale 1.5.
                                                       w->setIconSize(QSize(c.px(16), c.px(16)));
                                                       w->setToolButtonStyle(v.style);
                                                       w->setAutoRaise(v.autoRaise);
                                                       if (v.shape)
                                                           w->setProperty("pelorShape", QString::fromLatin1(v.shape));
                                                       if (v.menu) {
                                                           // QToolButton does not take ownership of a menu
                                                           // given to setMenu, so the menu is made a child of
                                                           // the button and goes away with it.
                                                           auto* menu = new QMenu(w);
                                                           menu->addAction(QStringLiteral("Item"));
                                                           w->setMenu(menu);
                                                           // The popup mode decides which option features the
                                                           // style sees. MenuButtonPopup asks for a separate
                                                           // arrow part beside the button, while InstantPopup
                                                           // makes the whole button open the menu.
                                                           w->setPopupMode(v.menu == 1 ? QToolButton::MenuButtonPopup
                                                                                       : QToolButton::InstantPopup);
                                                       }
                                                   }),
                                                   drawTool));
    }
}

void addCheckAndRadio(GalleryRows& rows)
{
    rows.push_back(std::make_unique<WidgetRow>(
        QStringLiteral("Check box"), QSizeF(110, 0),
        maker<QCheckBox>([](QCheckBox* w, const GalleryContext&) { w->setText(QStringLiteral("Check box")); }),
        drawer<QCheckBox>([](Exposed<QCheckBox>* w, QPainter& p, CellState s, const GalleryContext&) {
            QStyleOptionButton option;
            w->initStyleOption(&option);
            forceState(option, s);
            w->style()->drawControl(QStyle::CE_CheckBox, &option, &p, w);
        })));
    rows.push_back(std::make_unique<WidgetRow>(
        QStringLiteral("Check box, partly checked"), QSizeF(110, 0),
        maker<QCheckBox>([](QCheckBox* w, const GalleryContext&) {
            w->setText(QStringLiteral("Partly"));
            // Tristate is switched on before the partial state is set, and the state is set again
            // when the cell is drawn.
            w->setTristate(true);
            w->setCheckState(Qt::PartiallyChecked);
        }),
        drawer<QCheckBox>([](Exposed<QCheckBox>* w, QPainter& p, CellState s, const GalleryContext&) {
            // Putting a widget in the Checked state checks any checkable button, which would
            // replace the partial mark. It is therefore restored before the option is read from
            // the widget.
            w->setCheckState(Qt::PartiallyChecked);
            QStyleOptionButton option;
            w->initStyleOption(&option);
            forceState(option, s);
            // forceState can mark the option as on for the Checked cell. Clearing State_On and
            // setting State_NoChange afterwards keeps the partial mark in all six cells; with both
            // bits set, the result would depend on which one a style tests first.
            option.state &= ~QStyle::State_On;
            option.state |= QStyle::State_NoChange;
            w->style()->drawControl(QStyle::CE_CheckBox, &option, &p, w);
        })));
    rows.push_back(std::make_unique<WidgetRow>(
        QStringLiteral("Radio button"), QSizeF(110, 0),
        maker<QRadioButton>([](QRadioButton* w, const GalleryContext&) { w->setText(QStringLiteral("Radio button")); }),
        drawer<QRadioButton>([](Exposed<QRadioButton>* w, QPainter& p, CellState s, const GalleryContext&) {
            QStyleOptionButton option;
            w->initStyleOption(&option);
            forceState(option, s);
            w->style()->drawControl(QStyle::CE_RadioButton, &option, &p, w);
        })));
}

void addComboAndSpin(GalleryRows& rows)
{
    // A combo box takes two style requests: the complex control draws the frame and the arrow, and
    // the label draws the current item's icon and text. The editor, if there is one, comes last so
    // that it lies on top of both.
    auto drawCombo = drawer<QComboBox>([](Exposed<QComboBox>* w, QPainter& p, CellState s, const GalleryContext&) {
        QStyleOptionComboBox option;
        w->initStyleOption(&option);
        forceSubControl(option, s, QStyle::SC_ComboBoxArrow);
        w->style()->drawComplexControl(QStyle::CC_ComboBox, &option, &p, w);
        w->style()->drawControl(QStyle::CE_ComboBoxLabel, &option, &p, w);
        renderChild(w->lineEdit(), p);
    });
    rows.push_back(std::make_unique<WidgetRow>(QStringLiteral("Combo box"), QSizeF(120, 0),
                                               maker<QComboBox>([](QComboBox* w, const GalleryContext& c) {
                                                   w->addItem(c.icon, QStringLiteral("Combo box"));
                                                   w->addItem(QStringLiteral("Second"));
                                               }),
                                               drawCombo));
    rows.push_back(std::make_unique<WidgetRow>(QStringLiteral("Combo box, editable"), QSizeF(120, 0),
                                               maker<QComboBox>([](QComboBox* w, const GalleryContext&) {
                                                   // The combo box creates its line edit in this call.
                                                   // That editor is what renderChild draws in this row;
                                                   // in the row above lineEdit() is null and the label
                                                   // alone shows the text.
                                                   w->setEditable(true);
                                                   w->addItem(QStringLiteral("Editable"));
                                                   w->addItem(QStringLiteral("Second"));
                                               }),
                                               drawCombo));
    // The parameter is generic because each spin box class has its own Exposed type. A pointer to
    // their common Qt base would not do, as initStyleOption is protected there.
    auto drawSpin = [](auto* w, QPainter& p, CellState s) {
        QStyleOptionSpinBox option;
        w->initStyleOption(&option);
        // Only the up button is made the active part, so in the Hover and Pressed cells the down
        // button shows how the idle half looks beside it.
        forceSubControl(option, s, QStyle::SC_SpinBoxUp);
        w->style()->drawComplexControl(QStyle::CC_SpinBox, &option, &p, w);
        // The line edit is looked up as a child because QAbstractSpinBox keeps its lineEdit()
        // accessor protected. Without this step the cell would have a frame and buttons but no
        // value.
        renderChild(w->template findChild<QLineEdit*>(), p);
    };
    rows.push_back(std::make_unique<WidgetRow>(
        QStringLiteral("Spin box"), QSizeF(90, 0), maker<QSpinBox>([](QSpinBox* w, const GalleryContext&) {
            // The range has to be set before the value. A new QSpinBox allows 0 to 99, so 250
            // would be cut to 99 if it were set first; with the range in place the cell reads "250
            // px".
            w->setRange(0, 1000);
            w->setValue(250);
            w->setSuffix(QStringLiteral(" px"));
        }),
        drawer<QSpinBox>(
            [drawSpin](Exposed<QSpinBox>* w, QPainter& p, CellState s, const GalleryContext&) { drawSpin(w, p, s); })));
    rows.push_back(std::make_unique<WidgetRow>(
        QStringLiteral("Double spin box"), QSizeF(90, 0),
        maker<QDoubleSpinBox>([](QDoubleSpinBox* w, const GalleryContext&) {
            w->setRange(0, 100);
            // Two decimals make the value 12.5 appear with a trailing zero, as 12.50 or with the
            // locale's own decimal sign.
            w->setDecimals(2);
            w->setValue(12.5);
        }),
        drawer<QDoubleSpinBox>([drawSpin](Exposed<QDoubleSpinBox>* w, QPainter& p, CellState s,
                                          const GalleryContext&) { drawSpin(w, p, s); })));
}

// These rows pass no drawer, so the widget renders itself. A cell can then only show what
// prepareWidget is able to do to a live line edit, and no state bits are forced.
void addLineEdits(GalleryRows& rows)
{
    rows.push_back(std::make_unique<WidgetRow>(
        QStringLiteral("Line edit"), QSizeF(120, 0),
        maker<QLineEdit>([](QLineEdit* w, const GalleryContext&) { w->setText(QStringLiteral("Line edit")); })));
    rows.push_back(std::make_unique<WidgetRow>(QStringLiteral("Line edit, placeholder"), QSizeF(120, 0),
                                               maker<QLineEdit>([](QLineEdit* w, const GalleryContext&) {
                                                   w->setPlaceholderText(QStringLiteral("Placeholder"));
                                               })));
    rows.push_back(std::make_unique<WidgetRow>(QStringLiteral("Line edit, modern frame"), QSizeF(120, 0),
                                               maker<QLineEdit>([](QLineEdit* w, const GalleryContext&) {
                                                   // This is a dynamic property, found by its name
                                                   // alone. A misspelt name still compiles and sets a
                                                   // property that nobody reads, so the cell would
                                                   // simply look like the ordinary line edit.
                                                   w->setProperty("qlineEditModernStyle", true);
                                                   w->setText(QStringLiteral("Modern frame"));
                                               })));
}

void addSliders(GalleryRows& rows)
{
    auto drawSlider = drawer<QSlider>([](Exposed<QSlider>* w, QPainter& p, CellState s, const GalleryContext&) {
        QStyleOptionSlider option;
        // initStyleOption of a slider leaves subControls empty, because the widget's own paint
        // event fills it in. Without the assignment that follows, a style that tests for each part
        // would draw no groove and no handle.
        w->initStyleOption(&option);
        // The parts the slider's own painting asks for.
        option.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderHandle;
        // Tick marks are requested only when the slider has a tick position, so the shared drawer
        // would also suit a slider without ticks.
        if (w->tickPosition() != QSlider::NoTicks)
            option.subControls |= QStyle::SC_SliderTickmarks;
        forceSubControl(option, s, QStyle::SC_SliderHandle);
        w->style()->drawComplexControl(QStyle::CC_Slider, &option, &p, w);
    });
    rows.push_back(std::make_unique<WidgetRow>(QStringLiteral("Slider, horizontal, ticks below"), QSizeF(140, 0),
                                               maker<QSlider>([](QSlider* w, const GalleryContext&) {
                                                   w->setOrientation(Qt::Horizontal);
                                                   w->setRange(0, 100);
                                                   w->setValue(50);
                                                   w->setTickPosition(QSlider::TicksBelow);
                                                   // With the range 0 to 100 this asks for marks at 0,
                                                   // 10, 20 and so on up to 100, eleven in all. The
                                                   // vertical slider below uses steps of 20 and gets
                                                   // six on each side.
                                                   w->setTickInterval(10);
                                               }),
                                               drawSlider));
    rows.push_back(std::make_unique<WidgetRow>(QStringLiteral("Slider, vertical, ticks both sides"), QSizeF(0, 100),
                                               maker<QSlider>([](QSlider* w, const GalleryContext&) {
                                                   w->setOrientation(Qt::Vertical);
                                                   w->setRange(0, 100);
                                                   w->setValue(50);
                                                   w->setTickPosition(QSlider::TicksBothSides);
                                                   w->setTickInterval(20);
                                               }),
                                               drawSlider));
    auto drawScroll = drawer<QScrollBar>([](Exposed<QScrollBar>* w, QPainter& p, CellState s, const GalleryContext&) {
        QStyleOptionSlider option;
        w->initStyleOption(&option);
        option.subControls = QStyle::SC_All; // as the scroll bar's own painting
        // The scroll bar's slider is the active part, so Hover and Pressed leave the two arrow
        // buttons, where a style has them, in their idle look.
        forceSubControl(option, s, QStyle::SC_ScrollBarSlider);
        w->style()->drawComplexControl(QStyle::CC_ScrollBar, &option, &p, w);
    });
    rows.push_back(std::make_unique<WidgetRow>(QStringLiteral("Scroll bar, horizontal"), QSizeF(150, 0),
                                               maker<QScrollBar>([](QScrollBar* w, const GalleryContext&) {
                                                   w->setOrientation(Qt::Horizontal);
                                                   w->setRange(0, 100);
                                                   // The page step sets the length of the slider. By
                                                   // Qt's usual rule it takes pageStep / (range +
                                                   // pageStep) of the groove, here 30 / 130 or about 23
                                                   // percent, and the value 50 puts it in the middle.
                                                   w->setPageStep(30);
                                                   w->setValue(50);
                                               }),
                                               drawScroll));
    rows.push_back(std::make_unique<WidgetRow>(QStringLiteral("Scroll bar, vertical"), QSizeF(0, 110),
                                               maker<QScrollBar>([](QScrollBar* w, const GalleryContext&) {
                                                   w->setOrientation(Qt::Vertical);
                                                   w->setRange(0, 100);
                                                   w->setPageStep(30);
                                                   w->setValue(50);
                                               }),
                                               drawScroll));
    // The clipping call after this statement addresses the row through rows.back(). Nothing may be
    // added between the two, or the mark would land on another control and the dial's notches
    // would be reported as drawing outside.
    rows.push_back(std::make_unique<WidgetRow>(
        QStringLiteral("Dial"), QSizeF(60, 60), maker<QDial>([](QDial* w, const GalleryContext&) {
            w->setRange(0, 100);
            w->setValue(30);
            // Notches are off by default, and the option asks for tick marks only when they are
            // visible.
            w->setNotchesVisible(true);
        }),
        drawer<QDial>([](Exposed<QDial>* w, QPainter& p, CellState s, const GalleryContext&) {
            QStyleOptionSlider option;
            w->initStyleOption(&option);
            forceSubControl(option, s, QStyle::SC_DialHandle);
            w->style()->drawComplexControl(QStyle::CC_Dial, &option, &p, w);
        })));
    // Every style leaves the dial to Qt's common style, whose notches reach a
    // pixel past the right edge.
    rows.back()->setClippedByWidget();
}

void addProgressBars(GalleryRows& rows)
{
    // CE_ProgressBar covers the whole bar; a style usually splits it into groove, contents and
    // label itself. That is why one request is enough here, unlike for the combo box.
    auto drawBar = drawer<QProgressBar>([](Exposed<QProgressBar>* w, QPainter& p, CellState s, const GalleryContext&) {
        QStyleOptionProgressBar option;
        w->initStyleOption(&option);
        forceState(option, s);
        w->style()->drawControl(QStyle::CE_ProgressBar, &option, &p, w);
    });
    rows.push_back(std::make_unique<WidgetRow>(QStringLiteral("Progress bar"), QSizeF(150, 0),
                                               maker<QProgressBar>([](QProgressBar* w, const GalleryContext&) {
                                                   w->setRange(0, 100);
                                                   w->setValue(40);
                                               }),
                                               drawBar));
    rows.push_back(std::make_unique<WidgetRow>(QStringLiteral("Progress bar, busy (one frame)"), QSizeF(150, 0),
                                               maker<QProgressBar>([](QProgressBar* w, const GalleryContext&) {
                                                   // A minimum and maximum that are both 0 are Qt's way
                                                   // of asking for a busy indicator. The bar then has
                                                   // no percentage, and a cell holds whichever frame of
                                                   // the animation the style draws at that moment.
                                                   w->setRange(0, 0);
                                               }),
                                               drawBar));
    rows.push_back(std::make_unique<WidgetRow>(QStringLiteral("Progress bar, 3 px thick"), QSizeF(150, 3),
                                               maker<QProgressBar>([](QProgressBar* w, const GalleryContext&) {
                                                   w->setRange(0, 100);
                                                   w->setValue(60);
                                                   // The text is switched off because a label does not
                                                   // fit into a bar of this height and could run past
                                                   // its edge.
                                                   w->setTextVisible(false);
                                                   // The modern styles scale a fixed height with the
                                                   // interface: 3 px at scale 1, 6 at 2.
                                                   w->setFixedHeight(3);
                                               }),
                                               drawBar));
}

void addTabs(GalleryRows& rows)
{
    rows.push_back(std::make_unique<WidgetRow>(
        QStringLiteral("Tab bar (state on the first tab)"), QSizeF(0, 0),
        maker<QTabBar>([](QTabBar* w, const GalleryContext&) {
            w->addTab(QStringLiteral("First"));
            w->addTab(QStringLiteral("Second"));
            w->addTab(QStringLiteral("Third"));
            // The second tab is the current one, so that the first tab, which carries the cell's
            // state, is seen unselected in every state but Checked.
            w->setCurrentIndex(1);
        }),
        drawer<QTabBar>([](Exposed<QTabBar>* w, QPainter& p, CellState s, const GalleryContext&) {
            // For a tab, being checked means being the current one. The index is changed before
            // anything is read from the widget, because the selected rectangle, the drawing order
            // and the tab options below all depend on it.
            if (s == CellState::Checked)
                w->setCurrentIndex(0);
            QStyleOptionTabBarBase base;
            base.initFrom(w);
            base.shape = w->shape();
            base.documentMode = w->documentMode();
            // The base is the strip along the bottom edge that the tabs stand on, as high as the
            // style's overlap. For a bar 30 pixels high and an overlap of 2 it is the rectangle
            // from y = 28 with height 2. It is drawn before the tabs so that the selected tab can
            // cover it.
            const int overlap = w->style()->pixelMetric(QStyle::PM_TabBarBaseOverlap, nullptr, w);
            base.rect = QRect(0, w->height() - overlap, w->width(), overlap);
            base.tabBarRect = w->rect();
            base.selectedTabRect = w->tabRect(w->currentIndex());
            w->style()->drawPrimitive(QStyle::PE_FrameTabBarBase, &base, &p, w);
            // The current tab is drawn last because styles let it reach over its neighbours, and a
            // neighbour drawn later would cut into it. With three tabs the order is 0, 2, 1, and
            // in the Checked cell 1, 2, 0.
            QList<int> order;
            for (int i = 0; i < w->count(); ++i)
                if (i != w->currentIndex())
                    order << i;
            order << w->currentIndex();
            for (int i : order) {
                QStyleOptionTab tab;
                w->initStyleOption(&tab, i);
                // Only the first tab is forced. The others keep the state read from the live
                // widget, for comparison in the same cell.
                if (i == 0)
                    forceState(tab, s);
                w->style()->drawControl(QStyle::CE_TabBarTab, &tab, &p, w);
            }
        })));
    rows.push_back(std::make_unique<WidgetRow>(QStringLiteral("Tab widget"), QSizeF(200, 80),
                                               maker<QTabWidget>([](QTabWidget* w, const GalleryContext&) {
                                                   // The pages are made without a parent, as addTab
                                                   // hands them over to the tab widget, which then owns
                                                   // them. The line edit belongs to its page, so it is
                                                   // rendered and deleted along with it.
                                                   auto* page = new QWidget;
                                                   auto* edit = new QLineEdit(QStringLiteral("On the page"), page);
                                                   edit->move(8, 8);
                                                   w->addTab(page, QStringLiteral("Page one"));
                                                   w->addTab(new QWidget, QStringLiteral("Page two"));
                                               })));
}

void addGroupBoxAndFrames(GalleryRows& rows)
{
    rows.push_back(std::make_unique<WidgetRow>(
        QStringLiteral("Group box, checkable"), QSizeF(150, 60),
        maker<QGroupBox>([](QGroupBox* w, const GalleryContext&) {
            w->setTitle(QStringLiteral("Group box"));
            w->setCheckable(true);
            // The box starts unchecked so that the Checked cell differs from the others. The check
            // box is also the active part in Hover and Pressed, not the frame.
            w->setChecked(false);
        }),
        drawer<QGroupBox>([](Exposed<QGroupBox>* w, QPainter& p, CellState s, const GalleryContext&) {
            QStyleOptionGroupBox option;
            w->initStyleOption(&option);
            forceSubControl(option, s, QStyle::SC_GroupBoxCheckBox);
            w->style()->drawComplexControl(QStyle::CC_GroupBox, &option, &p, w);
        })));
    rows.push_back(std::make_unique<WidgetRow>(
        QStringLiteral("Group box, plain"), QSizeF(150, 60),
        maker<QGroupBox>([](QGroupBox* w, const GalleryContext&) { w->setTitle(QStringLiteral("Plain group")); }),
        drawer<QGroupBox>([](Exposed<QGroupBox>* w, QPainter& p, CellState s, const GalleryContext&) {
            QStyleOptionGroupBox option;
            w->initStyleOption(&option);
            // A group box without a check box has no part to make active, so only the state bits
            // are forced.
            forceState(option, s);
            w->style()->drawComplexControl(QStyle::CC_GroupBox, &option, &p, w);
        })));
    // Shape and shadow are kept as plain integers because setFrameStyle takes the two combined
    // with a bitwise or.
    struct Frame {
        const char* name;
        int shape;
        int shadow;
        QSizeF design;
        const char* pelorShape;
    };
    // The last two rows use the same StyledPanel and Sunken frame as the first one. Whatever sets
    // them apart comes from the pelorShape property alone, so a style that does not read it draws
    // all three alike. The line frames get a rectangle wider than the line, 10 across, leaving
    // room on both sides of it.
    const Frame frames[] = {
        {"Frame, styled panel, sunken", QFrame::StyledPanel, QFrame::Sunken, {110, 36}, nullptr},
        {"Frame, panel, raised", QFrame::Panel, QFrame::Raised, {110, 36}, nullptr},
        {"Frame, box, plain", QFrame::Box, QFrame::Plain, {110, 36}, nullptr},
        {"Frame, win panel, sunken", QFrame::WinPanel, QFrame::Sunken, {110, 36}, nullptr},
        {"Frame, horizontal line", QFrame::HLine, QFrame::Sunken, {110, 10}, nullptr},
        {"Frame, vertical line", QFrame::VLine, QFrame::Sunken, {10, 36}, nullptr},
        {"Frame, shape RoundedBox", QFrame::StyledPanel, QFrame::Sunken, {110, 36}, "RoundedBox"},
        {"Frame, shape RoundedFill", QFrame::StyledPanel, QFrame::Sunken, {110, 36}, "RoundedFill"},
    };
    for (const Frame& f : frames) {
        // The table entry is copied into the lambda, since the array no longer exists when the
        // widget is made.
        rows.push_back(std::make_unique<WidgetRow>(
            QString::fromLatin1(f.name), f.design, maker<QFrame>([f](QFrame* w, const GalleryContext&) {
                w->setFrameStyle(f.shape | f.shadow);
                w->setLineWidth(1);
                if (f.pelorShape)
                    w->setProperty("pelorShape", QString::fromLatin1(f.pelorShape));
            }),
            drawer<QFrame>([](Exposed<QFrame>* w, QPainter& p, CellState s, const GalleryContext&) {
                QStyleOptionFrame option;
                w->initStyleOption(&option);
                forceState(option, s);
                w->style()->drawControl(QStyle::CE_ShapedFrame, &option, &p, w);
            })));
    }
    // QSizeGrip has no initStyleOption, so neither Exposed nor the typed helpers can be used for
    // it. The widget is made plainly and its option is filled by hand.
    rows.push_back(std::make_unique<WidgetRow>(
        QStringLiteral("Size grip"), QSizeF(0, 0),
        [](const GalleryContext& c) -> QWidget* { return new QSizeGrip(c.host); },
        [](QWidget* w, QPainter& p, CellState s, const GalleryContext&) {
            QStyleOptionSizeGrip option;
            option.initFrom(w);
            // A live grip works out its corner from its place in the window. The corner is fixed
            // here so that the drawing does not depend on where the host puts the widget.
            option.corner = Qt::BottomRightCorner;
            forceState(option, s);
            w->style()->drawControl(QStyle::CE_SizeGrip, &option, &p, w);
        }));
}

void addMenus(GalleryRows& rows)
{
    rows.push_back(std::make_unique<WidgetRow>(
        QStringLiteral("Menu bar (state on the first item)"), QSizeF(170, 0),
        maker<QMenuBar>([](QMenuBar* w, const GalleryContext&) {
            // On platforms with a global menu bar the widget would hand its menus to the system
            // and have nothing to draw itself.
            w->setNativeMenuBar(false);
            w->addMenu(QStringLiteral("File"))->addAction(QStringLiteral("Open"));
            w->addMenu(QStringLiteral("Edit"))->addAction(QStringLiteral("Undo"));
            w->addMenu(QStringLiteral("View"))->addAction(QStringLiteral("Zoom"));
        }),
        drawer<QMenuBar>([](Exposed<QMenuBar>* w, QPainter& p, CellState s, const GalleryContext&) {
            // The bar is built from the bottom up as its own painting does it: empty area, then
            // panel, then items. The empty area covers the whole rectangle here, so it must come
            // first or it would wipe out the items.
            QStyleOptionMenuItem empty;
            empty.palette = w->palette();
            empty.state = QStyle::State_None;
            empty.menuItemType = QStyleOptionMenuItem::EmptyArea;
            empty.checkType = QStyleOptionMenuItem::NotCheckable;
            empty.rect = w->rect();
            empty.menuRect = w->rect();
            w->style()->drawControl(QStyle::CE_MenuBarEmptyArea, &empty, &p, w);
            // A panel width of 0 means that the style has no frame around menu bars, and the panel
            // is then skipped altogether.
            if (int frame = w->style()->pixelMetric(QStyle::PM_MenuBarPanelWidth, nullptr, w)) {
                QStyleOptionFrame panel;
                panel.rect = w->rect();
                panel.palette = w->palette();
                panel.state = QStyle::State_None;
                panel.lineWidth = frame;
                panel.midLineWidth = 0;
                w->style()->drawPrimitive(QStyle::PE_PanelMenuBar, &panel, &p, w);
            }
            const QList<QAction*> actions = w->actions();
            for (int i = 0; i < actions.size(); ++i) {
                QStyleOptionMenuItem item;
                w->initStyleOption(&item, actions[i]);
                // The option comes back with the rectangle of the whole bar. Without the action's
                // own geometry each item would be drawn across the full width, one over the other.
                item.rect = w->actionGeometry(actions[i]);
                if (i == 0) {
                    forceState(item, s);
                    // A menu bar highlights its current item through State_Selected, not through
                    // the mouse-over bit alone, so the bit is added for the two states in which an
                    // item is the current one.
                    if (s == CellState::Hover || s == CellState::Pressed)
                        item.state |= QStyle::State_Selected;
                }
                p.save();
                // The clip keeps an item's drawing off its neighbours. The save and restore around
                // it make sure that the clip and any pen or font the style sets do not outlive the
                // item.
                p.setClipRect(item.rect);
                w->style()->drawControl(QStyle::CE_MenuBarItem, &item, &p, w);
                p.restore();
            }
        })));
    // The opened menu renders itself; hover and pressed make its first item
    // the active one.
    auto makeMenu = [](const GalleryContext& c) -> QWidget* {
        auto* menu = new QMenu(c.host);
        QAction* open = menu->addAction(c.icon, QStringLiteral("Open..."));
        open->setShortcut(QKeySequence(QStringLiteral("Ctrl+O")));
        QAction* grid = menu->addAction(QStringLiteral("Show grid"));
        grid->setCheckable(true);
        grid->setChecked(true);
        menu->addSeparator();
        // An action group is exclusive unless told otherwise, so its entries are offered to the
        // style as radio items, while "Show grid" above is an ordinary check item. The group is a
        // child of the menu and is deleted with it.
        auto* group = new QActionGroup(menu);
        for (const char* text : {"Fit", "Actual size"}) {
            QAction* a = menu->addAction(QString::fromLatin1(text));
            a->setCheckable(true);
            group->addAction(a);
        }
        // The group lists its actions in the order they were added, so this checks "Fit" and
        // leaves "Actual size" unchecked. The menu shows both looks of a radio item at once.
        group->actions().first()->setChecked(true);
        menu->addAction(QStringLiteral("Unavailable"))->setEnabled(false);
        menu->addMenu(QStringLiteral("Recent files"))->addAction(QStringLiteral("a.png"));
        return menu;
    };
    rows.push_back(std::make_unique<WidgetRow>(
        QStringLiteral("Opened menu"), QSizeF(0, 0), makeMenu,
        [](QWidget* w, QPainter& p, CellState s, const GalleryContext&) {
            auto* menu = static_cast<QMenu*>(w);
            menu->hide(); // a menu draws as a popup window, not shown here
            // Hover and Pressed take the same path and give the first entry the highlight. The
            // other states make no entry active here.
            if (s == CellState::Hover || s == CellState::Pressed)
                menu->setActiveAction(menu->actions().first());
            // Unlike renderChild, this asks for the window background too: a menu is a window of
            // its own and has to bring its own ground instead of showing the cell's. The empty
            // region stands for the whole menu.
            menu->render(&p, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
        }));
}

void addToolBar(GalleryRows& rows)
{
    rows.push_back(std::make_unique<WidgetRow>(
        QStringLiteral("Tool bar in a main window"), QSizeF(0, 0), [](const GalleryContext& c) -> QWidget* {
            // The window belongs to the host and the bar to the window, but it is the bar that is
            // returned, so only the bar is measured and drawn. The window is there because styles
            // may treat a tool bar docked in a main window differently from a loose one.
            auto* window = new QMainWindow(c.host);
            QToolBar* bar = window->addToolBar(QStringLiteral("Tools"));
            bar->setIconSize(QSize(c.px(16), c.px(16)));
            bar->addAction(c.icon, QStringLiteral("New"));
            bar->addAction(c.icon, QStringLiteral("Open"));
            bar->addSeparator();
            QAction* toggle = bar->addAction(c.icon, QStringLiteral("Toggle"));
            toggle->setCheckable(true);
            toggle->setChecked(true);
            // The combo box shows how a full widget sits among the bar's buttons. It is empty, so
            // only its frame and arrow are to be seen.
            bar->addWidget(new QComboBox(bar));
            return bar;
        }));
}

void addItemViews(GalleryRows& rows)
{
    // Draws a single item without any model behind it. The view supplies the palette, font and
    // style, and everything a model and delegate would fill in is written into the option by hand.
    // The list and tree rows share this and differ in the rectangle they pass.
    auto drawItem = [](QAbstractItemView* view, QPainter& p, CellState s, const GalleryContext& c, QRect rect,
                       const QString& text) {
        QStyleOptionViewItem item;
        // This has to come first, as it sets the rectangle, state, palette and font from the view;
        // the lines below then replace what belongs to the item.
        item.initFrom(view);
        item.rect = rect;
        item.widget = view;
        item.text = text;
        item.icon = c.icon;
        item.decorationSize = QSize(c.px(16), c.px(16));
        item.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
        item.decorationAlignment = Qt::AlignCenter;
        item.decorationPosition = QStyleOptionViewItem::Left;
        item.features = QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration |
                        QStyleOptionViewItem::HasCheckIndicator;
        item.checkState = Qt::Unchecked;
        // The item counts as both the first and the last of its row, so a style that rounds or
        // closes the ends of a selection does so on both sides.
        item.viewItemPosition = QStyleOptionViewItem::OnlyOne;
        // The hint tells whether the selection also runs under the icon. It is asked of the style
        // for each cell, since the answer differs between styles.
        item.showDecorationSelected = view->style()->styleHint(QStyle::SH_ItemView_ShowDecorationSelected, &item, view);
        item.state |= QStyle::State_Item;
        forceState(item, s);
        // Pressing an item in a view normally selects it, so the Pressed cell shows the selection
        // as well.
        if (s == CellState::Pressed)
            item.state |= QStyle::State_Selected;
        // An item's check mark follows checkState, not the on and off bits of the state, so a
        // forced bit alone would leave the box empty. The Checked cell shows a ticked box on a
        // selected row.
        if (s == CellState::Checked) {
            item.state |= QStyle::State_Selected;
            item.checkState = Qt::Checked;
        }
        // The row panel is the background that goes beneath the item and must be drawn first.
        view->style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &item, &p, view);
        view->style()->drawControl(QStyle::CE_ItemViewItem, &item, &p, view);
    };
    // The view has no model and shows nothing itself; it serves as the source of the option's look
    // and as the widget passed to the style.
    rows.push_back(std::make_unique<WidgetRow>(
        QStringLiteral("List view item"), QSizeF(130, 22),
        [](const GalleryContext& c) -> QWidget* { return new QListView(c.host); },
        [drawItem](QWidget* w, QPainter& p, CellState s, const GalleryContext& c) {
            drawItem(static_cast<QAbstractItemView*>(w), p, s, c, w->rect(), QStringLiteral("List item"));
        }));
    rows.push_back(std::make_unique<WidgetRow>(
        QStringLiteral("Tree view item with branch"), QSizeF(150, 22),
        [](const GalleryContext& c) -> QWidget* { return new QTreeView(c.host); },
        [drawItem](QWidget* w, QPainter& p, CellState s, const GalleryContext& c) {
            auto* view = static_cast<QTreeView*>(w);
            // The branch and the item share the row side by side. At scale 2 the row is 300 wide,
            // the branch takes 0 to 40 and the item the remaining 260.
            const int indent = c.px(20);
            QStyleOption branch;
            branch.initFrom(view);
            branch.rect = QRect(0, 0, indent, w->height());
            // State_Children asks for the expander and State_Sibling for a connecting line that
            // goes on downwards, so that every part of the branch a style knows gets drawn.
            branch.state |= QStyle::State_Item | QStyle::State_Children | QStyle::State_Sibling;
            forceState(branch, s);
            // A branch has no checked state; its counterpart is being expanded, so the Checked
            // cell shows the open expander and the others the closed one.
            if (s == CellState::Checked)
                branch.state |= QStyle::State_Open;
            view->style()->drawPrimitive(QStyle::PE_IndicatorBranch, &branch, &p, view);
            drawItem(view, p, s, c, QRect(indent, 0, w->width() - indent, w->height()), QStringLiteral("Tree item"));
        }));
    rows.push_back(std::make_unique<WidgetRow>(
        QStringLiteral("List widget"), QSizeF(130, 80), [](const GalleryContext& c) -> QWidget* {
            // An item built with the list as its parent is appended to it and owned by it, which
            // is why the pointers are not kept. The indexes below follow the order of the texts.
            auto* list = new QListWidget(c.host);
            for (const char* text : {"First", "Second (selected)", "Third", "Fourth", "Fifth"})
                new QListWidgetItem(c.icon, QString::fromLatin1(text), list);
            list->item(1)->setSelected(true);
            list->item(2)->setFlags(list->item(2)->flags() | Qt::ItemIsUserCheckable);
            // The view draws a check box only for items that have a check state, so the third
            // entry is the only one with a box.
            list->item(2)->setCheckState(Qt::Checked);
            return list;
        }));
    rows.push_back(std::make_unique<WidgetRow>(
        QStringLiteral("Tree widget with header"), QSizeF(160, 100), [](const GalleryContext& c) -> QWidget* {
            auto* tree = new QTreeWidget(c.host);
            tree->setColumnCount(2);
            tree->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Size")});
            auto* top = new QTreeWidgetItem(tree, {QStringLiteral("Folder"), QString()});
            new QTreeWidgetItem(top, {QStringLiteral("a.png"), QStringLiteral("12 kB")});
            new QTreeWidgetItem(top, {QStringLiteral("b.png"), QStringLiteral("8 kB")});
            auto* closed = new QTreeWidgetItem(tree, {QStringLiteral("Closed"), QString()});
            // The child is made without a parent and is then adopted by addChild. Its only purpose
            // is to give "Closed" something to expand, so that a collapsed expander is seen beside
            // the open one of "Folder".
            closed->addChild(new QTreeWidgetItem({QStringLiteral("c.png")}));
            // Expanding is a matter of the view, so it works only for an item that is already in a
            // tree; "Folder" was put there by its constructor.
            top->setExpanded(true);
            top->child(0)->setSelected(true);
            return tree;
        }));
    rows.push_back(std::make_unique<WidgetRow>(
        QStringLiteral("Header section"), QSizeF(110, 0),
        [](const GalleryContext& c) -> QWidget* {
            auto* header = new QHeaderView(Qt::Horizontal, c.host);
            // A view does not own its model, so the model is made a child of the header and is
            // deleted with it. It is needed even though the drawing below uses a text of its own:
            // the row's height is the header's size hint, which is measured from the sections.
            auto* model = new QStandardItemModel(1, 2, header);
            model->setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Size")});
            header->setModel(model);
            return header;
        },
        [](QWidget* w, QPainter& p, CellState s, const GalleryContext&) {
            QStyleOptionHeader option;
            option.initFrom(w);
            option.rect = w->rect();
            option.section = 0;
            option.text = QStringLiteral("Name");
            option.textAlignment = Qt::AlignLeft | Qt::AlignVCenter;
            option.orientation = Qt::Horizontal;
            // The cell shows one section that fills the whole widget, so the style is told it has
            // no neighbours and should finish both ends.
            option.position = QStyleOptionHeader::OnlyOneSection;
            option.selectedPosition = QStyleOptionHeader::NotAdjacent;
            option.state |= QStyle::State_Raised | QStyle::State_Horizontal;
            forceState(option, s);
            // A header section cannot be checked, so that cell is used to show the sort arrow
            // instead.
            if (s == CellState::Checked)
                option.sortIndicator = QStyleOptionHeader::SortDown;
            w->style()->drawControl(QStyle::CE_Header, &option, &p, w);
        }));
}

} // namespace

// The order of the calls is the order of the rows on the sheet, from top to bottom. Every call
// builds a new set that belongs to the caller, and no widget exists until a row is measured or
// painted.
GalleryRows standardRows()
{
    GalleryRows rows;
    addPushButtons(rows);
    addToolButtons(rows);
    addCheckAndRadio(rows);
    addComboAndSpin(rows);
    addLineEdits(rows);
    addSliders(rows);
    addProgressBars(rows);
    addTabs(rows);
    addGroupBoxAndFrames(rows);
    addMenus(rows);
    addToolBar(rows);
    addItemViews(rows);
    // There is no drawer here, so the text edit renders itself with its frame and viewport, like
    // the line edits above.
    rows.push_back(std::make_unique<WidgetRow>(
        QStringLiteral("Text edit"), QSizeF(150, 56), [](const GalleryContext& c) -> QWidget* {
            auto* edit = new QTextEdit(c.host);
            edit->setPlainText(QStringLiteral("Text edit,\nsecond line,\nthird line,\nfourth line"));
            return edit;
        }));
    return rows;
}

} // namespace Pelor::StyleGallery

// The program's own style elements in the gallery: each custom primitive,
// control element and complex control asked of the style directly with its
// option record filled as the program's widgets fill it, over a plain widget
// of the cell's size (several elements read the widget's rectangle or its
// dynamic properties).

#include "tools/stylegallery/GalleryRows.h"

#include "gui/style/StyleElements.h"

#include <QLinearGradient>
#include <QPainter>
#include <QSlider>
#include <QStyleOption>
#include <QWidget>

#include <functional>

namespace Pelor::StyleGallery {

namespace {

using namespace Pelor::Style;

using Draw = std::function<void(QWidget*, QPainter&, const QRect&, CellState, const GalleryContext&)>;

// Draws a single style element, with no real control behind it. The draw function gets a bare host
// widget, the painter and a rectangle starting at (0, 0); everything particular to an element
// lives in that function and in the property list, so most rows need no subclass.
class ElementRow : public GalleryRow {
public:
    // The properties are applied to each new host, not to the option record. With expectEmpty set,
    // the row declares that a blank cell is its correct result.
    ElementRow(QString name, QSizeF design, Draw draw, QList<QPair<const char*, QVariant>> properties = {},
               bool expectEmpty = false)
        : m_name(std::move(name)), m_design(design), m_draw(std::move(draw)), m_properties(std::move(properties)),
          m_expectEmpty(expectEmpty)
    {
    }

    QString name() const override { return m_name; }
    QSize contentSize(const GalleryContext& context) override
    {
        // Width and height are scaled and rounded separately: a 110 x 22 design at scale 1.5
        // becomes 165 x 33 pixels.
        return QSize(context.px(m_design.width()), context.px(m_design.height()));
    }
    bool expectEmpty() const override { return m_expectEmpty; }

    void paint(QPainter& painter, const QRect& rect, CellState state, const GalleryContext& context) override
    {
        // The host must exist at the cell's size before it is put into a state, because the hover
        // case of prepareWidget sends its events to the centre of the widget's rectangle.
        makeHost(rect.size(), context);
        prepareWidget(m_host, state);
        // The shift lets each draw function work from (0, 0), in the same coordinates as the
        // host's own rectangle. The restore drops that shift along with any pen, brush or clip the
        // element left on the painter.
        painter.save();
        painter.translate(rect.topLeft());
        m_draw(m_host, painter, QRect(QPoint(0, 0), rect.size()), state, context);
        painter.restore();
        // The host lives for one cell only. A widget disabled or focused for one state would
        // otherwise carry that state into the next cell painted by this row.
        delete m_host;
        m_host = nullptr;
    }

protected:
    // Hook for elements that need a particular widget class. The result must come from new, since
    // paint deletes it after drawing; the parent only places it in the gallery's host widget.
    virtual QWidget* newHost(const GalleryContext& context) { return new QWidget(context.host); }

private:
    void makeHost(const QSize& size, const GalleryContext& context)
    {
        m_host = newHost(context);
        // Properties go on before show(), which polishes the widget, so a style that reads them
        // while polishing already finds them.
        for (const auto& [key, value] : m_properties)
            m_host->setProperty(key, value);
        m_host->setGeometry(QRect(QPoint(0, 0), size));
        m_host->show();
    }

    QString m_name;
    QSizeF m_design;
    Draw m_draw;
    // The keys are bare pointers and the text is not copied, so they must outlive the row. String
    // literals, as used in this file, do.
    QList<QPair<const char*, QVariant>> m_properties;
    bool m_expectEmpty = false;
    // Non-null only while paint runs; makeHost sets it and paint clears it again.
    QWidget* m_host = nullptr;
};

// Common start of nearly every draw function. The order matters: initFrom overwrites state,
// rectangle and palette from the host, so the cell's rectangle and the forced state have to come
// after it. Forcing is needed because a plain QWidget can never report itself as sunken or on.
template <class Option>
void initOption(Option& option, QWidget* host, const QRect& rect, CellState state)
{
    option.initFrom(host);
    option.rect = rect;
    forceState(option, state);
}

// Each draw function builds its option on the stack and keeps nothing between calls, so rows share
// no state and the cells can be painted in any order.
void addPrimitives(GalleryRows& rows)
{
    rows.push_back(std::make_unique<ElementRow>(
        QStringLiteral("PE_PelorViewItemBackground"), QSizeF(110, 22),
        [](QWidget* w, QPainter& p, const QRect& r, CellState s, const GalleryContext&) {
            QStyleOptionViewItem option;
            initOption(option, w, r, s);
            option.text = QStringLiteral("Item");
            // The custom elements have an enum of their own, while drawPrimitive takes Qt's, hence
            // the cast. The host goes along as the widget argument so that the style can read its
            // rectangle and properties.
            w->style()->drawPrimitive(QStyle::PrimitiveElement(PE_PelorViewItemBackground), &option, &p, w);
        }));
    rows.push_back(std::make_unique<ElementRow>(
        QStringLiteral("PE_PelorNewsItemPanel"), QSizeF(120, 40),
        [](QWidget* w, QPainter& p, const QRect& r, CellState s, const GalleryContext&) {
            QStyleOptionFrame option;
            initOption(option, w, r, s);
            option.lineWidth = 1;
            w->style()->drawPrimitive(QStyle::PrimitiveElement(PE_PelorNewsItemPanel), &option, &p, w);
        }));
    for (auto [name, element] : {std::pair{"PE_PelorToolButtonFrame", PE_PelorToolButtonFrame},
                                 std::pair{"PE_PelorToolButtonHover", PE_PelorToolButtonHover}}) {
        // A plain copy, because a lambda cannot capture a structured binding before C++20. It is
        // captured by value since the lambda runs long after the loop has ended.
        const PelorPrimitiveElement pe = element;
        rows.push_back(std::make_unique<ElementRow>(
            QString::fromLatin1(name), QSizeF(32, 28),
            [pe](QWidget* w, QPainter& p, const QRect& r, CellState s, const GalleryContext& c) {
                QStyleOptionToolButton option;
                initOption(option, w, r, s);
                option.icon = c.icon;
                option.iconSize = QSize(c.px(16), c.px(16));
                option.toolButtonStyle = Qt::ToolButtonIconOnly;
                // Names the button part alone; without SC_ToolButtonMenu no separate menu section
                // is asked for.
                option.subControls = QStyle::SC_ToolButton;
                w->style()->drawPrimitive(QStyle::PrimitiveElement(pe), &option, &p, w);
            }));
    }
    rows.push_back(std::make_unique<ElementRow>(
        QStringLiteral("PE_PelorDropDownArrow"), QSizeF(28, 24),
        [](QWidget* w, QPainter& p, const QRect& r, CellState s, const GalleryContext&) {
            StyleOptionDropDownArrow option;
            initOption(option, w, r, s);
            // Builds a triangle pointing down, centred in the cell and sized from the width alone.
            // For a 28 x 24 cell, cx is 14, cy is 12 and half is 5.6, so after rounding the
            // corners are (8, 9), (20, 9) and (14, 15).
            const double cx = r.width() / 2.0;
            const double cy = r.height() / 2.0;
            const double half = r.width() / 5.0;
            option.arrow << QPointF(cx - half, cy - half / 2).toPoint() << QPointF(cx + half, cy - half / 2).toPoint()
                         << QPointF(cx, cy + half / 2).toPoint();
            w->style()->drawPrimitive(QStyle::PrimitiveElement(PE_PelorDropDownArrow), &option, &p, w);
        }));
    // A blank cell is the expected outcome here. The empty property list is spelled out only
    // because the expectEmpty flag comes after it in the constructor.
    rows.push_back(std::make_unique<ElementRow>(
        QStringLiteral("PE_PelorRoundedPanel (draws nothing)"), QSizeF(60, 28),
        [](QWidget* w, QPainter& p, const QRect& r, CellState s, const GalleryContext&) {
            QStyleOption option;
            initOption(option, w, r, s);
            w->style()->drawPrimitive(QStyle::PrimitiveElement(PE_PelorRoundedPanel), &option, &p, w);
        },
        QList<QPair<const char*, QVariant>>{}, true));
}

void addControls(GalleryRows& rows)
{
    rows.push_back(std::make_unique<ElementRow>(
        QStringLiteral("CE_PelorToolBarPanel with handle"), QSizeF(150, 28),
        [](QWidget* w, QPainter& p, const QRect& r, CellState s, const GalleryContext&) {
            StyleOptionToolBarPanel option;
            initOption(option, w, r, s);
            option.handle = true;
            w->style()->drawControl(QStyle::ControlElement(CE_PelorToolBarPanel), &option, &p, w);
        }));
    rows.push_back(std::make_unique<ElementRow>(
        QStringLiteral("CE_PelorPopupPanel"), QSizeF(140, 60),
        [](QWidget* w, QPainter& p, const QRect& r, CellState s, const GalleryContext&) {
            QStyleOptionFrame option;
            initOption(option, w, r, s);
            option.lineWidth = 1;
            w->style()->drawControl(QStyle::ControlElement(CE_PelorPopupPanel), &option, &p, w);
        }));
    // The same button twice, opaque and about half transparent, with the label chosen by the alpha
    // value.
    for (int alpha : {255, 128}) {
        rows.push_back(std::make_unique<ElementRow>(
            alpha == 255 ? QStringLiteral("CE_PelorColorButton") : QStringLiteral("CE_PelorColorButton, alpha 128"),
            QSizeF(44, 26), [alpha](QWidget* w, QPainter& p, const QRect& r, CellState s, const GalleryContext& c) {
                StyleOptionColorButton option;
                initOption(option, w, r, s);
                // The swatch keeps an equal margin on all four sides, so the right and bottom
                // offsets are negative. At scale 1 a 44 x 26 cell leaves a swatch of 36 x 18.
                const int inset = c.px(4);
                option.swatchRect = r.adjusted(inset, inset, -inset, -inset);
                // The colour itself stays opaque in both rows; the transparency is passed only
                // through option.alpha.
                option.color = QColor(220, 90, 40);
                option.hasColor = true;
                option.alpha = alpha;
                option.framed = true;
                // The checked column doubles as the dashed variant. The pen is filled in for every
                // state, but the flag is set only there.
                option.dashed = s == CellState::Checked;
                option.pen = QPen(Qt::black, 1, Qt::DashLine);
                w->style()->drawControl(QStyle::ControlElement(CE_PelorColorButton), &option, &p, w);
            }));
    }
    // A null second entry means that no property is set. The first row is thus the plain button,
    // and the other two differ from it only by the dynamic property on their host.
    const std::pair<const char*, const char*> tabs[] = {{"CE_PelorStyledTabButton", nullptr},
                                                        {"CE_PelorStyledTabButton, Before", "Before"},
                                                        {"CE_PelorStyledTabButton, After", "After"}};
    for (const auto& [name, property] : tabs) {
        QList<QPair<const char*, QVariant>> properties;
        if (property)
            properties.append({property, true});
        rows.push_back(std::make_unique<ElementRow>(
            QString::fromLatin1(name), QSizeF(96, 26),
            [](QWidget* w, QPainter& p, const QRect& r, CellState s, const GalleryContext&) {
                StyleOptionStyledTabButton option;
                initOption(option, w, r, s);
                option.caption = QStringLiteral("Tab button");
                option.text = option.caption;
                // These two fields repeat what forceState has put into option.state. Keep them in
                // step, so that the element looks the same whichever of the two the style reads.
                option.checked = s == CellState::Checked;
                option.enabled = s != CellState::Disabled;
                w->style()->drawControl(QStyle::ControlElement(CE_PelorStyledTabButton), &option, &p, w);
            },
            properties));
        // The checked pair's outline runs across the buttons' outer edges.
        if (property)
            rows.back()->setClippedByWidget();
    }
    rows.push_back(std::make_unique<ElementRow>(
        QStringLiteral("CE_PelorColorSwatch"), QSizeF(36, 26),
        [](QWidget* w, QPainter& p, const QRect& r, CellState s, const GalleryContext& c) {
            StyleOptionColorSwatch option;
            initOption(option, w, r, s);
            option.color = QColor(40, 140, 220);
            option.enabled = s != CellState::Disabled;
            option.frameColor = QColor(20, 20, 20);
            // The frame width is a fixed 1, while the corner radius follows the gallery's scale:
            // at scale 2 the radius is 6 and the frame width still 1.
            option.frameWidth = 1;
            option.cornerRadius = c.px(3);
            // The checked column shows the raised variant of the swatch.
            option.raised = s == CellState::Checked;
            option.innerFrame = true;
            w->style()->drawControl(QStyle::ControlElement(CE_PelorColorSwatch), &option, &p, w);
        }));
    rows.push_back(std::make_unique<ElementRow>(
        QStringLiteral("CE_PelorColorOutline"), QSizeF(44, 26),
        [](QWidget* w, QPainter& p, const QRect& r, CellState s, const GalleryContext& c) {
            StyleOptionColorOutline option;
            initOption(option, w, r, s);
            option.lineWidth = 2;
            option.cornerRadius = c.px(3);
            w->style()->drawControl(QStyle::ControlElement(CE_PelorColorOutline), &option, &p, w);
        }));
}

// A slider host whose option filler is reachable, for the groove-brush slider.
class GrooveSliderHost : public QSlider {
public:
    using QSlider::initStyleOption;
    using QSlider::QSlider;
};

// Same painting sequence as its base, but with a real slider as host, so that the slider can fill
// the option itself. Draw functions given to this row may rely on the host's type.
class GrooveSliderRow : public ElementRow {
public:
    using ElementRow::ElementRow;

protected:
    QWidget* newHost(const GalleryContext& context) override
    {
        auto* slider = new GrooveSliderHost(Qt::Horizontal, context.host);
        slider->setRange(0, 100);
        // Half of the 0 to 100 range, which puts the handle in the middle of the groove.
        slider->setValue(50);
        return slider;
    }
};

// Brush with three stops, black, red and yellow, shared by the two slider rows that pass a groove.
QBrush hueGroove(const QRect& r)
{
    // The end points are absolute coordinates, so the brush only fits a groove drawn in the same
    // rectangle. For a cell 150 wide the gradient runs from x = 0 to x = 149.
    QLinearGradient gradient(r.topLeft(), r.topRight());
    gradient.setColorAt(0, Qt::black);
    gradient.setColorAt(0.5, QColor(200, 40, 40));
    gradient.setColorAt(1, Qt::yellow);
    return QBrush(gradient);
}

void addComplexControls(GalleryRows& rows)
{
    rows.push_back(std::make_unique<ElementRow>(
        QStringLiteral("CC_IconButton"), QSizeF(32, 32),
        [](QWidget* w, QPainter& p, const QRect& r, CellState s, const GalleryContext& c) {
            StyleOptionIconButton option;
            initOption(option, w, r, s);
            option.icon = c.icon;
            // on and down are fields of this option and are set besides the state flags; at most
            // one of them is true in a cell.
            option.on = s == CellState::Checked;
            option.down = s == CellState::Pressed;
            w->style()->drawComplexControl(QStyle::ComplexControl(CC_IconButton), &option, &p, w);
        }));
    // The option is passed without separators, so there is nothing to draw and the row is marked
    // as expected to be empty.
    rows.push_back(std::make_unique<ElementRow>(
        QStringLiteral("CC_MainWindowSeparators (no items)"), QSizeF(60, 28),
        [](QWidget* w, QPainter& p, const QRect& r, CellState s, const GalleryContext&) {
            StyleOptionMainWindowSeparators option;
            initOption(option, w, r, s);
            w->style()->drawComplexControl(QStyle::ComplexControl(CC_MainWindowSeparators), &option, &p, w);
        },
        QList<QPair<const char*, QVariant>>{}, true));
    // The values match Qt::LeftDockWidgetArea (1) and Qt::TopDockWidgetArea (4).
    for (int area : {1, 4}) {
        rows.push_back(std::make_unique<ElementRow>(
            area == 1 ? QStringLiteral("CC_LineDockFrame, left dock") : QStringLiteral("CC_LineDockFrame, top dock"),
            QSizeF(120, 50), [area](QWidget* w, QPainter& p, const QRect& r, CellState s, const GalleryContext& c) {
                StyleOptionLineDock option;
                initOption(option, w, r, s);
                option.dockArea = area;
                option.marginLeft = option.marginRight = option.marginTop = option.marginBottom = c.px(1);
                // Must change together with the area: the left dock gets 2, the top dock gets 1.
                option.orientation = area == 1 ? 2 : 1;
                // Both separators span the full width and sit flush with the cell's edges. At
                // scale 1 in a cell 50 high, the head covers y = 0 to 2 and the tail y = 47 to 49.
                option.headSeparator = QRect(0, 0, r.width(), c.px(3));
                option.tailSeparator = QRect(0, r.height() - c.px(3), r.width(), c.px(3));
                w->style()->drawComplexControl(QStyle::ComplexControl(CC_LineDockFrame), &option, &p, w);
            }));
        // A top or bottom dock's side lines start above the dock and to the
        // left of it, joining the frame of the dock row around it.
        rows.back()->setClippedByWidget();
    }
    // Both rows use the same draw function. The difference reaches the style only through the LUT
    // property on the host, which is passed as the widget.
    for (bool lut : {false, true}) {
        QList<QPair<const char*, QVariant>> properties;
        if (lut)
            properties.append({"LUT", true});
        rows.push_back(std::make_unique<ElementRow>(
            lut ? QStringLiteral("CC_FloatingDockFrame, LUT header") : QStringLiteral("CC_FloatingDockFrame"),
            QSizeF(130, 60),
            [](QWidget* w, QPainter& p, const QRect& r, CellState s, const GalleryContext&) {
                QStyleOptionComplex option;
                initOption(option, w, r, s);
                w->style()->drawComplexControl(QStyle::ComplexControl(CC_FloatingDockFrame), &option, &p, w);
            },
            properties));
    }
    for (bool rounded : {false, true}) {
        rows.push_back(std::make_unique<ElementRow>(
            rounded ? QStringLiteral("CC_PanelHeader, rounded top") : QStringLiteral("CC_PanelHeader"), QSizeF(140, 40),
            [rounded](QWidget* w, QPainter& p, const QRect& r, CellState s, const GalleryContext& c) {
                StyleOptionPanelHeader option;
                initOption(option, w, r, s);
                // At scale 1 the header takes 24 of the cell's 40 pixels, leaving 16 below it for
                // the panel's body.
                option.headerHeight = c.px(24);
                option.showTitle = 1;
                option.title = QStringLiteral("Panel header");
                option.roundedTop = rounded;
                // Only the checked column turns the custom header colour on; in the other states
                // the colour is supplied but not enabled.
                option.useHeaderColor = s == CellState::Checked;
                option.headerColor = QColor(70, 110, 160);
                w->style()->drawComplexControl(QStyle::ComplexControl(CC_PanelHeader), &option, &p, w);
            }));
        // The rounded top's outline lies just outside the header, so only
        // its corners show inside.
        if (rounded)
            rows.back()->setClippedByWidget();
    }
    // The pair's areas are fixed design rectangles (swap arrows included).
    for (auto [name, control, size] : {std::tuple{"CC_ColorPair", CC_ColorPair, QSizeF(68, 62)},
                                       std::tuple{"CC_SmallColorPair", CC_SmallColorPair, QSizeF(38, 36)}}) {
        const PelorComplexControl cc = control;
        rows.push_back(std::make_unique<ElementRow>(
            QString::fromLatin1(name), size,
            [cc](QWidget* w, QPainter& p, const QRect& r, CellState s, const GalleryContext&) {
                StyleOptionColorPair option;
                initOption(option, w, r, s);
                // Two clearly different colours, so that front and back cannot be confused in the
                // picture.
                option.front = QColor(230, 60, 40);
                option.back = QColor(40, 90, 230);
                w->style()->drawComplexControl(QStyle::ComplexControl(cc), &option, &p, w);
            }));
    }
    rows.push_back(std::make_unique<ElementRow>(
        QStringLiteral("CC_ColorSlider"), QSizeF(150, 22),
        [](QWidget* w, QPainter& p, const QRect& r, CellState s, const GalleryContext& c) {
            StyleOptionColorSlider option;
            initOption(option, w, r, s);
            option.handleHalf = c.px(5);
            // Half a handle is taken off the middle to centre it: at scale 1 a width of 150 gives
            // 75 - 5 = 70.
            option.handlePos = r.width() / 2 - option.handleHalf;
            option.groove = hueGroove(r);
            w->style()->drawComplexControl(QStyle::ComplexControl(CC_ColorSlider), &option, &p, w);
        }));
    rows.push_back(std::make_unique<ElementRow>(
        QStringLiteral("CC_DualSlider"), QSizeF(150, 22),
        [](QWidget* w, QPainter& p, const QRect& r, CellState s, const GalleryContext& c) {
            StyleOptionDualSlider option;
            initOption(option, w, r, s);
            // Not the same as an empty brush: QBrush(Qt::transparent) has a solid pattern with
            // alpha 0, so a check for Qt::NoBrush sees a brush that is set.
            option.groove = QBrush(Qt::transparent);
            option.middle = QBrush(Qt::transparent);
            option.handleWidth = c.px(10);
            option.lowerExtent = option.handleWidth / 2;
            option.upperExtent = option.handleWidth / 2;
            option.lowerPos = r.width() / 4;
            // Multiplied before dividing, since 7 / 10 alone is 0 in integers. For a width of 150
            // the handles stand at 37 and 105.
            option.upperPos = r.width() * 7 / 10;
            option.grooveMargin = c.px(4);
            // Pressed counts as hovered too, as it does in forceState. Only the lower handle and
            // the middle part react; the upper handle's flags are not touched.
            option.middleHovered = option.lowerHovered = s == CellState::Hover || s == CellState::Pressed;
            option.middlePressed = option.lowerPressed = s == CellState::Pressed;
            w->style()->drawComplexControl(QStyle::ComplexControl(CC_DualSlider), &option, &p, w);
        }));
    rows.push_back(std::make_unique<GrooveSliderRow>(
        QStringLiteral("CC_Slider with a groove brush"), QSizeF(150, 24),
        [](QWidget* w, QPainter& p, const QRect& r, CellState s, const GalleryContext&) {
            // Valid only because GrooveSliderRow creates this host; with a plain ElementRow the
            // cast would be undefined behaviour.
            auto* slider = static_cast<GrooveSliderHost*>(w);
            StyleOptionGrooveSlider option;
            // Takes the place of initOption: the slider fills in its range, position and
            // orientation. It also writes state, rectangle and sub-controls, so all the overrides
            // below must follow it.
            slider->initStyleOption(&option);
            // qstyleoption_cast checks the version, so this is how a style can tell the extended
            // option from a plain slider option.
            option.version = StyleOptionGrooveSlider::Version;
            option.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderHandle;
            option.rect = r;
            option.groove = hueGroove(r);
            forceState(option, s);
            // Hover and press are aimed at the handle, not at the slider as a whole.
            if (s == CellState::Hover || s == CellState::Pressed)
                option.activeSubControls = QStyle::SC_SliderHandle;
            w->style()->drawComplexControl(QStyle::CC_Slider, &option, &p, w);
        }));
}

} // namespace

// Builds the rows in display order, owned by the returned list. No widget is created yet; that
// waits until a row is painted.
GalleryRows customRows()
{
    GalleryRows rows;
    addPrimitives(rows);
    addControls(rows);
    addComplexControls(rows);
    return rows;
}

} // namespace Pelor::StyleGallery

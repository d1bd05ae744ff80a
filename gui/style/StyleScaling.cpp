/*
 * Works out the interface scale and applies it to widgets, layouts and the application font.
 * Scaled objects keep their unscaled numbers in dynamic properties, written when a scale other
 * than 1 first reaches them, and later passes compute from those, so rounding does not build up
 * and scale 1 brings the original values back. scaleWidget and scaleLayout walk the tree this way,
 * and uiScale reads the factor from the application's PelorStyle. The automatic scale also depends
 * on a file-wide cap that earlier calls may have lowered. A separate group of functions marks
 * containers as fake-disabled and swaps their palettes.
 */
#include "gui/style/StyleScaling.h"

#include "gui/platform/ComboBoxEditable.h"
#include "gui/style/PelorStyle.h"
#include "gui/style/StyleWidgetState.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QStringList>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace Pelor::Style::Scaling {
namespace {

// The dynamic properties that remember design values.
const char* const kIgnoreScale = "IgnoreScale";
const char* const kMinSize = "MinSizeScaled";
const char* const kMaxSize = "MaxSizeScaled";
// Kept as a QRect that merely carries four numbers: x, y, width and height are the left, top,
// right and bottom margins.
const char* const kMargins = "MarginsScaled";
const char* const kSpacing = "SpacingScaled";
const char* const kVSpacing = "VSpacingScaled";
const char* const kHSpacing = "HSpacingScaled";
const char* const kMinRow = "MinRowScaled";
const char* const kMinColumn = "MinColumnScaled";
const char* const kFontSize = "FontSizeScaled";
const char* const kFakeDisabled = "FakeDisabled";
const char* const kFakePalette = "FakePalette";

constexpr int kDesignFontPixels = 12;
// Desktops on this platform report 96 logical dots per inch for their
// unscaled resolution; the automatic scale counts in points of 1/72 inch.
constexpr double kDesktopDpiBase = 96.0;

// Quarter steps up to 2, half steps above.
double roundToSteps(double v)
{
    // For example, 1.3 gives floor(5.7) / 4 = 1.25, and 2.3 gives floor(5.1) / 2 = 2.5.
    return v > 2 ? std::floor(2 * v + 0.5) / 2 : std::floor(4 * v + 0.5) / 4;
}

// One step of the automatic scale: the cap so far, limited by the screen.
double cappedScale(double maxScale, double cap)
{
    const double limit = cap < 1 ? 1.0 : cap;
    return std::min(maxScale, limit);
}

// Negative until autoUiScale first finds a screen; from then on the value is carried from call to
// call.
double g_resolutionCap = -1;

bool hasProperty(const QObject* object, const char* name)
{
    // A flag counts as set by its mere presence, whatever its value, so switching one off means
    // storing an invalid QVariant, which makes Qt remove the property.
    return dynamicProperty(object, name).isValid();
}

// A design length times the scale, rounded half away from zero and limited
// to Qt's largest widget size.
int roundedLength(int design, double scale)
{
    // A length of 15 at 1.5 is 22.5 and becomes 23, where truncatedLength gives 22. Clamping
    // happens in double, before the cast, so a huge product cannot overflow the int.
    const double v = std::round(design * scale);
    return int(std::clamp(v, double(-QWIDGETSIZE_MAX), double(QWIDGETSIZE_MAX)));
}

// A design length times the scale, truncated toward zero.
int truncatedLength(int design, double scale)
{
    const double v = std::trunc(design * scale);
    return int(std::clamp(v, double(-QWIDGETSIZE_MAX), double(QWIDGETSIZE_MAX)));
}

QSize roundedSize(const QSize& design, double scale)
{
    return QSize(roundedLength(design.width(), scale), roundedLength(design.height(), scale));
}

// Spacing that remembers its design value in `property`; `alwaysRecord`
// records a spacing of 0 too (grid and form spacings do).
template <typename Get, typename Set>
void scaleSpacing(QLayout* layout, const char* property, double scale, bool alwaysRecord, Get get, Set set)
{
    const QVariant design = dynamicProperty(layout, property);
    // A recorded design value is applied at scale 1 too; this is what brings the original spacing
    // back.
    if (design.isValid()) {
        set(truncatedLength(design.toInt(), scale));
        return;
    }
    if (scale == 1.0)
        return;
    const int current = get();
    if (!alwaysRecord && current == 0)
        return;
    layout->setProperty(property, current);
    set(truncatedLength(current, scale));
}

// Minimum row heights or column widths of a grid from their design list; the
// list is applied only while it has one entry per row or column.
template <typename Get, typename Set>
void scaleGridLines(QGridLayout* grid, const char* property, int count, double scale, Get get, Set set)
{
    const QVariant design = dynamicProperty(grid, property);
    if (design.isValid()) {
        const QStringList parts = design.toString().split(QLatin1Char(','));
        if (parts.size() != count)
            return;
        for (int i = 0; i < count; ++i)
            set(i, truncatedLength(parts[i].toInt(), scale));
        return;
    }
    if (scale == 1.0)
        return;
    QStringList parts;
    for (int i = 0; i < count; ++i)
        parts << QString::number(get(i));
    grid->setProperty(property, parts.join(QLatin1Char(',')));
    // Each line is still unscaled when it is read here, as it is overwritten only by its own step:
    // 20 at 1.5 becomes 30.
    for (int i = 0; i < count; ++i)
        set(i, truncatedLength(get(i), scale));
}

const PelorStyle* applicationPelorStyle()
{
    // QApplication::style() belongs to widget applications, so without a QApplication the answer
    // is null, as it is under a different style; uiScale then reports 1.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return nullptr;
    return qobject_cast<const PelorStyle*>(QApplication::style());
}

QPalette applicationStandardPalette()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return QPalette();
    return QApplication::style()->standardPalette();
}

void applyFakePalette(QWidget* widget, const QPalette& palette, bool recursive)
{
    // A palette that other code set is left alone, with the widget's children;
    // one this machinery set is ours to replace.
    if (widget->testAttribute(Qt::WA_SetPalette) && !hasProperty(widget, kFakePalette))
        return;
    // The flag is tested before WA_ForceDisabled, as a marked container may be disabled as well
    // and must still get the enabled-looking palette.
    if (hasProperty(widget, kFakeDisabled)) {
        widget->setPalette(palette);
        widget->setProperty(kFakePalette, 1);
    } else if (widget->testAttribute(Qt::WA_ForceDisabled)) {
        // Disabled on its own: it keeps the disabled look inside the
        // fake-disabled container.
        widget->setPalette(applicationStandardPalette());
        widget->setProperty(kFakePalette, 1);
        return;
    }
    if (!recursive)
        return;
    // An unmarked, enabled child gets no palette of its own, as Qt hands the parent's down; the
    // descent goes on to find disabled widgets further below.
    for (QWidget* child : widget->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        applyFakePalette(child, palette, true);
}

void clearFakePalette(QWidget* widget, bool recursive)
{
    if (hasProperty(widget, kFakePalette)) {
        widget->setPalette(QPalette());
        widget->setProperty(kFakePalette, QVariant());
    }
    if (!recursive)
        return;
    for (QWidget* child : widget->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        clearFakePalette(child, true);
}

} // namespace
} // namespace Pelor::Style::Scaling

namespace Pelor::Style {


double screenMaxScaleFor(const QSize& size)
{
    // The smaller ratio decides, within 1 to 3. For 1920x1080 the ratios are 2.16 by height and
    // 2.13 by width, and 2.13 rounds in half steps to 2. A size of 3840x2160 exceeds the limit and
    // gives 3.
    const double m0 = std::clamp(std::min(size.height() / 500.0, size.width() / 900.0), 1.0, 3.0);
    return Scaling::roundToSteps(m0);
}

double autoUiScaleFor(const QSize& size, double dpi)
{
    // Here 72 dots per inch stand for scale 1: 108 gives a cap of 1.5, which a 1920x1080 screen
    // allows. A value that is not finite counts as 1.
    const double cap = std::isfinite(dpi) ? std::trunc(dpi) / 72.0 : 1.0;
    return Scaling::roundToSteps(Scaling::cappedScale(screenMaxScaleFor(size), cap));
}

double screenMaxScale()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return 1.0;
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screenMaxScaleFor(screen->virtualSize()) : 1.0;
}

double autoUiScale()
{
    if (Scaling::g_resolutionCap < 0) {
        const QScreen* screen = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                                    ? QGuiApplication::primaryScreen()
                                    : nullptr;
        // Without a screen there is nothing to fix the cap from yet.
        if (!screen)
            return 1.0;
        // A logical 96 becomes 72 points and a cap of 1; 120 becomes 90 points and a cap of 1.25.
        const double points = screen->logicalDotsPerInch() * 72.0 / Scaling::kDesktopDpiBase;
        Scaling::g_resolutionCap = std::isfinite(points) ? std::trunc(points) / 72.0 : 1.0;
    }
    const double c = Scaling::cappedScale(screenMaxScale(), Scaling::g_resolutionCap);
    // The limited value is stored back unrounded, so a smaller screen lowers the cap for later
    // calls: once 2 has dropped to 1.5, a larger screen no longer raises it.
    Scaling::g_resolutionCap = c;
    return Scaling::roundToSteps(c);
}

double uiScale()
{
    const PelorStyle* style = Scaling::applicationPelorStyle();
    return style ? style->scale() : 1.0;
}

void scaleWidget(QWidget* widget, bool recursive, double scale)
{
    if (!widget || !std::isfinite(scale) || scale <= 0)
        return;
    // The flag shields only this widget's own size limits; the children below are still visited.
    if (!Scaling::hasProperty(widget, Scaling::kIgnoreScale)) {
        // Some size constraints make the layout set the widget's limits itself, hence the checks
        // before each branch. For a widget without a layout, 0 is the default constraint and lets
        // both branches run.
        const int constraint = widget->layout() ? int(widget->layout()->sizeConstraint()) : 0;
        if (constraint != QLayout::SetMinimumSize && constraint != QLayout::SetMaximumSize) {
            const QVariant design = dynamicProperty(widget, Scaling::kMinSize);
            if (design.isValid()) {
                widget->setMinimumSize(Scaling::roundedSize(design.toSize(), scale));
            } else if (scale != 1.0 && widget->minimumSize() != QSize(0, 0)) {
                // The record has to precede the change. A minimum of 100x30 at 1.25 becomes
                // 125x38, and at scale 1 the record gives 100x30 again.
                widget->setProperty(Scaling::kMinSize, widget->minimumSize());
                widget->setMinimumSize(Scaling::roundedSize(widget->minimumSize(), scale));
            }
        }
        if (constraint != QLayout::SetMinAndMaxSize && constraint != QLayout::SetMaximumSize) {
            const QSize unbounded(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
            const QVariant design = dynamicProperty(widget, Scaling::kMaxSize);
            if (design.isValid()) {
                widget->setMaximumSize(Scaling::roundedSize(design.toSize(), scale));
            } else if (scale != 1.0 && widget->maximumSize() != unbounded) {
                // One bounded side is enough to get here. With a width limit of 200 and no height
                // limit, scale 1.5 gives 300 and the height is clamped back to Qt's largest size.
                widget->setProperty(Scaling::kMaxSize, widget->maximumSize());
                widget->setMaximumSize(Scaling::roundedSize(widget->maximumSize(), scale));
            }
        }
    }
    for (QObject* child : widget->children()) {
        if (auto* childWidget = qobject_cast<QWidget*>(child)) {
            // Widgets placed in a layout are QObject children of the widget, not of the layout, so
            // the descent into them happens here, while scaleLayout follows only nested layouts.
            if (recursive)
                scaleWidget(childWidget, true, scale);
        } else if (auto* layout = qobject_cast<QLayout*>(child)) {
            scaleLayout(layout, scale);
        }
    }
}

void scaleLayout(QLayout* layout, double scale)
{
    if (!layout || !std::isfinite(scale) || scale <= 0)
        return;
    if (!Scaling::hasProperty(layout, Scaling::kIgnoreScale)) {
        const QVariant design = dynamicProperty(layout, Scaling::kMargins);
        if (design.isValid()) {
            const QRect m = design.toRect();
            layout->setContentsMargins(Scaling::truncatedLength(m.x(), scale), Scaling::truncatedLength(m.y(), scale),
                                       Scaling::truncatedLength(m.width(), scale), Scaling::truncatedLength(m.height(), scale));
        } else if (scale != 1.0 && !layout->contentsMargins().isNull()) {
            const QMargins m = layout->contentsMargins();
            layout->setProperty(Scaling::kMargins, QRect(m.left(), m.top(), m.right(), m.bottom()));
            layout->setContentsMargins(Scaling::truncatedLength(m.left(), scale), Scaling::truncatedLength(m.top(), scale),
                                       Scaling::truncatedLength(m.right(), scale), Scaling::truncatedLength(m.bottom(), scale));
        }

        if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
            Scaling::scaleSpacing(grid, Scaling::kVSpacing, scale, true, [grid] { return grid->verticalSpacing(); },
                         [grid](int v) { grid->setVerticalSpacing(v); });
            Scaling::scaleSpacing(grid, Scaling::kHSpacing, scale, true, [grid] { return grid->horizontalSpacing(); },
                         [grid](int v) { grid->setHorizontalSpacing(v); });
            Scaling::scaleGridLines(
                grid, Scaling::kMinRow, grid->rowCount(), scale, [grid](int i) { return grid->rowMinimumHeight(i); },
                [grid](int i, int v) { grid->setRowMinimumHeight(i, v); });
            Scaling::scaleGridLines(
                grid, Scaling::kMinColumn, grid->columnCount(), scale,
                [grid](int i) { return grid->columnMinimumWidth(i); },
                [grid](int i, int v) { grid->setColumnMinimumWidth(i, v); });
        } else if (auto* form = qobject_cast<QFormLayout*>(layout)) {
            Scaling::scaleSpacing(form, Scaling::kVSpacing, scale, true, [form] { return form->verticalSpacing(); },
                         [form](int v) { form->setVerticalSpacing(v); });
            Scaling::scaleSpacing(form, Scaling::kHSpacing, scale, true, [form] { return form->horizontalSpacing(); },
                         [form](int v) { form->setHorizontalSpacing(v); });
        } else {
            Scaling::scaleSpacing(layout, Scaling::kSpacing, scale, false, [layout] { return layout->spacing(); },
                         [layout](int v) { layout->setSpacing(v); });
        }
    }
    for (QObject* child : layout->children())
        if (auto* sub = qobject_cast<QLayout*>(child))
            scaleLayout(sub, scale);
    layout->invalidate();
}

void rescaleWidget(QWidget* widget, bool recursive)
{
    if (const PelorStyle* style = Scaling::applicationPelorStyle())
        scaleWidget(widget, recursive, style->scale());
}

void setIgnoreScale(QObject* object, bool on, bool recursive)
{
    if (!object)
        return;
    object->setProperty(Scaling::kIgnoreScale, on ? QVariant(true) : QVariant());
    if (!recursive)
        return;
    for (QObject* child : object->children())
        if (qobject_cast<QWidget*>(child) || qobject_cast<QLayout*>(child))
            setIgnoreScale(child, on, true);
}

void applyFontScale(QApplication* app)
{
    if (!app)
        return;
    int design = Scaling::kDesignFontPixels;
    const QVariant stored = dynamicProperty(app, Scaling::kFontSize);
    if (stored.isValid())
        design = stored.toInt();
    else
        app->setProperty(Scaling::kFontSize, Scaling::kDesignFontPixels);
    // Starting from the current font keeps its family and weight; only the pixel size changes, 12
    // at 1.5 giving 18.
    const QFont current = QApplication::font();
    // Two equal fonts can still differ in which attributes count as explicitly set, so the resolve
    // masks are compared as well before the call is skipped.
    QFont font = current;
    // A pixel size below 1 is no font size; keep the smallest one.
    font.setPixelSize(std::max(1, int(uiScale() * design)));
    // Setting the font it has would still make every window resolve every
    // widget's font again (a style change of the same scale).
    if (font == current && font.resolve() == current.resolve())
        return;
    QApplication::setFont(font);
}

void relayoutWidgetTree(QWidget* widget)
{
    if (!widget)
        return;
    // Children go first, so that a parent's layout is computed from size hints that are already
    // refreshed.
    for (QWidget* child : widget->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        relayoutWidgetTree(child);
    widget->updateGeometry();
    invalidateLayoutTree(widget->layout());
}

void invalidateLayoutTree(QLayout* layout)
{
    if (!layout)
        return;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (!item)
            continue;
        if (QLayout* sub = item->layout())
            invalidateLayoutTree(sub);
        else
            item->invalidate();
    }
    // Invalidating comes first, because activate() does nothing for a layout that still counts as
    // up to date.
    layout->invalidate();
    layout->activate();
}

bool isFakeDisabled(const QWidget* widget)
{
    bool fake = false;
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const bool marked = Scaling::hasProperty(w, Scaling::kFakeDisabled);
        // A widget disabled on its own wins over a marked container around it: a disabled button
        // inside one gives false, an enabled button gives true.
        if (w->testAttribute(Qt::WA_ForceDisabled) && !marked)
            return false;
        fake = fake || marked;
        // The parent of a window belongs to another window, whose state is not counted for this
        // one, so the walk ends here.
        if (w->isWindow())
            break;
    }
    return fake;
}

void setFakeDisabled(QObject* object, int mode, bool recursive)
{
    // Mode 1 switches the state on and -1 switches it off; other values are ignored.
    if (!object || (mode != 1 && mode != -1))
        return;
    const int current = Scaling::hasProperty(object, Scaling::kFakeDisabled) ? 1 : -1;
    if (mode == current)
        return;
    auto* widget = qobject_cast<QWidget*>(object);
    if (mode == 1) {
        // Set before the palette is applied, because applyFakePalette tests this flag on the
        // widget itself.
        object->setProperty(Scaling::kFakeDisabled, 1);
        // Disabled colours that equal the active ones: the container looks
        // enabled while it ignores input.
        QPalette palette = Scaling::applicationStandardPalette();
        for (int role = 0; role < 20; ++role) {
            const auto r = QPalette::ColorRole(role);
            palette.setBrush(QPalette::Disabled, r, QBrush(palette.color(QPalette::Active, r)));
        }
        if (widget)
            Scaling::applyFakePalette(widget, palette, recursive);
    } else {
        object->setProperty(Scaling::kFakeDisabled, QVariant());
        if (widget)
            Scaling::clearFakePalette(widget, recursive);
    }
}

void makeSeparatorLine(QFrame* frame, bool ignoreScale)
{
    if (!frame)
        return;
    const int shape = frame->frameStyle() & QFrame::Shape_Mask;
    frame->setFrameStyle(shape | QFrame::Plain);
    if (shape == QFrame::HLine)
        frame->setFixedHeight(1);
    else if (shape == QFrame::VLine)
        frame->setFixedWidth(1);
    if (ignoreScale)
        frame->setProperty(Scaling::kIgnoreScale, true);
}

void setComboBoxEditable(QComboBox* combo, bool editable, bool keepCurrent)
{
    // The namespace is spelled out, since an unqualified call would find this function itself and
    // recurse without end.
    Pelor::GUI::setComboBoxEditable(combo, editable, keepCurrent);
}

Qt::WindowFlags plainDialogFlags()
{
    // CustomizeWindowHint turns the default decorations off, leaving the title but no close button
    // or system menu.
    return Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint;
}

} // namespace Pelor::Style

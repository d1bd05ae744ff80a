/*
 * Paints a gradient as a bar with a round handle for each stop, and lets the user add, drag, drop
 * and edit stops. GradientEdit owns the gradient; m_currentStop and m_hitState link a mouse press,
 * the moves after it and the release. hitTest sets them, and the edits rely on the stops being
 * sorted by position. A double click or right click on a handle loads its stop into
 * GradientContextUI, shown in a popup. That form works on its own copy and signals ParamsChanged,
 * whereupon OnContextChanged writes the stop back and emits dataChanged.
 */
#include "gui/widgets/GradientEdit.h"

#include "app/SettingsGroup.h"
#include "cmm/manager/ManagerProfile.h"
#include "gui/style/StyleScaling.h"
#include "gui/style/StyleSetup.h"
#include "gui/widgets/ColorPalette.h"
#include "gui/widgets/ColorSpaceSliders.h"
#include "gui/widgets/ColorWidget.h"
#include "gui/widgets/PelorSpinBox.h"
#include "gui/widgets/PopupDialog.h"
#include "gui/widgets/RecentColors.h"
#include "gui/widgets/WidgetSettings.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QCursor>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace Pelor::GUI {
namespace GradientEditDetail {
namespace {

using DataStorage::ColorExchange;
using DataStorage::GradientData;

// The 8 x 8 tile of 4 x 4 squares behind transparent gradients.
const QPixmap& checkerTile()
{
    // Built on the first call, since a QPixmap needs the running application.
    static const QPixmap tile = [] {
        QImage image(8, 8, QImage::Format_RGB32);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                image.setPixel(x, y, ((x / 4 + y / 4) % 2 == 0) ? qRgb(0xC0, 0xC0, 0xC0) : qRgb(0xFF, 0xFF, 0xFF));
        return QPixmap::fromImage(image);
    }();
    return tile;
}

// The disabled look: a grey between 51 and 255 of the colour's lightness.
QColor disabledGrey(const QColor& c)
{
    // Black gives 51, white 51 + 204 = 255, and a mid grey of 128 gives 51 + 102 = 153. The alpha
    // is kept, so the checkerboard still shows through.
    const int g = 51 + (qGray(c.rgb()) * 8) / 10;
    return QColor(g, g, g, c.alpha());
}

// The stops around u among those the flag selects (all when every stop has
// it): the nearest one below u (the first stop when none) and the nearest one
// at or after u (the last stop when none).
std::pair<int, int> segmentAround(const GradientData& g, double u, bool GradientData::Point::*flag)
{
    const int n = int(g.points.size());
    int left = 0;
    int right = n - 1;
    // Relies on sorted stops: the forward pass keeps the last match below u, the backward pass the
    // first match from u on. With stops at 0, 0.5 and 1 and the flag off in the middle, u = 0.4
    // gives the pair 0 and 2.
    for (int i = 0; i < n; ++i)
        if (g.points[size_t(i)].*flag && double(g.points[size_t(i)].position) < u)
            left = i;
    for (int i = n - 1; i >= 0; --i)
        if (g.points[size_t(i)].*flag && double(g.points[size_t(i)].position) >= u)
            right = i;
    return {left, right};
}

// The shaped fraction of u in a segment; an empty or inverted segment gives
// its right end.
double shapedFraction(const GradientData& g, double u, int left, int right, double s)
{
    const double lp = g.points[size_t(left)].position;
    const double rp = g.points[size_t(right)].position;
    // Stops at the same position would divide by zero, so they count as fully passed.
    const double t = rp > lp ? std::clamp((u - lp) / (rp - lp), 0.0, 1.0) : 1.0;
    // Blends a straight ramp with a smoothstep curve by s. For t = 0.25, s = 0 gives 0.25, s = 1
    // gives 0.0625 * 2.5 = 0.156, and s = 0.5 lies halfway at about 0.203.
    return (1.0 - s) * t + s * t * t * (3.0 - 2.0 * t);
}

// a (1 - t) + b t truncated; the tiny bias keeps rounding noise from
// dropping a result that is exactly an integer (equal ends give that end, not
// one below it).
int mix(int a, int b, double t)
{
    if (a == b)
        return a;
    return int(a * (1.0 - t) + b * t + 1e-9);
}

int roundAway(double v)
{
    // Halves go away from zero: 7.5 becomes 8 and -7.5 becomes -8.
    return int(std::lround(v));
}

} // namespace
} // namespace GradientEditDetail

using namespace GradientEditDetail;

// ---------------------------------------------------------------------------
// Bar painter

void GradientEdit::drawGradient(QPainter* painter, QWidget* widget, const GradientData& source, const QRect& bar,
                                bool enabled)
{
    if (!painter || bar.width() < 1 || bar.height() < 1)
        return;
    // Works on a copy, so that ordering and repairing the stops does not touch the caller's
    // gradient.
    GradientData g = source;
    g.sanitize();
    // The code below needs a first and a last stop; with fewer than two, the default gradient is
    // painted instead.
    if (g.points.size() < 2)
        g = GradientData();

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setPen(QPen(QColor(Qt::darkGray), 1));
    painter->setBrush(Qt::NoBrush);
    // A one-pixel pen draws a rectangle one pixel wider and higher than its size, so this frame
    // lies just outside the bar on all four sides. A bar over x 7 to 16 gets its frame at 6 and
    // 17.
    painter->drawRect(bar.adjusted(-1, -1, 0, 0));
    QBrush checker(checkerTile());
    // Ties the tile to the bar's corner, so the pattern does not shift with the bar's place in the
    // widget.
    checker.setTransform(QTransform::fromTranslate(bar.left(), bar.top()));
    painter->fillRect(bar, checker);

    // Stays null without a widget or a profile manager; the stop colours are then converted
    // without a screen profile.
    CMM::cProfile::ptr_t profile;
    if (widget) {
        if (auto* manager = DataStorage::cManagerCMM_Profile::Instance())
            profile = manager->GetProfile(DataStorage::cManagerCMM_Profile::ScreenProfileName(widget));
    }
    // The stops are converted to screen colours once, and the columns are blended from these 8-bit
    // values. The opacity in percent becomes the alpha.
    std::vector<QColor> colors;
    colors.reserve(g.points.size());
    for (const GradientData::Point& p : g.points) {
        QColor c = p.color.toQColor(profile);
        c.setAlphaF(std::clamp(p.opacity, 0, 100) * 0.01);
        colors.push_back(c);
    }

    const double s = std::clamp(g.smooth, 0, 100) * 0.01;
    const int left = bar.left();
    const int right = bar.right();
    const double span = double(right - left + 1);
    for (int i = left; i <= right; ++i) {
        // The fraction of the bar at the left edge of this column: in a bar 100 pixels wide, the
        // 26th column has u = 0.25.
        const double u = (i - left) / span;
        QColor c;
        if (u <= 0.0) {
            c = colors.front();
        } else if (u >= 1.0) {
            c = colors.back();
        } else {
            // Colour and opacity are looked up separately, because a stop may carry one without
            // the other. The two segments can therefore have different ends and different
            // fractions.
            const auto [cl, cr] = segmentAround(g, u, &GradientData::Point::colorEnabled);
            const auto [ol, orr] = segmentAround(g, u, &GradientData::Point::opacityEnabled);
            const double tc = shapedFraction(g, u, cl, cr, s);
            const double to = shapedFraction(g, u, ol, orr, s);
            const QColor& a = colors[size_t(cl)];
            const QColor& b = colors[size_t(cr)];
            c = QColor(mix(a.red(), b.red(), tc), mix(a.green(), b.green(), tc), mix(a.blue(), b.blue(), tc),
                       mix(colors[size_t(ol)].alpha(), colors[size_t(orr)].alpha(), to));
        }
        if (!enabled)
            c = disabledGrey(c);
        // One line per pixel column, laid over the checkerboard, which shows through where the
        // alpha is below 255.
        painter->setPen(QPen(c, 1));
        painter->drawLine(i, bar.top(), i, bar.bottom());
    }
    painter->restore();
}

// ---------------------------------------------------------------------------
// Stop form

GradientContextUI::GradientContextUI(QWidget* parent) : QWidget(parent)
{
    m_stop.color = ColorExchange::fromQColor(Qt::black);
    setMinimumWidth(180);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(3, 2, 3, 2);
    layout->setSpacing(2);
    auto* row = new QHBoxLayout();
    auto* grid = new QGridLayout();
    QMargins gm = grid->contentsMargins();
    gm.setRight(gm.right() + 2);
    grid->setContentsMargins(gm);

    m_palette = new ColorPalette(this);
    m_palette->setObjectName(QStringLiteral("colorPalette"));
    m_palette->setMinimumSize(185, 53);
    m_palette->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_colorCheck = new QCheckBox(this);
    m_colorCheck->setObjectName(QStringLiteral("colorCheck"));
    m_recent = new RecentColors(this);
    m_recent->setObjectName(QStringLiteral("recentColors"));
    m_recent->createCells(5);
    m_recent->setMinimumSize(15, 15);
    m_recent->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_opacityCheck = new QCheckBox(this);
    m_opacityCheck->setObjectName(QStringLiteral("opacityCheck"));
    m_opacity = new PelorSpinBox(this);
    m_opacity->setObjectName(QStringLiteral("opacitySpin"));
    m_opacity->setRange(0, 100);
    m_opacity->setSingleStep(1);
    m_opacity->setMinimumWidth(50);
    m_opacity->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    m_positionLabel = new QLabel(this);
    m_position = new PelorSpinBox(this);
    m_position->setObjectName(QStringLiteral("positionSpin"));
    // The range for a middle stop; setStop widens it for the first and last one.
    m_position->setRange(1, 99);
    m_position->setSingleStep(1);
    m_position->setMinimumWidth(50);
    m_position->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    m_swatch = new ColorWidget(this);
    m_swatch->setObjectName(QStringLiteral("colorSwatch"));
    m_swatch->setFixedSize(57, 57);
    m_swatch->clickMode = 0;
    m_sliders = new ColorSpaceSliders(this);
    m_sliders->setObjectName(QStringLiteral("colorSliders"));
    if (m_sliders->layout())
        m_sliders->layout()->setContentsMargins(0, 0, 0, 0);

    auto* colorRow = new QHBoxLayout();
    colorRow->addWidget(m_colorCheck);
    colorRow->addWidget(m_recent);
    grid->addLayout(colorRow, 0, 0, 1, 2);
    grid->addWidget(m_opacityCheck, 1, 0);
    grid->addWidget(m_opacity, 1, 1);
    grid->addWidget(m_positionLabel, 2, 0);
    grid->addWidget(m_position, 2, 1);
    row->addLayout(grid);
    row->addWidget(m_swatch, 0, Qt::AlignTop);
    layout->addWidget(m_palette);
    layout->addLayout(row);
    layout->addWidget(m_sliders);

    // Connected after the child widgets exist, because OnParamsChanged reads both check boxes,
    // both spin boxes and the sliders.
    connect(m_colorCheck, &QCheckBox::toggled, this, &GradientContextUI::OnParamsChanged);
    connect(m_opacityCheck, &QCheckBox::toggled, this, &GradientContextUI::OnParamsChanged);
    connect(m_opacity, &PelorSpinBox::valueChanged, this, &GradientContextUI::OnParamsChanged);
    connect(m_position, &PelorSpinBox::valueChanged, this, &GradientContextUI::OnParamsChanged);
    // The palette reports in two steps: colorSelected changes only the form, while colorFinished
    // also passes the colour on to the bar.
    connect(m_palette, &ColorPalette::colorSelected, this, &GradientContextUI::OnColorSelected);
    connect(m_palette, &ColorPalette::colorFinished, this, &GradientContextUI::OnColorFinished);
    connect(m_recent, &RecentColors::ColorSelected, this, &GradientContextUI::OnColorFinished);
    connect(m_swatch, &ColorWidget::colorSelected, this, &GradientContextUI::OnColorFinished);
    connect(m_sliders, &ColorSpaceSliders::colorChanged, this, &GradientContextUI::OnColorChanged);
    Retranslate();
    m_swatch->setColor(m_stop.color);
}

void GradientContextUI::Retranslate()
{
    m_colorCheck->setText(QCoreApplication::translate("GradientEditor", "Color"));
    m_opacityCheck->setText(QCoreApplication::translate("GradientEditor", "Opacity"));
    m_positionLabel->setText(QCoreApplication::translate("GradientEditor", "Position"));
    // Lays the form out at once for the new text lengths instead of waiting for the next layout
    // pass.
    if (layout())
        layout()->activate();
}

void GradientContextUI::setStop(const GradientData::Point& stop, bool endStop)
{
    m_stop = stop;
    m_endStop = endStop;
    {
        // Without the blockers, the first control set here would run OnParamsChanged, which would
        // read the other controls while they still show the previous stop and send that mixture to
        // the bar.
        const QSignalBlocker b1(m_colorCheck);
        const QSignalBlocker b2(m_opacityCheck);
        const QSignalBlocker b3(m_opacity);
        const QSignalBlocker b4(m_position);
        const QSignalBlocker b5(m_swatch);
        const QSignalBlocker b6(m_sliders);
        // Set for every stop: a middle stop stays strictly between the ends,
        // an end stop shows its place anywhere on the bar.
        if (endStop)
            m_position->setRange(0, 100);
        else
            m_position->setRange(1, 99);
        m_colorCheck->setChecked(stop.colorEnabled);
        m_opacityCheck->setChecked(stop.opacityEnabled);
        m_swatch->setColor(stop.color);
        m_sliders->setColor(stop.color);
        m_opacity->setValue(std::clamp(stop.opacity, 0, 100));
        // A position that is not finite becomes 0, since clamp would let a NaN through to the
        // rounding. The range was set before the value, otherwise an end stop's 0 or 100 would be
        // pushed to 1 or 99.
        const float p = std::isfinite(stop.position) ? std::clamp(stop.position, 0.0f, 1.0f) : 0.0f;
        m_position->setValue(roundAway(double(p) * 100.0));
    }
    // An end stop can neither be moved nor lose its colour or opacity in this form, so both ends
    // of the bar keep their place.
    m_colorCheck->setEnabled(!endStop);
    m_opacityCheck->setEnabled(!endStop);
    m_positionLabel->setEnabled(!endStop);
    m_position->setEnabled(!endStop);
    m_swatch->setEnabled(stop.colorEnabled);
    m_palette->setEnabled(stop.colorEnabled);
    m_sliders->setEnabled(stop.colorEnabled);
    m_opacity->setEnabled(stop.opacityEnabled);
}

// The stop keeps its colour as 8-bit sRGB.
void GradientContextUI::takeColor(const ColorExchange& color)
{
    const QColor c = color.toQColor();
    // The constructor with three arguments makes the colour opaque; transparency is kept apart, in
    // the stop's opacity.
    m_stop.color = ColorExchange::fromQColor(QColor(c.red(), c.green(), c.blue()));
}

// Reads the controls afresh whichever of them changed, then enables the colour and opacity
// controls according to the two check boxes.
void GradientContextUI::OnParamsChanged()
{
    m_stop.colorEnabled = m_colorCheck->isChecked();
    m_stop.opacityEnabled = m_opacityCheck->isChecked();
    // The sliders hold the form's current colour. The other colour handlers must therefore copy
    // their colour into them, or the next change of a check box or spin box would bring back the
    // old one.
    takeColor(m_sliders->currentColor());
    m_stop.opacity = std::clamp(m_opacity->value(), 0, 100);
    // Whole percents become a fraction, 37 giving 0.37. An end stop keeps the position it was
    // loaded with.
    if (!m_endStop)
        m_stop.position = float(std::clamp(m_position->value(), 1, 99) * 0.01);
    m_swatch->setEnabled(m_stop.colorEnabled);
    m_palette->setEnabled(m_stop.colorEnabled);
    m_opacity->setEnabled(m_stop.opacityEnabled);
    m_sliders->setEnabled(m_stop.colorEnabled);
    emit ParamsChanged();
}

// A preview inside the form: the stop, swatch and sliders take the colour, but ParamsChanged is
// not emitted and the bar stays as it is.
void GradientContextUI::OnColorSelected(const ColorExchange& color)
{
    takeColor(color);
    const QSignalBlocker b1(m_swatch);
    const QSignalBlocker b2(m_sliders);
    m_swatch->setColor(color);
    m_sliders->setColor(m_stop.color);
}

void GradientContextUI::OnColorFinished(const ColorExchange& color)
{
    takeColor(color);
    {
        // Blocked so that setting the two widgets does not call this slot or OnColorChanged again;
        // ParamsChanged then goes out once, below.
        const QSignalBlocker b1(m_swatch);
        const QSignalBlocker b2(m_sliders);
        m_swatch->setColor(color);
        m_sliders->setColor(color);
    }
    m_recent->PushColor(color);
    emit ParamsChanged();
}

// The colour comes from the sliders, so only the swatch is brought into line. Setting the sliders
// again would interfere with the drag in progress.
void GradientContextUI::OnColorChanged(const ColorExchange& color)
{
    takeColor(color);
    {
        const QSignalBlocker b1(m_swatch);
        m_swatch->setColor(color);
    }
    m_recent->PushColor(color);
    emit ParamsChanged();
}

void GradientContextUI::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (QWidget* parent = parentWidget()) {
        // Run before componentCount is read, so that the height is chosen after the sliders have
        // been set for the colour space.
        m_sliders->SetSlidersAccordingColorSpace();
        const int n = m_sliders->componentCount();
        // The popup's height by number of components: up to one, two or three, four or more. Three
        // components at a scale of 1.5 give 228 * 1.5 = 342.
        const int h = n <= 1 ? 158 : (n >= 4 ? 265 : 228);
        parent->setFixedHeight(roundAway(Style::uiScale() * h));
    }
    // The recent colours are loaded at each show and saved at each hide, provided the settings
    // group can be opened.
    SettingsGroupRW root(nullptr, QString());
    if (widgetSettingsGroup(QString(), root))
        m_recent->loadState(root);
    // hideEvent makes the same two calls with -1, so the pairs must stay matched.
    Style::setFakeDisabled(m_colorCheck, 1, true);
    Style::setFakeDisabled(m_opacityCheck, 1, true);
}

void GradientContextUI::hideEvent(QHideEvent* event)
{
    SettingsGroupRW root(nullptr, QString());
    if (widgetSettingsGroup(QString(), root))
        m_recent->saveState(root);
    Style::setFakeDisabled(m_colorCheck, -1, true);
    Style::setFakeDisabled(m_opacityCheck, -1, true);
    QWidget::hideEvent(event);
}

// ---------------------------------------------------------------------------
// Gradient bar

GradientEdit::GradientEdit(QWidget* parent) : QWidget(parent), m_form(new GradientContextUI())
{
    // Moves without a button are needed for the cursor to change over the handle strip.
    setMouseTracking(true);
    m_held.color = ColorExchange::fromQColor(Qt::black);
    connect(m_form.data(), &GradientContextUI::ParamsChanged, this, &GradientEdit::OnContextChanged);
}

GradientEdit::~GradientEdit()
{
    // The form has no parent until the popup is made; the popup is our child.
    if (m_form && !m_form->parent())
        delete m_form.data();
}

// Takes the stops and the smoothness from outside. dataChanged is not emitted, so a caller that
// answers this signal by setting the gradient does not loop.
void GradientEdit::setGradient(const GradientData& gradient)
{
    m_gradient.points = gradient.points;
    m_gradient.smooth = gradient.smooth;
    // Editing needs ordered stops within 0..1 and two at least.
    m_gradient.sanitize();
    if (m_gradient.points.size() < 2)
        m_gradient = GradientData();
    // Keeps the current index within a shorter gradient; -1, for no stop, stays as it is.
    m_currentStop = std::min(m_currentStop, int(m_gradient.points.size()) - 1);
    update();
}

int GradientEdit::handleRadius() const
{
    // A scale of 1.25 gives 7.5, rounded to 8.
    return roundAway(6.0 * Style::uiScale());
}

// Returns 2 for the first stop, 3 for the last, 4 for one between, 1 for the free part of the
// handle strip and 0 elsewhere. The result is also stored in m_hitState. A hit sets m_currentStop
// and m_currentStopX; a miss leaves both at their earlier values. Where handles overlap, the lower
// index wins.
int GradientEdit::hitTest(const QPoint& pos)
{
    const int r = handleRadius();
    const int W = width();
    const int H = height();
    const int cy = H - 3 - r;
    for (int i = 0; i < int(m_gradient.points.size()); ++i) {
        // The handle centres run from r to W - 1 - r. With a width of 213 and r = 6 the track is
        // 200 long, and a stop at 0.5 has its centre at 106.
        const float fx = float(r) + m_gradient.points[size_t(i)].position * float(W - 1 - 2 * r);
        const int cx = int(fx);
        const int dx = pos.x() - cx;
        const int dy = pos.y() - cy;
        if (dx * dx + dy * dy < r * r) {
            m_currentStop = i;
            m_currentStopX = cx;
            if (i == 0)
                return m_hitState = 2;
            if (i == int(m_gradient.points.size()) - 1)
                return m_hitState = 3;
            return m_hitState = 4;
        }
    }
    // The strip is as high as a handle: for a height of 30 and r = 6 it covers y from 15 to 26.
    return m_hitState = (pos.y() >= H - 3 - 2 * r && pos.y() < H - 3) ? 1 : 0;
}

void GradientEdit::updateCursor()
{
    // The hand marks the places where a left press can add a stop.
    setCursor(m_hitState == 1 ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

bool GradientEdit::popupVisible() const
{
    return m_popup && m_popup->isVisible();
}

void GradientEdit::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const int r = handleRadius();
    const int W = width();
    const int H = height();
    // The bar is inset by the handle radius and one pixel more, which leaves room for its frame
    // and for half a handle at either end.
    drawGradient(&p, this, m_gradient, QRect(QPoint(r + 1, 1), QPoint(W - 2 - r, H - 2)), isEnabled());
    p.setRenderHint(QPainter::Antialiasing, true);
    const bool enabled = isEnabled();
    for (const GradientData::Point& stop : m_gradient.points) {
        const QPointF centre(r + 1 + double(stop.position) * (W - 2 - 2 * r), H - 3 - r);
        // A white ring one pixel larger goes under the dark outline, so the handle stands out
        // against dark and light gradients alike.
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Qt::white, 1));
        p.drawEllipse(centre, r + 1, r + 1);
        QColor fill = stop.color.toQColor();
        if (!enabled)
            fill = disabledGrey(fill);
        p.setPen(QPen(enabled ? QColor(Qt::black) : QColor(Qt::darkGray), 1));
        p.setBrush(fill);
        p.drawEllipse(centre, r, r);
    }
}

void GradientEdit::mousePressEvent(QMouseEvent* event)
{
    if (popupVisible())
        return;
    const QPoint pos = event->pos();
    if (event->button() == Qt::LeftButton) {
        m_dragging = true;
        if (hitTest(pos) == 1) {
            const int r = handleRadius();
            const int span = width() - 1 - 2 * r;
            if (span > 0) {
                const float t = float(pos.x() - r) / float(span);
                // New stops keep clear of the two ends, so that the first and last stop remain the
                // outermost ones.
                if (t > 0.01f && t < 0.99f) {
                    // A negative index means no stop was added. The hit state then stays at 1, so
                    // the following moves and the release change nothing.
                    const int index = m_gradient.insertPoint(t);
                    if (index >= 0) {
                        m_currentStop = index;
                        m_currentStopX = pos.x();
                        // Treats the new stop as a grabbed middle stop, so the same press can go
                        // on to drag it.
                        m_hitState = 4;
                        update();
                    }
                }
            }
        }
        // Keeps the handle from jumping to the pointer: a handle centred at 106 and grabbed at 109
        // gives -3, which each move adds back.
        m_dragOffset = m_currentStopX - pos.x();
        event->accept();
        return;
    }
    // Not during a drag with the left button, because hitTest would overwrite the state that drag
    // depends on.
    if (event->button() == Qt::RightButton && !m_dragging) {
        const int state = hitTest(pos);
        if (state >= 2)
            openStopForm(m_currentStop);
    }
    QWidget::mousePressEvent(event);
}

void GradientEdit::mouseMoveEvent(QMouseEvent* event)
{
    if (popupVisible())
        return;
    if (!m_dragging) {
        hitTest(event->pos());
        updateCursor();
        return;
    }
    // Only middle stops can be dragged; the first and last stay where they are.
    if (m_hitState != 4)
        return;
    const int r = handleRadius();
    const int span = width() - 1 - 2 * r;
    if (span <= 0)
        return;
    const float t = float(event->pos().x() + m_dragOffset - r) / float(span);
    const int y = roundAway(event->localPos().y());
    // Outside the bar's inner range or above or below the widget, the stop counts as pulled off.
    const bool off = t < 0.01f || t > 0.99f || y < 0 || y > height() - 1;
    // The stop was pulled off earlier in this drag. Once the pointer is back inside, the held copy
    // returns at the new position with its colour, opacity and flags.
    if (m_currentStop < 0) {
        if (off)
            return;
        m_held.position = t;
        m_currentStop = m_gradient.addPoint(m_held);
        update();
        return;
    }
    if (m_currentStop >= int(m_gradient.points.size()))
        return;
    if (off) {
        // The copy has to be taken before the removal. The index -1 then marks the stop as held
        // for the moves that follow.
        m_held = m_gradient.points[size_t(m_currentStop)];
        m_gradient.removePoint(m_currentStop);
        m_currentStop = -1;
        update();
    } else if (t != m_gradient.points[size_t(m_currentStop)].position) {
        m_gradient.points[size_t(m_currentStop)].position = t;
        // Passing a neighbour changes the order of the stops; the returned index keeps the drag on
        // the same stop.
        m_currentStop = m_gradient.sortPoint(m_currentStop);
        update();
    }
}

void GradientEdit::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_dragging) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_dragging = false;
    // Reports an insertion, a move or a removal once, at the end of the drag. A stop still pulled
    // off at this point stays deleted. A plain click on a middle handle is reported too.
    if (m_hitState == 4)
        emit dataChanged();
}

void GradientEdit::mouseDoubleClickEvent(QMouseEvent* event)
{
    // With the popup open the double click is dropped; during a drag it goes to the base class.
    if (popupVisible() || m_dragging) {
        if (!m_dragging)
            return;
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    if (hitTest(event->pos()) >= 2) {
        openStopForm(m_currentStop);
        event->accept();
        return;
    }
    // QWidget's handler calls mousePressEvent, so a double click away from the handles acts as a
    // second press.
    QWidget::mouseDoubleClickEvent(event);
}

void GradientEdit::enterEvent(QEvent* event)
{
    // The enter event carries no position here, so the pointer is asked for; otherwise the cursor
    // shape would wait for the first move.
    hitTest(mapFromGlobal(QCursor::pos()));
    updateCursor();
    QWidget::enterEvent(event);
}

void GradientEdit::openStopForm(int index)
{
    const int n = int(m_gradient.points.size());
    if (index < 0 || index >= n || !m_form)
        return;
    // OnContextChanged writes to this index, so it must name the stop that is loaded into the
    // form.
    m_currentStop = index;
    m_form->setStop(m_gradient.points[size_t(index)], index == 0 || index == n - 1);
    if (!m_popup) {
        m_popup = new PopupDialog(this, true);
        auto* layout = new QVBoxLayout(m_popup);
        if (Style::isModernStyle())
            layout->setContentsMargins(3, 3, 7, 7);
        else
            layout->setContentsMargins(2, 2, 2, 2);
        layout->setSpacing(2);
        // Adding the form to the layout makes the popup its parent, and from then on the popup
        // deletes it. The popup itself is built once and used again.
        layout->addWidget(m_form);
        connect(m_popup, &PopupDialog::finished, this, &GradientEdit::StopPopupForm);
    }
    const QRect area = PopupDialog::popupGeometry(QCursor::pos() - QPoint(2, 2), m_popup);
    m_popup->popupAt(area.topLeft());
    // Announces the stop being edited; StopPopupForm sends the matching false when the popup
    // finishes.
    emit EyedropperEnabled(true, m_currentStop);
}

void GradientEdit::StopPopupForm(int)
{
    if (m_popup)
        emit EyedropperEnabled(false, 0);
}

void GradientEdit::OnContextChanged()
{
    // There may be no current stop, for instance after one was pulled off the bar; the form's
    // values are then dropped.
    if (!m_form || m_currentStop < 0 || m_currentStop >= int(m_gradient.points.size()))
        return;
    GradientData::Point stop = m_form->stop();
    // Positions that are not finite must not reach the sorted list, since comparisons with NaN
    // would break its order.
    stop.position = std::isfinite(stop.position) ? std::clamp(stop.position, 0.0f, 1.0f) : 0.0f;
    stop.opacity = std::clamp(stop.opacity, 0, 100);
    m_gradient.points[size_t(m_currentStop)] = stop;
    // A new position can move the stop past its neighbours. Following its index lets the next
    // change in the open form reach the same stop.
    m_currentStop = m_gradient.sortPoint(m_currentStop);
    update();
    emit dataChanged();
}

} // namespace Pelor::GUI

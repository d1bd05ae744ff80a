/*
 * Runs a frameless tool window that paints its own frame and title and does its own moving and
 * edge resizing, with a separate click-through window for its shadow. The shadow window is the
 * panel's parent, so the panel finds it through parentWidget() and has to detach from it on
 * destruction. Hover events choose the resize cursor, a press sets m_moving or m_resizeEdges,
 * mouse moves act on that state and the release clears it. Move and resize events of the panel
 * reposition the shadow, whose blurred image is cached until its size or style changes.
 */
#include "gui/widgets/FloatingLUT.h"

#include "gui/style/StyleElements.h"
#include "gui/style/StyleScaling.h"
#include "gui/style/StyleSetup.h"
#include "gui/widgets/FileOptionsDialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QCursor>
#include <QHoverEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionComplex>

#include <algorithm>

namespace Pelor::GUI {

RoundedWidget::RoundedWidget(QWidget* parent, QWidget* target, int radius, int offset)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowTransparentForInput | Qt::NoDropShadowWindowHint)
    , m_target(target)
    , m_radius(radius)
    , m_offset(offset)
{
    setAutoFillBackground(false);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    // Room for the blur, larger on the side the shadow is shifted to: radius 4 and offset 3 give 4
    // pixels at left and top and 10 at right and bottom. placeShadow() enlarges the window by the
    // same margins.
    setContentsMargins(radius - offset + 3, radius - offset + 3, radius + offset + 3, radius + offset + 3);
}

QImage RoundedWidget::renderShadow() const
{
    if (!m_target)
        return {};
    // The mask gives the exact outline. Without one the visible area is used, and the plain
    // rectangle is the last resort, so that the shadow is not blank.
    QRegion shape = m_target->mask();
    if (shape.isEmpty())
        shape = m_target->visibleRegion().united(m_target->childrenRegion());
    if (shape.isEmpty())
        shape = QRegion(m_target->rect());
    // Rounded up to a multiple of 4, for example 214 to 216, so that at one byte per pixel a row
    // fills its 32-bit aligned scanline without padding.
    const int width = (this->width() + 3) / 4 * 4;
    QImage image(std::max(width, 1), std::max(height(), 1), QImage::Format_Alpha8);
    image.fill(0);
    const QMargins margins = contentsMargins();
    {
        // The inner scope ends the painter before the blur changes the pixels of the same image.
        QPainter painter(&image);
        // With radius 4 and offset 3 the shift is 4 + 3 = 7: a target 200 pixels wide covers
        // columns 7 to 206 of the 214-pixel window, which leaves 7 on both sides for the blur.
        const QPoint shift(margins.left() + m_offset, margins.top() + m_offset);
        // The rectangles of a QRegion do not overlap, so the half-transparent fill is not applied
        // twice to a pixel.
        for (const QRect& r : shape)
            painter.fillRect(r.translated(shift), QColor(0, 0, 0, 96));
    }
    recursiveGaussianBlur(image, m_radius);
    return image;
}

void RoundedWidget::paintEvent(QPaintEvent*)
{
    if (!m_target)
        return;
    if (m_cache.isNull())
        m_cache = QPixmap::fromImage(renderShadow());
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_cache);
    QStyleOption option;
    option.initFrom(this);
    option.rect = QRect(0, 0, m_target->width(), m_target->height());
    option.palette = m_target->palette();
    style()->drawPrimitive(QStyle::PrimitiveElement(Style::PE_PelorRoundedPanel), &option, &painter, this);
}

void RoundedWidget::resizeEvent(QResizeEvent* event)
{
    // The image fits one size only; the next paint renders it again. A plain move keeps it.
    m_cache = QPixmap();
    QWidget::resizeEvent(event);
}

void RoundedWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::StyleChange)
        m_cache = QPixmap();
}

// ---------------------------------------------------------------------------

FloatingLUT::FloatingLUT(QWidget* parent)
    : FloatingDock(new RoundedWidget(parent, this, 4, 3), 0x33)
{
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    setWindowModality(Qt::ApplicationModal);
    setWindowOpacity(1.0);
    setProperty("LUT", true);
    setAutoFillBackground(false);
    // Qt sends hover events only with this attribute, and event() needs them to show the resize
    // cursor while no button is pressed.
    setAttribute(Qt::WA_Hover);
    applyStyleMargins();
    if (layout())
        layout()->setSizeConstraint(QLayout::SetMinAndMaxSize);
    if (Style::isModernDesign())
        setAttribute(Qt::WA_TranslucentBackground);
    // The signal is looked up by name at run time, so a parent of a class without it is accepted
    // and left unconnected.
    if (parent && parent->metaObject()->indexOfSignal("myStateChanged(Qt::WindowStates)") >= 0)
        connect(parent, SIGNAL(myStateChanged(Qt::WindowStates)), this, SLOT(onParentStateChanged(Qt::WindowStates)));
}

FloatingLUT::~FloatingLUT()
{
    // The panel must leave its parent before the shadow is deleted, or the shadow would delete it
    // as a child. If the shadow is already being destroyed and is deleting its children, its
    // dynamic type has fallen back to a base class, so the cast gives null and the block is
    // skipped.
    if (auto* rounded = qobject_cast<RoundedWidget*>(parentWidget())) {
        rounded->clearTarget();
        QWidget* outer = rounded->parentWidget();
        setParent(outer, windowFlags());
        rounded->setParent(nullptr);
        rounded->deleteLater();
    }
}

RoundedWidget* FloatingLUT::shadow() const
{
    return qobject_cast<RoundedWidget*>(parentWidget());
}

bool FloatingLUT::acceptsArea(fDockArea areas) const
{
    // One shared bit is enough: 0x30 is accepted, 0x0c is not. The constructor passes the same
    // mask to the base class, so the two have to change together.
    return (areas & 0x33) != 0;
}

void FloatingLUT::applyStyleMargins()
{
    const QStyle* s = style();
    setContentsMargins(s->pixelMetric(QStyle::PixelMetric(Style::PM_FloatingDockMarginLeft), nullptr, this),
                       s->pixelMetric(QStyle::PixelMetric(Style::PM_FloatingDockMarginTop), nullptr, this),
                       s->pixelMetric(QStyle::PixelMetric(Style::PM_FloatingDockMarginRight), nullptr, this),
                       s->pixelMetric(QStyle::PixelMetric(Style::PM_FloatingDockMarginBottom), nullptr, this));
    // updateFrameMask() leaves the current mask alone when the style supplies none, so the old
    // style's mask has to be removed first.
    clearMask();
    updateFrameMask(rect());
}

void FloatingLUT::updateFrameMask(const QRect& rect)
{
    QStyleOptionComplex option;
    option.initFrom(this);
    option.rect = rect;
    QStyleHintReturnMask mask;
    if (style()->styleHint(QStyle::SH_WindowFrame_Mask, &option, this, &mask) && !mask.region.isEmpty())
        setMask(mask.region);
}

QRect FloatingLUT::titleRect() const
{
    return QRect(0, 0, width(), int(28.0 * Style::uiScale()));
}

int FloatingLUT::hitTestEdges(const QPoint& p) const
{
    if (m_moving || !rect().contains(p))
        return 0;
    // A dimension whose minimum equals its maximum is fixed and offers no edge to drag.
    const bool w = !(width() == minimumWidth() && width() == maximumWidth());
    const bool h = !(height() == minimumHeight() && height() == maximumHeight());
    const int x = p.x(), y = p.y();
    const int toRight = width() - 1 - x, toBottom = height() - 1 - y;
    if (w && h) {
        // Corners are triangles measured by the sum of both distances: (4, 6) gives 10 and hits
        // the corner, (5, 6) gives 11 and falls through to the edge tests. They are tested first,
        // and only when both dimensions can change.
        if (x + y <= 10)
            return Left | Top;
        if (toRight + y <= 10)
            return Top | Right;
        if (x + toBottom <= 10)
            return Left | Bottom;
        if (toRight + toBottom <= 10)
            return Right | Bottom;
    }
    const int k = int(3.0 * Style::uiScale());
    const QMargins m = contentsMargins();
    int edges = 0;
    if (w && x <= m.left() + k)
        edges |= Left;
    if (w && toRight < 2)
        edges |= Right;
    if (h && y <= m.top() + k)
        edges |= Top;
    if (h && toBottom <= m.bottom() + k)
        edges |= Bottom;
    return edges;
}

bool FloatingLUT::updateResizeCursor(int edges)
{
    // Returns true only when a new resize cursor was set. An unchanged edge or a return to the
    // normal cursor gives false, so event() passes the hover on to the base class.
    if (edges == m_cursorEdges)
        return false;
    if (edges == 0) {
        unsetCursor();
        m_cursorEdges = 0;
        return false;
    }
    Qt::CursorShape shape;
    if (edges == (Left | Top) || edges == (Right | Bottom))
        shape = Qt::SizeFDiagCursor;
    else if (edges == (Top | Right) || edges == (Left | Bottom))
        shape = Qt::SizeBDiagCursor;
    else if (edges & (Top | Bottom))
        shape = Qt::SizeVerCursor;
    else
        shape = Qt::SizeHorCursor;
    setCursor(shape);
    m_cursorEdges = edges;
    return true;
}

bool FloatingLUT::event(QEvent* e)
{
    switch (e->type()) {
    case QEvent::ContextMenu:
    case QEvent::StatusTip:
        // Qt stops passing these events upwards at a window, so they are sent to the parent by
        // hand.
        if (QWidget* p = parentWidget()) {
            QApplication::sendEvent(p, e);
            return e->isAccepted();
        }
        break;
    case QEvent::HoverEnter:
    case QEvent::HoverMove: {
        auto* hover = static_cast<QHoverEvent*>(e);
        // The cursor shape stays fixed while a move or resize is under way.
        if (m_resizeEdges == 0 && !m_moving && updateResizeCursor(hitTestEdges(hover->pos()))) {
            e->accept();
            return true;
        }
        break;
    }
    case QEvent::HoverLeave:
        if (m_cursorEdges) {
            unsetCursor();
            m_cursorEdges = 0;
        }
        break;
    default:
        break;
    }
    return FloatingDock::event(e);
}

void FloatingLUT::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) {
        e->ignore();
        return;
    }
    if (titleRect().contains(e->pos())) {
        // Set before hitTestEdges() is called, which then returns 0: a press in the title band
        // moves the window and does not resize it.
        m_moving = true;
        setWindowOpacity(1.0);
    }
    m_lastGlobal = m_pressGlobal = e->globalPos();
    m_pressTopLeft = geometry().topLeft();
    const int edges = hitTestEdges(e->pos());
    if (edges) {
        m_resizeEdges = edges;
        activateWindow();
        e->accept();
    } else {
        e->setAccepted(m_moving);
    }
}

void FloatingLUT::mouseMoveEvent(QMouseEvent* e)
{
    QPoint global = e->globalPos();
    if (m_moving) {
        // Computed from the press position, not from the last event, so rounding or skipped events
        // cannot add up.
        move(m_pressTopLeft + global - m_pressGlobal);
    } else if (m_resizeEdges) {
        const int dx = global.x() - m_lastGlobal.x(), dy = global.y() - m_lastGlobal.y();
        QRect g = geometry();
        int overX = 0, overY = 0;
        if (m_resizeEdges & Left) {
            const int w = std::clamp(g.width() - dx, minimumWidth(), maximumWidth());
            // The part of the movement that the size limits refuse. At width 205 and minimum 200,
            // dragging the left edge 20 to the right asks for 185 and gets 200, so overX is -15:
            // the edge moves 5, and the cursor is put back to 5 as well.
            overX = (g.width() - dx) - w;
            g.setLeft(g.left() + (g.width() - w));
        } else if (m_resizeEdges & Right) {
            const int w = std::clamp(g.width() + dx, minimumWidth(), maximumWidth());
            overX = w - (g.width() + dx);
            g.setWidth(w);
        }
        if (m_resizeEdges & Top) {
            const int h = std::clamp(g.height() - dy, minimumHeight(), maximumHeight());
            overY = (g.height() - dy) - h;
            g.setTop(g.top() + (g.height() - h));
        } else if (m_resizeEdges & Bottom) {
            const int h = std::clamp(g.height() + dy, minimumHeight(), maximumHeight());
            overY = h - (g.height() + dy);
            g.setHeight(h);
        }
        if (overX || overY) {
            global += QPoint(overX, overY);
            QCursor::setPos(global);
        }
        setGeometry(g);
    } else {
        FloatingDock::mouseMoveEvent(e);
    }
    // Holds the corrected position after a cursor jump, so the next delta starts where the edge
    // really stopped.
    m_lastGlobal = global;
}

void FloatingLUT::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) {
        e->ignore();
        return;
    }
    m_resizeEdges = 0;
    if (m_moving) {
        setWindowOpacity(1.0);
        m_moving = false;
    }
}

void FloatingLUT::leaveEvent(QEvent* e)
{
    // During a drag the pointer may leave the window, and the cursor shape has to survive that.
    if (!m_moving && !m_resizeEdges && m_cursorEdges) {
        unsetCursor();
        m_cursorEdges = 0;
    }
    FloatingDock::leaveEvent(e);
}

void FloatingLUT::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QStyleOptionComplex option(1, QStyleOption::SO_Complex);
    option.initFrom(this);
    style()->drawComplexControl(QStyle::ComplexControl(Style::CC_FloatingDockFrame), &option, &painter, this);
    QFont font = QApplication::font();
    font.setWeight(75);
    painter.setFont(font);
    painter.setPen(palette().color(QPalette::WindowText));
    const double s = Style::uiScale();
    // The point is the left end of the text's baseline, not its top corner. Fractions are cut off:
    // at scale 1.5 it is (16, 25).
    painter.drawText(option.rect.topLeft() + QPoint(int(11.0 * s), int(17.0 * s)), m_title);
}

void FloatingLUT::placeShadow(const QPoint& pos, const QSize& size)
{
    if (RoundedWidget* rounded = shadow()) {
        const QMargins m = rounded->contentsMargins();
        // This QRect constructor takes an inclusive bottom-right corner, hence the -1. With
        // margins 4 and 10, a 200-pixel-wide panel at x = 100 gives 96 to 309, which is 214
        // pixels.
        rounded->setGeometry(QRect(pos - QPoint(m.left(), m.top()),
                                   pos + QPoint(size.width() - 1 + m.right(), size.height() - 1 + m.bottom())));
    }
}

void FloatingLUT::moveEvent(QMoveEvent* e)
{
    FloatingDock::moveEvent(e);
    placeShadow(geometry().topLeft(), size());
}

void FloatingLUT::resizeEvent(QResizeEvent* e)
{
    FloatingDock::resizeEvent(e);
    updateFrameMask(QRect(0, 0, e->size().width(), e->size().height()));
    placeShadow(geometry().topLeft(), e->size());
}

void FloatingLUT::showEvent(QShowEvent* e)
{
    FloatingDock::showEvent(e);
    // The shadow is the parent and a window of its own, so showing the panel does not show it.
    if (RoundedWidget* rounded = shadow())
        rounded->show();
}

void FloatingLUT::hideEvent(QHideEvent* e)
{
    FloatingDock::hideEvent(e);
    if (RoundedWidget* rounded = shadow())
        rounded->hide();
}

void FloatingLUT::closeEvent(QCloseEvent* e)
{
    // A dialog inside runs an event loop of its own that the window's
    // hiding does not end: it is closed as its own close would, which
    // refuses it (the table editor gives its table back); one that refuses
    // to close keeps the window.
    for (QDialog* dialog : findChildren<QDialog*>()) {
        // Only visible dialogs embedded in the panel count. findChildren() searches all levels, so
        // nested ones are included.
        if (dialog->isWindow() || dialog->isHidden())
            continue;
        // The first refusal ends the loop; dialogs closed before it stay closed.
        if (!dialog->close()) {
            e->ignore();
            return;
        }
    }
    FloatingDock::closeEvent(e);
}

void FloatingLUT::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::StyleChange)
        applyStyleMargins();
}

} // namespace Pelor::GUI

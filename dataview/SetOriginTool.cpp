/*
 * Turns a left-button drag into a new ruler origin. A press shows two lines, a move runs the
 * pointer through SnappedPoint and redraws them, and the release does the same conversion once
 * more and gives the rounded image position to the owner. Wheel and key events count only while
 * pressed_ is set, and replay OnMouseMove so that their effect shows at once. The lines belong to
 * this object and sit in one viewport at a time, so the mouse handlers call Connect before they
 * update them, and connectedIndex_ records where they are.
 */
#include "dataview/SetOriginTool.h"

#include "dataview/ImageWindow.h"
#include "dataview/MouseInfoPanel.h"
#include "dataview/RulersAndGuides.h"
#include "dataview/gpu/FastViewport.h"

#include <QLabel>

#include <cmath>

namespace Pelor::DataView {

namespace SetOriginToolDetail {
namespace {

constexpr int kVerticalLine = 1;
constexpr int kHorizontalLine = 2;

} // namespace
} // namespace SetOriginToolDetail

using namespace SetOriginToolDetail;

SetOriginTool::SetOriginTool(RulersAndGuides* owner) : owner_(owner)
{
    crossLines_.Reset(9, false, 4, 1.0f);
    // Both lines are added once, with zero length, and are found again by these ids; afterwards
    // the tool only moves them with UpdateLine.
    crossLines_.AddLine(true, kVerticalLine, DPoint(), DPoint());
    crossLines_.AddLine(true, kHorizontalLine, DPoint(), DPoint());
    crossLines_.UpdateBounds();
}

SetOriginTool::~SetOriginTool()
{
    // The lines may not outlive their viewport's connection.
    if (ImageWindow* window = Window()) {
        if (GPU::FastViewport* v = window->Viewport(connectedIndex_))
            if (v->IsConnected(&crossLines_))
                v->DisconnectDecoration(&crossLines_);
    }
}

// Called again by each mouse handler, since the active viewport can change between events. An
// unchanged index returns at once; otherwise the lines leave the old viewport before they join the
// new one, and the IsConnected tests keep a connection from being made or dropped twice.
void SetOriginTool::Connect()
{
    ImageWindow* window = Window();
    if (!window)
        return;
    const int i = window->ActiveViewportIndex();
    if (i == connectedIndex_)
        return;
    if (connectedIndex_ != kNotConnected)
        if (GPU::FastViewport* old = window->Viewport(connectedIndex_))
            if (old->IsConnected(&crossLines_))
                old->DisconnectDecoration(&crossLines_);
    connectedIndex_ = i;
    if (GPU::FastViewport* v = window->Viewport(i))
        if (!v->IsConnected(&crossLines_))
            v->ConnectDecoration(&crossLines_);
}

void SetOriginTool::CollapseLines()
{
    crossLines_.BeginUpdate();
    crossLines_.UpdateLine(kVerticalLine, DPoint(), DPoint());
    crossLines_.UpdateLine(kHorizontalLine, DPoint(), DPoint());
    crossLines_.EndUpdate();
}

void SetOriginTool::Attach(ImageWindow* window)
{
    AbstractTool::Attach(window);
    Connect();
}

void SetOriginTool::Detach()
{
    if (ImageWindow* window = Window()) {
        if (owner_)
            if (DataView::MouseInfoPanel* panel = owner_->MouseInfoPanel(false))
                panel->SetContent(nullptr);
        if (connectedIndex_ != kNotConnected)
            if (GPU::FastViewport* v = window->Viewport(connectedIndex_))
                if (v->IsConnected(&crossLines_))
                    v->DisconnectDecoration(&crossLines_);
        // Without this reset, a later Attach with the same active viewport would find its index
        // unchanged in Connect and leave the lines unconnected.
        connectedIndex_ = kNotConnected;
    }
    AbstractTool::Detach();
}

// Control takes precedence over Alt. Whenever q is moved, p is computed from it again, so that the
// lines pass through the snapped place and not through the pointer. With no active viewport there
// is nothing to convert with, and q equals p.
void SetOriginTool::SnappedPoint(const IPoint& point, int modifiers, DPoint& p, DPoint& q)
{
    p = DPoint(point.x, point.y);
    GPU::FastViewport* v = ActiveViewport();
    if (!v) {
        q = p;
        return;
    }
    if (modifiers & Qt::ControlModifier) {
        q = v->ViewportToImage(p);
        // Truncation goes towards zero: an image x of 127.8 gives 12.78, then 12, then 120, and -7
        // gives 0.
        q = DPoint(std::trunc(q.x / 10) * 10, std::trunc(q.y / 10) * 10);
        p = v->ImageToViewport(q);
    } else if (!(modifiers & Qt::AltModifier) && CanSnap()) {
        q = v->ViewportToImage(p);
        q = q + SnapPoint(q);
        p = v->ImageToViewport(q);
    } else {
        q = v->ViewportToImage(p);
    }
}

void SetOriginTool::OnMousePress(const IPoint& /*point*/, int /*buttons*/, int /*modifiers*/, int button,
                                 bool* consumed, qint64 /*timeMs*/, const PenState* /*pen*/)
{
    if (button != Qt::LeftButton || !Window())
        return;
    pressed_ = true;
    if (consumed)
        *consumed = true;
    Connect();
    crossLines_.BeginUpdate();
    // The press position is not used: the lines start collapsed and take their place with the next
    // move.
    crossLines_.UpdateLine(kVerticalLine, DPoint(), DPoint());
    crossLines_.UpdateLine(kHorizontalLine, DPoint(), DPoint());
    crossLines_.SetVisible(true);
    crossLines_.EndUpdate();
    ResetSnap();
}

void SetOriginTool::OnMouseMove(const IPoint& point, int /*buttons*/, int modifiers, bool* consumed,
                                qint64 /*timeMs*/, const PenState* /*pen*/)
{
    ImageWindow* window = Window();
    if (!window)
        return;
    if (consumed)
        *consumed = true;
    // Key events carry no position, so they replay the move from this one.
    lastPoint_ = point;
    DPoint p, q;
    SnappedPoint(point, modifiers, p, q);
    Connect();
    GPU::FastViewport* v = ActiveViewport();
    const ISize size = v ? v->ViewportSize() : ISize();
    crossLines_.BeginUpdate();
    // These are viewport pixels: in an 800 by 600 viewport with p at (120, 45), the lines run from
    // (120, 0) to (120, 600) and from (0, 45) to (800, 45).
    crossLines_.UpdateLine(kVerticalLine, DPoint(p.x, 0), DPoint(p.x, size.h));
    crossLines_.UpdateLine(kHorizontalLine, DPoint(0, p.y), DPoint(size.w, p.y));
    crossLines_.EndUpdate();
    if (!owner_ || !v)
        return;
    DataView::MouseInfoPanel* panel = owner_->MouseInfoPanel(true);
    if (!panel)
        return;
    panel->Label()->setText(MouseInfoPanel::PositionText(v->ViewportToImage(p), panel->Unit(), panel->Resolution(),
                                                         v->BaseImageSize(), 0));
    panel->ShowAt(QPoint(point.x, point.y), -10);
}

void SetOriginTool::OnMouseRelease(const IPoint& point, int /*buttons*/, int modifiers, int button, bool* consumed,
                                   qint64 /*timeMs*/, const PenState* /*pen*/)
{
    ImageWindow* window = Window();
    if (button != Qt::LeftButton || !window || !pressed_)
        return;
    if (owner_)
        if (DataView::MouseInfoPanel* panel = owner_->MouseInfoPanel(false))
            panel->SetContent(nullptr);
    pressed_ = false;
    if (consumed)
        *consumed = true;
    DPoint p, q;
    SnappedPoint(point, modifiers, p, q);
    GPU::FastViewport* v = ActiveViewport();
    if (v && owner_) {
        const ISize size = v->ViewportSize();
        // A release outside the viewport leaves the origin as it was. The test uses the snapped p,
        // so a snap that carries the point past the edge counts as outside.
        if (p.x >= 0 && p.x < size.w && p.y >= 0 && p.y < size.h) {
            // For example, 12.4 becomes 12.9 and then 12, while 12.5 becomes 13.
            const IPoint origin(int(std::trunc(q.x + 0.5)), int(std::trunc(q.y + 0.5)));
            // Stores it, repaints the corner and the rulers and redraws the
            // grids, which are anchored at the origin.
            owner_->SetOrigin(origin);
        }
    }
    Connect();
    CollapseLines();
    HideSnapIndicator();
    window->SetInternalAssistant(nullptr);
}

void SetOriginTool::OnWheel(const IPoint& point, int buttons, int modifiers, int delta, int /*orientation*/,
                            bool* consumed, qint64 timeMs)
{
    if (!pressed_)
        return;
    NudgeSnap(delta);
    OnMouseMove(point, buttons, modifiers, consumed, timeMs, nullptr);
    if (consumed)
        *consumed = true;
}

void SetOriginTool::OnKeyPress(int key, int modifiers, bool /*autoRepeat*/, bool* consumed, qint64 timeMs)
{
    if (!pressed_)
        return;
    if (key == Qt::Key_Shift)
        HideSnapIndicator();
    // Replaying the last move lets a change of Control or Alt take effect while the pointer stands
    // still.
    OnMouseMove(lastPoint_, Qt::LeftButton, modifiers, consumed, timeMs, nullptr);
    if (consumed)
        *consumed = true;
}

void SetOriginTool::OnKeyRelease(int key, int modifiers, bool /*autoRepeat*/, bool* consumed, qint64 timeMs)
{
    if (!pressed_)
        return;
    if (key == Qt::Key_Shift)
        ResetSnap();
    OnMouseMove(lastPoint_, Qt::LeftButton, modifiers, consumed, timeMs, nullptr);
    if (consumed)
        *consumed = true;
}

} // namespace Pelor::DataView

/*
 * Turns mouse input over an image view into brush strokes, and draws the overlays and option panel
 * that go with them. Mouse handlers convert view positions to image coordinates and queue them;
 * RunSync and HasWork pass the queue to DoWork, which calls the stroke hooks. DoWork reports by
 * tags, which SignalFromWorkThread turns into BeginStroke, UpdateStroke, EndStroke or
 * CancelStroke. Those share snapshot_ (the picture before the stroke), working_ (the result),
 * changed_ (the current batch) and strokeRegion_ (the stroke so far).
 */
#include "filter/brushes/BrushTool.h"

#include "filter/brushes/ToolShapes.h"

#include "datastorage/planes/PlaneCopy.h"
#include "dataview/ImageWindow.h"
#include "dataview/gpu/FastViewport.h"
#include "dataview/gpu/GPUWidget.h"
#include "filter/postart/BasePostFilter.h"
#include "filter/window/DataUtils.h"
#include "gui/PelorMessageBox.h"
#include "gui/widgets/ContextUiEvent.h"
#include "gui/widgets/PelorParam.h"
#include "gui/widgets/PowerParam.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QPushButton>
#include <QVBoxLayout>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace Pelor {

using namespace DataStorage;

namespace {


// Shape ids of the overlays.
enum { kCrossLines = 1, kInnerPie = 2, kOuterPie = 3, kInnerArea = 4, kOuterArea = 5 };


} // namespace

BrushTool::BrushTool(QObject* parent) : QObject(parent)
{
    BuildBrushOutline();
    // The string-based connect is made only when the application object really has this signal, so
    // the tool also runs under a plain QCoreApplication without a connect warning.
    if (QCoreApplication* app = QCoreApplication::instance())
        if (app->metaObject()->indexOfSignal("languageChanged(QString)") >= 0)
            connect(app, SIGNAL(languageChanged(const QString&)), this, SLOT(Retranslate()));
}

BrushTool::~BrushTool()
{
    // The worker calls this object's operations: stop it before they go.
    StopThread();
    // A tool destroyed while it is a window's tool leaves the window first,
    // taking its overlays off the view.
    if (DataView::ImageWindow* w = Window()) {
        // SetTool(nullptr) is for the window's current tool; a tool that is attached without being
        // current detaches itself. The call names BrushTool because the derived part is already
        // destroyed here.
        if (w->Tool() == this)
            w->SetTool(nullptr);
        else if (IsAttached())
            BrushTool::Detach();
    }
    // A panel or filter that still has a parent is deleted by that parent; only one without a
    // parent has to be deleted here.
    if (contextPanel_ && !contextPanel_->parent())
        contextPanel_->deleteLater();
    if (panelFilter_ && !panelFilter_->parent())
        panelFilter_->deleteLater();
}

// ---------------------------------------------------------------------------
// Context panel

QVBoxLayout* BrushTool::NewPanel(const char* objectName)
{
    // A popup closes on a click outside it. Its parent is the image window, so it can vanish with
    // the window; contextPanel_ and the row pointers are QPointers and then read as null.
    QWidget* panel = new QWidget(Window(), Qt::Popup | Qt::FramelessWindowHint);
    panel->setObjectName(QLatin1String(objectName));
    panel->setProperty("ContextUI", true);
    panel->setMinimumWidth(200);
    panel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(2);
    contextPanel_ = panel;

    sizeParam_ = new PowerParam(panel);
    sizeParam_->setObjectName(QStringLiteral("brushSize"));
    sizeParam_->setRange(minimumSize, maximumSize, 100);
    sizeParam_->setEndEditingDelay(200);
    sizeParam_->setValue(brushSize_);
    // Connected after setValue, so filling in the row does not call back into setBrushSize. The
    // hardness row below keeps the same order.
    connect(sizeParam_, &PowerParam::valueChanged, this, &BrushTool::setBrushSize);
    layout->addWidget(sizeParam_);

    hardnessParam_ = new PelorParam(panel);
    hardnessParam_->setObjectName(QStringLiteral("hardness"));
    hardnessParam_->setRange(0, 100);
    hardnessParam_->setEndEditingDelay(200);
    hardnessParam_->setValue(innerSize_);
    connect(hardnessParam_, qOverload<int>(&PelorParam::valueChanged), this, &BrushTool::setInnerSize);
    layout->addWidget(hardnessParam_);
    return layout;
}

// Needs contextPanel_, so NewPanel must have run. The caller connects the returned row to its own
// slot. The range starts at 1, so the row cannot ask for a stroke of zero strength.
PelorParam* BrushTool::AddStrengthRow(QVBoxLayout* layout, int value)
{
    auto* strength = new PelorParam(contextPanel_);
    strength->setObjectName(QStringLiteral("strength"));
    strength->setRange(1, 100);
    strength->setValue(value);
    layout->addWidget(strength);
    return strength;
}

void BrushTool::FinishPanel(QVBoxLayout* layout)
{
    defaultButton_ = new QPushButton(contextPanel_);
    defaultButton_->setObjectName(QStringLiteral("defaults"));
    layout->addWidget(defaultButton_, 0, Qt::AlignRight);
    connect(defaultButton_, &QPushButton::clicked, this, &BrushTool::setDefaults);
    // The filter belongs to the window and not to the panel, so one filter and one accept
    // connection serve later panels until ReleasePanel drops them.
    if (!panelFilter_) {
        panelFilter_ = new GUI::ContextUiEvent(Window());
        connect(panelFilter_, &GUI::ContextUiEvent::accept, this, &BrushTool::AcceptContextUI);
    }
    panelFilter_->setAccepted(false);
    contextPanel_->installEventFilter(panelFilter_);
}

// The pointer checks let this run before a panel exists or after it is gone, as can happen on a
// language change.
void BrushTool::RetranslateCommonRows(const char* sizeCaption, const char* sizeCaptionContext, const char* sizeTip,
                                      const char* sizeTipContext, const char* hardnessContext)
{
    if (sizeParam_) {
        sizeParam_->setText(QCoreApplication::translate("Brushes", sizeCaption, sizeCaptionContext));
        sizeParam_->setStatusTip(QCoreApplication::translate("Brushes", sizeTip, sizeTipContext));
    }
    if (hardnessParam_) {
        hardnessParam_->setText(QCoreApplication::translate("Brushes", "Hardness, %", hardnessContext));
        hardnessParam_->setStatusTip(QCoreApplication::translate("Brushes", "All_HINT_Hardness", hardnessContext));
    }
    if (defaultButton_)
        defaultButton_->setText(QCoreApplication::translate("OptionsUIClass", "Default"));
}

void BrushTool::SavePanelState()
{
    savedSize_ = brushSize_;
    savedInner_ = innerSize_;
}

// Clamps again because the limits are public fields that may have changed since the values were
// saved.
void BrushTool::RestorePanelState()
{
    brushSize_ = std::max(minimumSize, std::min(savedSize_, maximumSize));
    innerSize_ = std::clamp(savedInner_, 0, 100);
}

// The rows write their values into the tool while they are edited, so accepting has nothing left
// to apply. Cancelling puts the saved values back through the virtual RestorePanelState, which
// lets a derived brush restore its own settings too, and then redraws the outline.
void BrushTool::AcceptContextUI(bool ok)
{
    if (!ok) {
        RestorePanelState();
        UpdateBrushOutline();
    }
    if (keepPanel_) {
        if (contextPanel_)
            contextPanel_->hide();
        return;
    }
    ReleasePanel();
}

// AcceptContextUI, a slot of the filter's own signal, calls this, so the filter and panel must
// outlive the call: both go through deleteLater. The pointers are cleared at once, so the next
// request builds a new panel.
void BrushTool::ReleasePanel()
{
    if (panelFilter_) {
        if (contextPanel_)
            contextPanel_->removeEventFilter(panelFilter_);
        panelFilter_->setParent(nullptr);
        panelFilter_->deleteLater();
        panelFilter_ = nullptr;
    }
    if (contextPanel_) {
        contextPanel_->deleteLater();
        contextPanel_ = nullptr;
    }
}

// The fields are set first, so this works with no panel open. If a row then reports its new value,
// the setter only stores the same number again.
void BrushTool::setDefaults()
{
    brushSize_ = std::max(minimumSize, std::min(100, maximumSize));
    innerSize_ = 50;
    UpdateBrushOutline();
    if (sizeParam_)
        sizeParam_->setValue(brushSize_);
    if (hardnessParam_)
        hardnessParam_->setValue(innerSize_);
}

// ---------------------------------------------------------------------------
// Parameters

void BrushTool::setIsEllipse(bool set)
{
    ellipse_ = set;
    UpdateBrushOutline();
}

void BrushTool::setBrushSize(int n)
{
    // Written as max over min and not as std::clamp, which is undefined when the limits are
    // crossed; here minimumSize wins in that case.
    brushSize_ = std::max(minimumSize, std::min(n, maximumSize));
    UpdateBrushOutline();
}

void BrushTool::setInnerSize(int n)
{
    innerSize_ = std::clamp(n, 0, 100);
    UpdateBrushOutline();
}

void BrushTool::SetAspectY(float aspectY)
{
    aspectY_ = aspectY;
    UpdateBrushOutline();
}

// Rotation lives only in the overlay's transform, so the shapes need no rebuild; the transform is
// set anew at the present cursor position.
void BrushTool::SetRotate(int rotate)
{
    rotate_ = rotate;
    if (Window())
        if (GPU::FastViewport* v = MainViewport())
            MoveBrushOutline(v->MapFromGlobal(QCursor::pos()));
}

// Size, hardness and aspect are copied as they are at the call, while the stamp and the changed
// region are passed by address. The result must therefore not outlive the tool.
StrokeBrush BrushTool::strokeBrush()
{
    StrokeBrush b;
    b.stamp = &stamp_;
    b.size = brushSize_;
    b.inner = innerSize_;
    b.aspect = aspectY_;
    b.changed = &changed_;
    b.job = this;
    return b;
}

// ---------------------------------------------------------------------------
// Outline

void BrushTool::BuildBrushOutline()
{
    // Carries the transform across Reset, so a rebuilt overlay keeps its place, and leaves the
    // overlay hidden until UpdateCursor shows it.
    auto build = [](GPU::Decoration& d, auto&& addShapes) {
        const DAffineTransform saved = d.Transform();
        d.Reset(9, true, 4, 1.0f);
        addShapes(d);
        d.UpdateBounds();
        d.SetTransform(saved);
        d.SetVisible(false);
    };
    // The sizes given here are only starting values; UpdateBrushOutline replaces them with ones
    // for the current brush and zoom.
    build(outline_, [this](GPU::Decoration& d) {
        d.AddPie(DPoint(0, 0), false, true, kInnerPie, 20, aspectY_, 0.0, kToolFullCircle);
        d.AddPie(DPoint(0, 0), false, true, kOuterPie, 20, aspectY_, 0.0, kToolFullCircle);
        d.AddArea(false, true, kInnerArea, 0, 0, 19, 19);
        d.AddArea(false, true, kOuterArea, 0, 0, 19, 19);
    });
    build(cross_, [](GPU::Decoration& d) {
        const DPoint points[6] = {{-3, 0}, {0, 0}, {1, 0}, {4, 0}, {0, -3}, {0, 4}};
        d.AddLines(points, 6, true, kCrossLines);
    });
}

// The cross is only moved and so stays upright, while the outline is also turned.
void BrushTool::MoveBrushOutline(const QPoint& pos)
{
    cross_.SetTransform(viewTranslation(pos.x(), pos.y()));
    // Degrees become radians with the sign reversed. A rotate_ of 90 gives c = 0 and s = -1, so
    // the brush's x axis points to (0, -1), up the view, where y grows downward.
    const double theta = -rotate_ * 0.017453292519943295;
    const double c = std::cos(theta), s = std::sin(theta);
    outline_.SetTransform(DAffineTransform(c, s, 0, -s, c, 0, pos.x(), pos.y(), 1));
}

// Works in view pixels around the origin; MoveBrushOutline adds the position. Picks the pies or
// the areas by ellipse_, hides the other pair, and decides whether the cross helps or would
// clutter the brush.
void BrushTool::UpdateBrushOutline()
{
    if (!Window())
        return;
    GPU::FastViewport* v = MainViewport();
    if (!v)
        return;
    const double zoom = v->ImageZoom();
    const double D = brushSize_ * zoom;
    const double r = D / 2;
    // The inner radius. Size 100, hardness 50 and zoom 0.5 give D = 50, r = 25 and ri = 12.5.
    const double ri = brushSize_ * innerSize_ / 100.0 * zoom / 2;
    const double A = aspectY_;
    bool crossShown = true;

    outline_.BeginUpdate();
    // At five view pixels or less the outline would be too small to read, so the cross alone marks
    // the brush.
    if (r <= 5) {
        for (int id : {kInnerPie, kOuterPie, kInnerArea, kOuterArea})
            outline_.SetShapeVisible(id, false);
    } else if (ellipse_) {
        outline_.UpdatePie(kOuterPie, DPoint(0, 0), false, r, A, 0.0, kToolFullCircle);
        outline_.SetShapeVisible(kOuterPie, true);
        const double ry = r * A;
        if (ri <= 5) {
            outline_.SetShapeVisible(kInnerPie, false);
            // With no inner shape the cross stays, unless the brush is so flat that the cross,
            // reaching 4 pixels from the centre, would stick out of it.
            crossShown = ry > 4;
        } else if (ry <= 4) {
            outline_.SetShapeVisible(kInnerPie, false);
            crossShown = false;
        } else {
            // The inner ellipse stays at least 2 pixels inside the outer one, so both lines can be
            // told apart at full hardness: r = 25 with ri = 25 gives 23. Since r and ri are above
            // 5 here, radius2 is above 3 and the division below is sound.
            const double radius2 = std::min(r - 2, ri);
            const double ry2 = std::min(ry - 2, ri * A);
            outline_.UpdatePie(kInnerPie, DPoint(0, 0), false, radius2, ry2 / radius2, 0.0, kToolFullCircle);
            outline_.SetShapeVisible(kInnerPie, true);
            // Beside an inner shape the cross returns only when that shape is roomy: ri = 50 shows
            // it at aspect 1, ri = 12.5 does not.
            crossShown = ri > 32 && ri * A > 4;
        }
        outline_.SetShapeVisible(kInnerArea, false);
        outline_.SetShapeVisible(kOuterArea, false);
    } else {
        // A very flat rectangle keeps a height of 3 pixels, so it does not collapse into nothing.
        const double H = std::max(3.0, A * D);
        outline_.UpdateArea(kOuterArea, false, -D / 2, -H / 2, D / 2 - 1, H / 2 - 1);
        outline_.SetShapeVisible(kOuterArea, true);
        const double hy = A * D / 2;
        if (ri <= 5) {
            outline_.SetShapeVisible(kInnerArea, false);
            crossShown = hy > 4;
        } else if (hy <= 4) {
            outline_.SetShapeVisible(kInnerArea, false);
            crossShown = false;
        } else {
            // One margin serves all four sides. It is measured on the height and is at least 2
            // pixels: D = 50, A = 0.5 and ri = 12.5 give hy = 12.5 and m = 6.25, so the left edge
            // moves from -25 to -18.75.
            const double m = std::max(2.0, hy - A * ri);
            outline_.UpdateArea(kInnerArea, false, m - D / 2, m - H / 2, D / 2 - m - 1, H / 2 - m - 1);
            outline_.SetShapeVisible(kInnerArea, true);
            crossShown = ri > 32 && A * ri > 4;
        }
        outline_.SetShapeVisible(kInnerPie, false);
        outline_.SetShapeVisible(kOuterPie, false);
    }
    outline_.EndUpdate();
    cross_.BeginUpdate();
    cross_.SetShapeVisible(kCrossLines, crossShown);
    cross_.EndUpdate();
}

// ---------------------------------------------------------------------------
// Attaching

void BrushTool::Attach(DataView::ImageWindow* window)
{
    // The base comes first, because MainViewport needs the window it attaches.
    AbstractTool::Attach(window);
    if (GPU::FastViewport* v = MainViewport()) {
        v->ConnectDecoration(&outline_, 1);
        v->ConnectDecoration(&cross_, 1);
        const QPoint pos = v->MapFromGlobal(QCursor::pos());
        // With the cursor already over the view no enter event may follow, so the overlays are
        // placed and shown here. Otherwise they stay hidden but get their size for the current
        // zoom.
        if (v->ViewportRect().contains(pos)) {
            MoveBrushOutline(pos);
            UpdateCursor(kCursorRefresh);
        } else {
            outline_.SetVisible(false);
            cross_.SetVisible(false);
            UpdateBrushOutline();
        }
    }
    // Started last, when the overlays are in place. Tags sent with EmitToGUI arrive in the slot
    // named here.
    StartThread(this, SLOT(SignalFromWorkThread(int, const void*)), true, QThread::LowPriority);
}

void BrushTool::Detach()
{
    // The work thread may be waiting for the GUI thread to handle a tag, so the wait has to let
    // events through. User input is held back, so that no new stroke is queued meanwhile.
    if (IsWorking())
        WaitForIdle(QEventLoop::ExcludeUserInputEvents);
    // Forgetting the last point keeps a Shift-click after the next attach from drawing a line from
    // this picture.
    buttonDown_ = false;
    hasLastPoint_ = false;
    if (GPU::FastViewport* v = MainViewport()) {
        if (v->IsConnected(&outline_))
            v->DisconnectDecoration(&outline_);
        if (v->IsConnected(&cross_))
            v->DisconnectDecoration(&cross_);
    }
    // Comes after the overlays are taken off, since finding the viewport needs the window.
    AbstractTool::Detach();
    working_ = PixelPlane();
    snapshot_ = PixelPlane();
}

// ---------------------------------------------------------------------------
// Events

bool BrushTool::PicturePresent() const
{
    GPU::FastViewport* v = MainViewport();
    if (!v)
        return false;
    const ISize s = v->BaseImageSize();
    return s.w > 0 && s.h > 0;
}

void BrushTool::Queue(int kind, const DPoint& p, int modifiers)
{
    StrokeMessage m;
    m.kind = kind;
    m.x = p.x;
    m.y = p.y;
    m.modifiers = modifiers;
    // The message lives on the stack; that is enough because RunSync stores a copy.
    RunLocked(&m);
}

// Lock 1 holds y at the anchor, giving a horizontal line; lock 2 holds x, giving a vertical one; 0
// leaves the point alone.
void BrushTool::ApplyAxisLock(DPoint& p) const
{
    if (axisLock_ == 1)
        p.y = anchor_.y;
    else if (axisLock_ == 2)
        p.x = anchor_.x;
}

void BrushTool::OnMousePress(const IPoint& point, int buttons, int modifiers, int button, bool* consumed, qint64,
                             const DataView::PenState*)
{
    if (button == Qt::RightButton) {
        // Opens the panel only for the right button alone, with no other button held and none of
        // these modifiers.
        if (buttons == Qt::RightButton && !(modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))) {
            *consumed = true;
            // Runs after this event has been dealt with, so the popup does not open inside the
            // mouse handler. Having this as context drops the call if the tool is destroyed first.
            QTimer::singleShot(0, this, &BrushTool::ExecContextUI);
        }
        return;
    }
    if (button != Qt::LeftButton)
        return;
    buttonDown_ = true;
    // No stroke is started here. The flag is cleared afterwards because the release may go to the
    // message box and never reach the tool.
    if (postFilter && postFilter->ScaleChanged()) {
        PelorMessageBox::warning(
            Window(), QCoreApplication::translate("BrushTool", "Warning"),
            QCoreApplication::translate("BrushTool", "Post processing changes the scale, it's not support by tool"));
        *consumed = true;
        buttonDown_ = false;
        return;
    }
    if (!PicturePresent())
        return;
    *consumed = true;
    const DPoint p = MainViewport()->ViewportToImage(DPoint(point.x, point.y));
    anchor_ = p;
    axisLock_ = 0;
    // Joins the click to the end of the last stroke: with lastPoint_ (10, 10) and a click at (50,
    // 10) the worker gets a press at (10, 10) and a move to (50, 10). lastPoint_ is overwritten
    // only after this.
    if ((modifiers & Qt::ShiftModifier) && hasLastPoint_) {
        Queue(StrokeMessage::Press, lastPoint_, modifiers);
        Queue(StrokeMessage::Move, p, modifiers);
    } else {
        Queue(StrokeMessage::Press, p, modifiers);
    }
    lastPoint_ = p;
}

void BrushTool::OnMouseMove(const IPoint& point, int, int modifiers, bool* consumed, qint64,
                            const DataView::PenState*)
{
    MoveBrushOutline(QPoint(point.x, point.y));
    if (!buttonDown_ || !PicturePresent())
        return;
    *consumed = true;
    DPoint p = MainViewport()->ViewportToImage(DPoint(point.x, point.y));
    lastPoint_ = p;
    if (modifiers & Qt::ShiftModifier) {
        // The axis is chosen on the first move with Shift and then kept. From anchor (10, 10) to
        // (14, 12) the distances are 4 and 2, so y is locked and (14, 10) is queued; equal
        // distances lock x.
        if (axisLock_ == 0)
            axisLock_ = std::fabs(p.x - anchor_.x) > std::fabs(p.y - anchor_.y) ? 1 : 2;
        ApplyAxisLock(p);
    }
    Queue(StrokeMessage::Move, p, modifiers);
}

void BrushTool::OnMouseRelease(const IPoint& point, int, int modifiers, int button, bool* consumed, qint64,
                               const DataView::PenState*)
{
    // Ignores a release whose press was not taken as a stroke, for example after the scale
    // warning.
    if (button != Qt::LeftButton || !buttonDown_)
        return;
    buttonDown_ = false;
    if (!PicturePresent())
        return;
    *consumed = true;
    DPoint p = MainViewport()->ViewportToImage(DPoint(point.x, point.y));
    if (axisLock_ != 0) {
        if (modifiers & Qt::ShiftModifier)
            ApplyAxisLock(p);
        axisLock_ = 0;
    }
    lastPoint_ = p;
    // Set on release only, so a Shift-click joins on only after a stroke has been finished.
    hasLastPoint_ = true;
    Queue(StrokeMessage::Release, p, modifiers);
}

// Takes no wheel event: consumed stays as the caller set it.
void BrushTool::OnWheel(const IPoint&, int, int, int, int, bool*, qint64) {}

void BrushTool::OnKeyPress(int key, int modifiers, bool, bool* consumed, qint64)
{
    const bool menu = key == Qt::Key_Menu || (key == Qt::Key_F10 && (modifiers & Qt::ShiftModifier));
    if (!menu)
        return;
    GPU::FastViewport* v = MainViewport();
    // The panel opens at the cursor, so the key counts only while the cursor is over the view.
    if (v && v->ViewportRect().contains(v->MapFromGlobal(QCursor::pos()))) {
        *consumed = true;
        QTimer::singleShot(0, this, &BrushTool::ExecContextUI);
    }
}

// Lifting Shift in mid-drag ends the lock. A key event carries no position, so the cursor is read
// to set lastPoint_ on the locked line; later moves run free. Pressing Shift again picks a new
// axis, still measured from the press point.
void BrushTool::OnKeyRelease(int key, int, bool, bool*, qint64)
{
    if (key != Qt::Key_Shift || !buttonDown_ || axisLock_ == 0)
        return;
    if (GPU::FastViewport* v = MainViewport()) {
        const QPoint c = v->MapFromGlobal(QCursor::pos());
        const DPoint p = v->ViewportToImage(DPoint(c.x(), c.y()));
        lastPoint_ = axisLock_ == 1 ? DPoint(p.x, anchor_.y) : DPoint(anchor_.x, p.y);
    }
    axisLock_ = 0;
}

void BrushTool::OnEnter(const IPoint& point)
{
    // Moved before being shown, so the overlays do not appear at their old place.
    MoveBrushOutline(QPoint(point.x, point.y));
    UpdateCursor(kCursorTake);
}

void BrushTool::OnLeave(const IPoint&)
{
    UpdateCursor(kCursorGiveBack);
}

// The outline is drawn in view pixels, so each zoom step changes its size.
void BrushTool::OnImageZoomed(double)
{
    UpdateBrushOutline();
}

// A refresh counts only while the tool owns the cursor. Giving back hides the overlays first; the
// other states show them if the cursor is over the view and replace the arrow with a blank cursor,
// since the overlays stand in for it.
void BrushTool::UpdateCursor(int state)
{
    if (state == kCursorRefresh && !OwnsCursor())
        return;
    GPU::FastViewport* v = Window() ? MainViewport() : nullptr;
    if (!v)
        return;
    if (state == kCursorGiveBack) {
        outline_.SetVisible(false);
        cross_.SetVisible(false);
        CursorStateTakes(kCursorGiveBack);
        return;
    }
    if (state == kCursorRefresh)
        UpdateBrushOutline();
    const bool inside = v->ViewportRect().contains(v->MapFromGlobal(QCursor::pos()));
    outline_.SetVisible(inside);
    cross_.SetVisible(inside);
    if (CursorStateTakes(state))
        SetViewCursor(QCursor(Qt::BlankCursor));
}

void BrushTool::ExecContextUI()
{
    qWarning("ExecContextUI()\n");
    QWidget* panel = CreateContextUI();
    if (!panel)
        return;
    // Puts the cursor 2 pixels inside the panel's corner.
    const QPoint p = QCursor::pos() - QPoint(2, 2);
    const QSize hint = panel->sizeHint().expandedTo(panel->minimumSize());
    int x = p.x(), y = p.y();
    if (QScreen* screen = QGuiApplication::screenAt(p)) {
        const QRect avail = screen->availableGeometry();
        // Pushes the panel back onto the screen. With a right edge of 1919 and a width of 200, x =
        // 1800 becomes 1718.
        if (x + hint.width() + 1 > avail.right())
            x = avail.right() - hint.width() - 1;
        if (y + hint.height() + 1 > avail.bottom())
            y = avail.bottom() - hint.height() - 1;
    }
    panel->move(x, y);
    panel->show();
    panel->activateWindow();
}

// ---------------------------------------------------------------------------
// The job

void BrushTool::RunSync(const void* message)
{
    queued_.push_back(*static_cast<const StrokeMessage*>(message));
}

bool BrushTool::HasWork()
{
    if (queued_.empty())
        return false;
    // Appends to work_, which DoWork walks, while RunSync adds only to queued_; messages that come
    // in during a batch wait for the next one.
    work_.insert(work_.end(), queued_.begin(), queued_.end());
    queued_.clear();
    return true;
}

void BrushTool::DoWork()
{
    // Starts from the last message of the previous batch, so a drag split over batches has no gap.
    StrokeMessage prev = previous_;
    for (const StrokeMessage& m : work_) {
        // Once the job is disabled the rest of the batch is dropped, and a stroke still active is
        // cancelled below.
        if (!IsEnabled())
            break;
        switch (m.kind) {
        case StrokeMessage::Press:
            // A press while a stroke is still active (its release never
            // came): end that stroke first, so that it keeps its undo step.
            if (strokeActive_) {
                FlushStroke(true);
                EmitToGUI(-2, nullptr);
            }
            // Must come before the first stamp: BeginStroke builds the stamp and buffers and sets
            // strokeActive_.
            EmitToGUI(-1, nullptr);
            StrokePoint(m);
            prev = m;
            break;
        case StrokeMessage::Move:
            if (strokeActive_)
                StrokeSegment(prev, m);
            prev = m;
            break;
        case StrokeMessage::Release:
            if (strokeActive_) {
                StrokePoint(m);
                // If the job was disabled during the stamping, the stroke stays active and falls
                // through to the cancel after the loop.
                if (IsEnabled()) {
                    FlushStroke(true);
                    EmitToGUI(-2, nullptr);
                }
            }
            prev = m;
            break;
        default:
            break;
        }
    }
    // Reached with an active stroke only if its release has not come or the job was disabled. A
    // press, move and release in one batch end with -2 and send no -4.
    if (strokeActive_) {
        if (IsEnabled()) {
            FlushStroke(false);
            EmitToGUI(-4, nullptr);
        } else {
            EmitToGUI(-3, nullptr);
        }
    }
    previous_ = prev;
    work_.clear();
}

void BrushTool::SignalFromWorkThread(int tag, const void*)
{
    switch (tag) {
    case -1:
        BeginStroke();
        break;
    case -2:
        EndStroke();
        break;
    case -3:
        CancelStroke();
        break;
    case -4:
        UpdateStroke();
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------
// Tag handlers

void BrushTool::BeginStroke()
{
    // The stamp holds floats, so the settings are compared after rounding to whole degrees and
    // pixels; an unchanged brush then reuses its stamp.
    const bool rebuild = !stampBuilt_ || stamp_.ellipse != ellipse_ || stamp_.aspect != aspectY_ ||
                         rotate_ != int(std::lround(stamp_.angle * 180.0 / M_PI)) ||
                         brushSize_ != int(std::lround(2.0 * stamp_.outerRadius())) ||
                         std::lround(brushSize_ * innerSize_ / 100.0) != std::lround(2.0 * stamp_.innerRadius());
    if (rebuild) {
        stamp_.ellipse = ellipse_;
        stamp_.aspect = aspectY_;
        stamp_.angle = float(rotate_ * M_PI / 180.0);
        // Radii, inner then outer: size 100 and hardness 50 give 25 and 50.
        stamp_.Build(float(brushSize_ * innerSize_) / 200.0f, float(brushSize_) * 0.5f);
        stampBuilt_ = true;
    }

    if (targetPlane) {
        const ChannelSet present = targetPlane->presentChannels(kPlaneChannels);
        // A snapshot of the same size, channels and format is reused; otherwise a new one is made
        // to match the target.
        if (snapshot_.size() != targetPlane->size() || snapshot_.presentChannels(kPlaneChannels) != present ||
            !(snapshot_.pixelFormat(present) == targetPlane->pixelFormat(present)))
            snapshot_ = PixelPlane(targetPlane->pixelFormat(present), targetPlane->size());
        copyRect(snapshot_, *targetPlane, present, targetPlane->rect(), IPoint());
    } else {
        snapshot_ = PixelPlane();
    }
    strokeActive_ = true;
    working_ = snapshot_;
    changed_.clear();
    strokeRegion_.clear();
}

void BrushTool::UpdateStroke()
{
    if (changed_.isEmpty())
        return;
    // The target is written before the post filter refreshes, so the refresh sees the new pixels.
    if (targetPlane)
        copyRegion(*targetPlane, working_, working_.presentChannels(kPlaneChannels), changed_, IPoint());
    if (postFilter)
        postFilter->RefreshRegion(changed_);
    if (strokeRegion_.isEmpty()) {
        strokeRegion_ = changed_;
    } else {
        for (const IRect& r : changed_.rects())
            strokeRegion_.addRect(r);
    }
    changed_.clear();
}

void BrushTool::EndStroke()
{
    // Brings in the last batch first, so that the undo step covers the whole stroke. A stroke that
    // changed nothing leaves no undo step.
    UpdateStroke();
    if (!strokeRegion_.isEmpty() && undoRecorder)
        undoRecorder->pushStroke(snapshot_, strokeRegion_);
    strokeActive_ = false;
}

void BrushTool::CancelStroke()
{
    // What the stroke wrote in this batch is not in the stroke region yet.
    for (const IRect& r : changed_.rects())
        strokeRegion_.addRect(r);
    changed_.clear();
    const ChannelSet present = snapshot_.presentChannels(kPlaneChannels);
    // Restores both the working plane and the target from the snapshot, over the stroke's region
    // only, and records no undo.
    copyRegion(working_, snapshot_, present, strokeRegion_, IPoint());
    if (targetPlane)
        copyRegion(*targetPlane, snapshot_, present, strokeRegion_, IPoint());
    if (postFilter)
        postFilter->RefreshRegion(strokeRegion_);
    strokeActive_ = false;
}

} // namespace Pelor

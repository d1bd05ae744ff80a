#pragma once

// The stroke-direction line tool: draws, by hand in the image view, the
// lines the oil and pastel styles follow, and erases them again. One object
// serves both tool buttons ("Stroke Direction", mode 1, and "Eraser", mode
// 0). It edits the window's outline list (a segment whose two ends are equal
// is a single point: how a line starts; it is never drawn) and shows it
// through a decoration the window owns; its own cursor is a cross, in erase
// mode with a circle of the eraser's size. Every gesture that may edit is
// framed by drawed_on() and drawed_off(isCommit), on which the window shows
// the lines, records an undo state and marks the result out of date.
//
// GUI thread only; no jobs.

#include "dataview/AbstractTool.h"
#include "dataview/gpu/Decoration.h"
#include "filter/window/DataUtils.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace Pelor {

namespace GPU {
class FastViewport;
}
namespace GUI {
class ContextUiEvent;
}

class LineTool : public QObject, public DataView::AbstractTool {
    Q_OBJECT
public:
    enum Mode { EraseMode = 0, DrawMode = 1 };
    // The tool adds no segment once the list holds more than this many.
    static constexpr int kFullList = 10239;

    LineTool();
    ~LineTool() override;

    void setLines(OutlineList* lines) { lines_ = lines; }
    void setLineDecoration(GPU::Decoration* decoration);
    void setMode(int mode);
    int mode() const { return mode_; }
    int brushSize() const { return brushSize_; }
    bool lineInProgress() const { return lineInProgress_; }
    QWidget* contextPanel() const { return panel_; }
    const GPU::Decoration& cursorDecoration() const { return cursor_; }
    // Rebuilds the lines' shape from the list (clipped to the picture)
    // and/or maps it into the viewport.
    void updateLineShape(GPU::FastViewport* viewport, bool updateTransform, bool rebuild);

    // Erases the parts of the list's segments within radius r of c: segments
    // inside go, segments crossing the circle are cut, pieces of 10 pixels
    // or less go with them. True when the list changed.
    static bool eraseAt(OutlineList& lines, float cx, float cy, float r);
    // The same at samples every r/2 along the way from a to b, and at b.
    static bool eraseAlong(OutlineList& lines, float ax, float ay, float bx, float by, float r);

    // ---- AbstractTool ----------------------------------------------------
    void Attach(DataView::ImageWindow* window) override;
    void Detach() override;
    void UpdateCursor(int state) override;
    void OnImageZoomed(double imageZoom) override;
    void OnEnter(const IPoint& point) override;
    void OnLeave(const IPoint& point) override;
    void OnMousePress(const IPoint& point, int buttons, int modifiers, int button, bool* consumed, qint64 timeMs,
                      const DataView::PenState* pen) override;
    void OnMouseRelease(const IPoint& point, int buttons, int modifiers, int button, bool* consumed, qint64 timeMs,
                        const DataView::PenState* pen) override;
    void OnMouseMove(const IPoint& point, int buttons, int modifiers, bool* consumed, qint64 timeMs,
                     const DataView::PenState* pen) override;
    void OnKeyPress(int key, int modifiers, bool autoRepeat, bool* consumed, qint64 timeMs) override;
    void OnKeyRelease(int key, int modifiers, bool autoRepeat, bool* consumed, qint64 timeMs) override;

signals:
    void drawed_on();
    void drawed_off(bool isCommit);

public slots:
    void setBrushSize(int n);
    void ExecContextUI();
    void AcceptContextUI(bool ok);

private:
    void refreshCursorShape();
    bool imageEmpty() const;
    ISize baseSize() const;
    QWidget* contextUI();

    int brushSize_ = 100;
    int minimumSize_ = 10;
    int maximumSize_ = 500;
    int mode_ = DrawMode;
    bool pressed_ = false;
    bool lineInProgress_ = false;
    bool changed_ = false;
    float lastX_ = 0, lastY_ = 0;
    OutlineList* lines_ = nullptr;
    GPU::Decoration* linesDecoration_ = nullptr;
    GPU::Decoration cursor_;
    QPointer<QWidget> panel_;
    QPointer<GUI::ContextUiEvent> filter_;
    static int savedSize_;
};

} // namespace Pelor

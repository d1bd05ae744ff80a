#pragma once

// The tool a press on the rulers' corner hands the drag to: two cross lines
// through the pointer across the active viewport (snapped to the window's
// targets, in steps of 10 image pixels with Control, free with Alt) and the
// position beside the pointer; the release puts the ruler origin there and
// ends the tool.

#include "dataview/AbstractTool.h"
#include "dataview/gpu/Decoration.h"

namespace Pelor::DataView {

class RulersAndGuides;

class SetOriginTool : public AbstractTool {
public:
    // Image edges, grid, selection outline bounds, guidelines and centres.
    static constexpr int kSnapMask = 0x8f;
    // The connected index while the lines are in no viewport.
    static constexpr int kNotConnected = 2;

    explicit SetOriginTool(RulersAndGuides* owner);
    ~SetOriginTool() override;

    int SnapMask() override { return kSnapMask; }
    int ViewportMask() override { return 3; }
    void UpdateCursor(int /*state*/) override {}
    void Attach(ImageWindow* window) override;
    void Detach() override;
    void OnMousePress(const IPoint& point, int buttons, int modifiers, int button, bool* consumed, qint64 timeMs,
                      const PenState* pen) override;
    void OnMouseRelease(const IPoint& point, int buttons, int modifiers, int button, bool* consumed,
                        qint64 timeMs, const PenState* pen) override;
    void OnMouseMove(const IPoint& point, int buttons, int modifiers, bool* consumed, qint64 timeMs,
                     const PenState* pen) override;
    void OnWheel(const IPoint& point, int buttons, int modifiers, int delta, int orientation, bool* consumed,
                 qint64 timeMs) override;
    void OnKeyPress(int key, int modifiers, bool autoRepeat, bool* consumed, qint64 timeMs) override;
    void OnKeyRelease(int key, int modifiers, bool autoRepeat, bool* consumed, qint64 timeMs) override;

    bool IsPressed() const { return pressed_; }
    int ConnectedIndex() const { return connectedIndex_; }
    GPU::Decoration& CrossLines() { return crossLines_; }

private:
    // Keeps the lines on the window's active viewport.
    void Connect();
    void CollapseLines();
    // The pointer snapped (viewport pixels, p) and its image position (q).
    void SnappedPoint(const IPoint& point, int modifiers, DPoint& p, DPoint& q);

    GPU::Decoration crossLines_;
    int connectedIndex_ = kNotConnected;
    RulersAndGuides* owner_;
    bool pressed_ = false;
    IPoint lastPoint_;
};

} // namespace Pelor::DataView

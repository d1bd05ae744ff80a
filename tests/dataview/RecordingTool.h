/*
 * Turns the calls an image window makes on its tool, and on its filter view handler, into plain
 * lists that a test can compare afterwards. The tool keeps one ToolCall per logged call, while the
 * handler keeps bare strings and puts key codes in a list of their own. The tool's host and
 * attachment overrides run the base class before logging, so the base has done its part by the
 * time the entry exists; in the handler only the two host calls do so. Tests set the public flags
 * before sending events, and wheel and key handling hand those flags back through the consumed
 * pointer.
 */
#pragma once

// A view tool for the image window's tests: it records every call the window
// makes, with the points, buttons and modifiers it was given, and swallows
// the events it is told to.

#include "app/Geometry.h"
#include "dataview/AbstractTool.h"
#include "dataview/FilterViewHandler.h"
#include "dataview/PenState.h"

#include <optional>
#include <string>
#include <vector>

namespace Pelor::DataView::Test {

// Entries are built by position as {what, point, buttons, modifiers, button, pen}, so a member
// added or moved in the middle would shift the values at each push_back below. Whatever a call
// does not supply stays zero or empty.
struct ToolCall {
    std::string what;
    IPoint point;
    int buttons = 0;
    int modifiers = 0;
    int button = 0; // also key, delta or cursor state
    // Held by value, so an entry stays readable after the caller's PenState is gone; empty when
    // the pen pointer was null.
    std::optional<PenState> pen;
};

class RecordingTool : public AbstractTool {
public:
    int mask = 1;
    bool canSuspend = false;
    // Written to *consumed on each wheel call, so false also overwrites a true that the caller had
    // put there.
    bool consumeWheel = false;
    bool consumeKeys = false;
    std::vector<ToolCall> calls;

    int ViewportMask() override { return mask; }
    bool CanSuspend() override { return canSuspend; }
    void UpdateCursor(int state) override { calls.push_back({"cursor", {}, 0, 0, state, {}}); }
    void SetHost(Navigator* navigator) override
    {
        AbstractTool::SetHost(navigator);
        calls.push_back({"host", {}, 0, 0, 0, {}});
    }
    void ResetHost() override
    {
        AbstractTool::ResetHost();
        calls.push_back({"resethost", {}, 0, 0, 0, {}});
    }
    void Attach(ImageWindow* window) override
    {
        AbstractTool::Attach(window);
        calls.push_back({"attach", {}, 0, 0, 0, {}});
    }
    void Detach() override
    {
        AbstractTool::Detach();
        calls.push_back({"detach", {}, 0, 0, 0, {}});
    }
    // The spelling has to match the base class's virtual or override fails to compile; the logged
    // name is "deferred".
    void OnDefferedUpdate() override { calls.push_back({"deferred", {}, 0, 0, 0, {}}); }
    // This and the next three log only that the call happened; the zoom, position or size passed
    // in is dropped.
    void OnImageZoomed(double) override { calls.push_back({"zoomed", {}, 0, 0, 0, {}}); }
    void OnViewportMoved(DPoint) override { calls.push_back({"moved", {}, 0, 0, 0, {}}); }
    void OnViewportSized(ISize) override { calls.push_back({"sized", {}, 0, 0, 0, {}}); }
    void OnNavigatorSized(ISize) override { calls.push_back({"navsized", {}, 0, 0, 0, {}}); }
    void OnEnter(const IPoint& point) override { calls.push_back({"enter", point, 0, 0, 0, {}}); }
    void OnLeave(const IPoint& point) override { calls.push_back({"leave", point, 0, 0, 0, {}}); }
    // The bool pointer of the mouse calls is left untouched, so the caller's own value stands; the
    // qint64 is not recorded either.
    void OnMousePress(const IPoint& point, int buttons, int modifiers, int button, bool*, qint64,
                      const PenState* pen) override
    {
        calls.push_back({"press", point, buttons, modifiers, button, pen ? std::optional(*pen) : std::nullopt});
    }
    void OnMouseRelease(const IPoint& point, int buttons, int modifiers, int button, bool*, qint64,
                        const PenState* pen) override
    {
        calls.push_back({"release", point, buttons, modifiers, button, pen ? std::optional(*pen) : std::nullopt});
    }
    void OnMouseDblClick(const IPoint& point, int buttons, int modifiers, int button, bool*, qint64,
                         const PenState* pen) override
    {
        calls.push_back({"dblclick", point, buttons, modifiers, button, pen ? std::optional(*pen) : std::nullopt});
    }
    void OnMouseMove(const IPoint& point, int buttons, int modifiers, bool*, qint64, const PenState* pen) override
    {
        calls.push_back({"move", point, buttons, modifiers, 0, pen ? std::optional(*pen) : std::nullopt});
    }
    // The consumed pointer is written without a null test, so callers must pass a real bool. The
    // int after delta is not kept.
    void OnWheel(const IPoint& point, int buttons, int modifiers, int delta, int, bool* consumed, qint64) override
    {
        calls.push_back({"wheel", point, buttons, modifiers, delta, {}});
        *consumed = consumeWheel;
    }
    // The key code goes into the button slot, and the point and buttons stay zero.
    void OnKeyPress(int key, int modifiers, bool, bool* consumed, qint64) override
    {
        calls.push_back({"keypress", {}, 0, modifiers, key, {}});
        *consumed = consumeKeys;
    }
    void OnKeyRelease(int key, int modifiers, bool, bool* consumed, qint64) override
    {
        calls.push_back({"keyrelease", {}, 0, modifiers, key, {}});
        *consumed = consumeKeys;
    }

    // The calls named what, in order.
    std::vector<ToolCall> named(const std::string& what) const
    {
        // Returns copies, so indices count within the matches and not within calls; a name that
        // was never logged gives an empty list.
        std::vector<ToolCall> out;
        for (const ToolCall& c : calls)
            if (c.what == what)
                out.push_back(c);
        return out;
    }
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (const ToolCall& c : calls)
            out.push_back(c.what);
        return out;
    }
};

class RecordingHandler : public FilterViewHandler {
public:
    std::vector<std::string> calls;
    // Presses are stored as the key code and releases as its negative: pressing and releasing key
    // 65 leaves {65, -65}. Keys are not added to calls, so their order relative to other calls is
    // not known.
    std::vector<int> keys;
    bool consumeKeys = false;

    void attach(ImageWindow*) override { calls.push_back("attach"); }
    void detach() override { calls.push_back("detach"); }
    void setHost(QWidget* navigator) override
    {
        FilterViewHandler::setHost(navigator);
        calls.push_back("host");
    }
    void resetHost() override
    {
        FilterViewHandler::resetHost();
        calls.push_back("resethost");
    }
    // The state becomes part of the name: state 3 is logged as "cursor3".
    void updateCursor(int state) override { calls.push_back("cursor" + std::to_string(state)); }
    void deferredUpdate() override { calls.push_back("deferred"); }
    void imageZoomed(double) override { calls.push_back("zoomed"); }
    void viewportMoved(DPoint) override { calls.push_back("moved"); }
    void viewportSized(ISize) override { calls.push_back("sized"); }
    void navigatorSized(ISize) override { calls.push_back("navsized"); }
    void keyPress(int key, int, bool, bool* consumed, qint64) override
    {
        keys.push_back(key);
        *consumed = consumeKeys;
    }
    void keyRelease(int key, int, bool, bool* consumed, qint64) override
    {
        keys.push_back(-key);
        *consumed = consumeKeys;
    }
};

} // namespace Pelor::DataView::Test

#pragma once

// Whether the desktop shows translucent windows as such. An X server without
// a compositing manager draws a translucent window's transparent pixels
// black: the drop-shadow windows of the frameless dialogs would stand there
// as black boxes.

namespace Pelor::GUI {

// False only on X11 when no compositing manager holds the screen's
// "_NET_WM_CM_S<n>" selection; true on other platforms (Wayland always
// composites; the offscreen platform draws into memory).
bool translucentWindowsShown();

} // namespace Pelor::GUI

#pragma once

// Gives the application object this library's visual styles and message
// boxes. The program calls it once, before it builds an application object.

namespace Pelor::GUI {

void installApplicationHooks();

} // namespace Pelor::GUI

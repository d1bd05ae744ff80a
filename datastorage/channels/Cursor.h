#pragma once

// Cursors from the compiled-in resources.

#include <QCursor>

// The cursor of the resource image ":/cursors/<name>", else
// ":/cursors/Resources/<name>", with its hot spot at (hotX, hotY). When
// neither exists the miss is logged at critical level and the arrow cursor
// is returned. Needs a QGuiApplication.
QCursor loadCursor(const char* name, int hotX, int hotY);

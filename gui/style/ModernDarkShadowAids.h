#pragma once

// Small look-ups the default style's drawing files share: extended colours of
// the style and of the application style. The widget properties and the
// fake-disabled scope are the whole family's (StyleWidgetState.h).

#include "gui/style/ModernDarkShadow.h"
#include "gui/style/ModernStyleAids.h"
#include "gui/style/StyleAids.h"
#include "gui/style/StylePalette.h"
#include "gui/style/StyleScaling.h"
#include "gui/style/StyleWidgetState.h"

#include <QApplication>
#include <QStyleOption>
#include <QVariant>
#include <QWidget>

namespace Pelor::Style::ShadowAids {

using ModernAids::applicationStyleName;

} // namespace Pelor::Style::ShadowAids

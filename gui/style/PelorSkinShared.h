#pragma once

// Pieces the skin style's drawing and geometry files share: the
// fake-disabled preamble of the drawing operations, the widget's shape
// property, scaled design lengths and the tab label layout.

#include <QPalette>
#include <QRect>
#include <QString>
#include <QStyle>

class QStyleOption;
class QStyleOptionTab;
class QWidget;

namespace Pelor::Style {

class PelorStyle;

namespace SkinShared {

// Draws a disabled option of a fake-disabled widget as enabled: adds
// State_Enabled and switches a Disabled current colour group to Active for
// the lifetime of the scope, then puts both back.
class FakeEnabledScope {
public:
    FakeEnabledScope(const QStyleOption* option, const QWidget* widget);
    ~FakeEnabledScope();
    FakeEnabledScope(const FakeEnabledScope&) = delete;
    FakeEnabledScope& operator=(const FakeEnabledScope&) = delete;

private:
    QStyleOption* m_option = nullptr;
    QStyle::State m_state;
    QPalette::ColorGroup m_group = QPalette::Active;
};

// The widget's "pelorShape"; empty without a widget or property.
QString shapeOf(const QWidget* widget);

// A design length times the scale, truncated toward zero.
inline int scaledTrunc(double value, double scale)
{
    return int(value * scale);
}

// A scaled length with its lowest bit set (always odd).
inline int scaledOdd(double value, double scale)
{
    return int(value * scale) | 1;
}

// The text and icon rectangles of a tab label, in the coordinates the label
// is painted in (rotated for vertical tabs), not yet mirrored.
struct TabLabelLayout {
    QRect text;
    QRect icon;
};
TabLabelLayout tabLabelLayout(const PelorStyle& style, const QStyleOptionTab& tab, const QWidget* widget);

bool isTriangularTab(int shape);
bool isVerticalTab(int shape);

} // namespace SkinShared
} // namespace Pelor::Style

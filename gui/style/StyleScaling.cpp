#include "gui/style/StyleScaling.h"

#include "gui/style/PelorStyle.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace Pelor::Style {

namespace {

double roundToSteps(double v)
{
    return v > 2 ? std::floor(2 * v + 0.5) / 2 : std::floor(4 * v + 0.5) / 4;
}

double g_resolutionCap = -1;

} // namespace

double screenMaxScale()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return 1.0;
    const QSize size = screen->virtualSize();
    const double m0 = std::clamp(std::min(size.height() / 500.0, size.width() / 900.0), 1.0, 3.0);
    return roundToSteps(m0);
}

double autoUiScale()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (g_resolutionCap < 0)
        g_resolutionCap = screen ? int(screen->logicalDotsPerInch()) / 96.0 : 1.0;
    const double limit = g_resolutionCap < 1 ? 1.0 : g_resolutionCap;
    const double c = std::min(screenMaxScale(), limit);
    g_resolutionCap = c;
    return roundToSteps(c);
}


double uiScale()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return 1.0;
    const auto* style = qobject_cast<const PelorStyle*>(QApplication::style());
    return style ? style->scale() : 1.0;
}

// To be written with the widget scaling.
void scaleWidget(QWidget*, bool, double) {}
void scaleLayout(QLayout*, double) {}
void rescaleWidget(QWidget*, bool) {}
void setIgnoreScale(QObject*, bool, bool) {}
void applyFontScale(QApplication*) {}
void relayoutWidgetTree(QWidget*) {}
void invalidateLayoutTree(QLayout*) {}
bool isFakeDisabled(const QWidget*)
{
    return false;
}
void setFakeDisabled(QObject*, int, bool) {}
void makeSeparatorLine(QFrame*, bool) {}
Qt::WindowFlags plainDialogFlags()
{
    return Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint;
}

} // namespace Pelor::Style

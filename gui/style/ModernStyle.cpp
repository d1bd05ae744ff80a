// The modern family's set-up: constructors, widget polish, the arrow images
// cached at application polish, the shared image and panel routines, and the
// aids every modern drawing file uses.

#include "gui/style/ModernStyle.h"

#include "gui/style/ModernStyleAids.h"
#include "gui/style/StyleResources.h"
#include "gui/style/StyleScaling.h"
#include "gui/style/StyleSetup.h"
#include "gui/style/StyleWidgetState.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLinearGradient>
#include <QListView>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QPushButton>
#include <QStyleOption>
#include <QTabBar>
#include <QTreeView>
#include <qdrawutil.h>

#include <cmath>

namespace Pelor::Style {

namespace ModernAids {

bool isRoundedShape(const QString& shape)
{
    // The comparison is exact and case-sensitive, so an empty or unknown shape is not rounded.
    return shape == QLatin1String("RoundedBox") || shape == QLatin1String("RoundedFill") ||
           shape == QLatin1String("RoundedFillBack");
}

bool roundedShapeFill(const QString& shape, const QPalette& palette, QBrush& brush)
{
    // The brush is written only when the result is true; for "RoundedBox" and unknown shapes the
    // caller's brush keeps its value.
    if (shape == QLatin1String("RoundedFill")) {
        brush = QBrush(palette.color(QPalette::Midlight));
        return true;
    }
    if (shape == QLatin1String("RoundedFillBack")) {
        brush = QBrush(palette.color(QPalette::Window));
        return true;
    }
    return false;
}

int arrowLightness()
{
    // The choice follows the application's style name, not the style object that is drawing. A
    // factor of 100 also lets drawLightenedImage skip its pixel loop.
    return applicationStyleName() == QLatin1String("ModernGray") ? 150 : 100;
}

QString componentImagePath(const char* file)
{
    // The name is read at each call, so under ModernGray "arrow_down-normal.svg" gives
    // ":/Styles/ModernGray/components/arrow_down-normal.svg", and a change of style changes the
    // path.
    return QStringLiteral(":/Styles/") + applicationStyleName() + QStringLiteral("/components/") +
           QLatin1String(file);
}

void drawHalfDiscHandle(QPainter* painter, const QRect& rect, bool left)
{
    PainterStateGuard guard(painter, true);
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(extendedColor(SliderHandleFrameColor));
    painter->setBrush(extendedColor(SliderHandleColor));
    // Half a pixel is taken off each side so that a one-pixel outline, which straddles its path,
    // stays inside the rectangle.
    const QRectF r = QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path(r.center());
    // The arc starts at the top, and a positive sweep runs counter-clockwise, so 180 takes the
    // left half and -180 the right. The path began at the centre, so closing it completes the
    // straight edge down the middle.
    path.arcTo(r, 90, left ? 180 : -180);
    path.closeSubpath();
    painter->drawPath(path);
}

} // namespace ModernAids

using namespace ModernAids;

ModernStyle::ModernStyle()
{
    setObjectName(QStringLiteral("ModernStyle"));
    setProperty("ResourcePath", QStringLiteral(":/Styles/ModernStyle/"));
}

ModernStyle::~ModernStyle() = default;

int ModernStyle::styleKind() const
{
    return 1;
}

ModernGray::ModernGray()
{
    // The base constructor has already set the modern name and path; these calls replace both.
    setObjectName(QStringLiteral("ModernGray"));
    setProperty("ResourcePath", QStringLiteral(":/Styles/ModernGray/"));
}

namespace ModernPolish {
namespace {

void setFontWeight(QWidget* w, int weight)
{
    // Only the weight changes; family and size are carried over from the font the widget has now.
    QFont font = w->font();
    font.setWeight(weight);
    w->setFont(font);
}

} // namespace
} // namespace ModernPolish

void ModernStyle::polish(QWidget* widget)
{
    using namespace ModernPolish;
    if (!widget)
        return;
    // The skin style's polish with the modern top bar (its text keeps the
    // palette's colour), then tree and list views track hover too.
    polishFamilyWidget(widget, false);
    // Hover tracking makes Qt repaint the view when the pointer enters or leaves it.
    if (qobject_cast<QTreeView*>(widget) || qobject_cast<QListView*>(widget))
        widget->setAttribute(Qt::WA_Hover, true);
    if (qobject_cast<QComboBox*>(widget) || qobject_cast<QAbstractSpinBox*>(widget) ||
        qobject_cast<QPushButton*>(widget) || qobject_cast<QTabBar*>(widget) || qobject_cast<QTreeView*>(widget) ||
        qobject_cast<QListView*>(widget))
        setFontWeight(widget, QFont::Bold);

    // This must follow the bold step, since the later call decides the weight. The flag works on
    // any widget, not just the kinds made bold above.
    if (flagOf(widget, "unBoldFont"))
        setFontWeight(widget, QFont::Normal);

    if (auto* spin = qobject_cast<QAbstractSpinBox*>(widget))
        spin->setAlignment(Qt::AlignCenter);

    if (auto* group = qobject_cast<QGroupBox*>(widget)) {
        group->setFlat(true);
        group->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }

    scaleWidget(widget, false, scale());
}

void ModernStyle::unpolish(QWidget* widget)
{
    using namespace ModernPolish;
    if (!widget)
        return;
    // The skin style takes back the hover tracking, the bars' background
    // role and the busy-bar filter; the fonts and layout are this style's.
    PelorStyle::unpolish(widget);
    // A modern style taking over sets the same weights again: they stay,
    // which spares each widget two font changes and the relayouts they bring.
    const QStyle* next = incomingStyle(widget, this);
    // The cast also accepts classes derived from ModernStyle, such as ModernGray. With no incoming
    // style the answer is false, so the weights go back to normal.
    const bool modernFollows = next && qobject_cast<const ModernStyle*>(next);
    if (!modernFollows && (qobject_cast<QComboBox*>(widget) || qobject_cast<QAbstractSpinBox*>(widget) ||
                           qobject_cast<QPushButton*>(widget) || qobject_cast<QTabBar*>(widget)))
        setFontWeight(widget, QFont::Normal);
    // Alignment and flatness are reset even when a modern style follows, because its polish sets
    // them again. The values are fixed ones, not a record of what the widget had before.
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(widget))
        spin->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    if (auto* group = qobject_cast<QGroupBox*>(widget)) {
        group->setFlat(false);
        group->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }
}

void ModernStyle::polish(QApplication* app)
{
    PelorStyle::polish(app);
    // The drop-down arrows are drawn on almost every paint of a form; load
    // them once.
    for (const char* file : {"arrow_down-checked.svg", "arrow_down-normal.svg", "arrow_down-disabled.svg"}) {
        // The pixmap itself is thrown away; the call is made for the cache entry it leaves. A
        // failed load is ignored here, and a later request for the same path tries again.
        QPixmap pixmap;
        cachedSkinPixmap(componentImagePath(file), pixmap);
    }
}

bool cachedSkinPixmap(const QString& path, QPixmap& pixmap)
{
    if (QPixmapCache::find(path, &pixmap))
        return true;
    // A failure leaves nothing in the cache, so the next call tries to load again instead of
    // remembering the miss.
    if (!loadPixmap(pixmap, path))
        return false;
    // The result of the insertion does not matter to the caller: the pixmap is already loaded, and
    // if the cache drops the entry it is simply loaded again.
    QPixmapCache::insert(path, pixmap);
    return true;
}

void drawLightenedImage(QPainter* painter, const QString& path, int factor, const QPointF& centre)
{
    if (!painter)
        return;
    // The recoloured image is kept beside the image itself, keyed by the
    // factor, so a paint only converts it once.
    const QString key = QStringLiteral("pelor-lightened:%1:%2").arg(factor).arg(path);
    QPixmap lightened;
    if (!QPixmapCache::find(key, &lightened)) {
        QPixmap source;
        if (!cachedSkinPixmap(path, source))
            return;
        // This format gives 32 bits per pixel with colour not multiplied by alpha, which the QRgb
        // access and the colour arithmetic below both rely on.
        QImage image = source.toImage().convertToFormat(QImage::Format_ARGB32);
        if (factor != 100) {
            for (int y = 0; y < image.height(); ++y) {
                auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
                // Lightening scales the brightness and keeps the alpha, so soft edges stay soft:
                // at 150 a grey of 100 becomes 150, while black stays black.
                for (int x = 0; x < image.width(); ++x)
                    line[x] = QColor::fromRgba(line[x]).lighter(factor).rgba();
            }
        }
        lightened = QPixmap::fromImage(image);
        QPixmapCache::insert(key, lightened);
    }
    // The corner is rounded to whole pixels to avoid resampling: an image 9 wide centred on 20
    // would start at 15.5 and is drawn from 16.
    const QPoint topLeft(qRound(centre.x() - lightened.width() / 2.0), qRound(centre.y() - lightened.height() / 2.0));
    painter->drawPixmap(topLeft, lightened);
}

void qDrawStylePanel(QPainter* painter, const QRect& rect, const QPalette& palette, QFrame::Shadow shadow,
                     int lineWidth, const QBrush* fill, double radius)
{
    // An empty rectangle is skipped silently, whereas a negative size passes this test and, with a
    // rounded corner, is warned about below.
    if (!painter || rect.width() == 0 || rect.height() == 0)
        return;
    // Square corners are left to Qt's own panel routines, which take the line width and fill as
    // given.
    if (radius == 0) {
        if (shadow != QFrame::Plain)
            qDrawShadePanel(painter, rect, palette, shadow == QFrame::Sunken, lineWidth, fill);
        else
            qDrawPlainRect(painter, rect, palette.color(QPalette::Midlight), lineWidth, fill);
        return;
    }
    // This only warns; drawing goes on with the values as they are.
    if (rect.width() < 0 || rect.height() < 0 || lineWidth < 0)
        qWarning("qDrawStylePanel: Invalid parameters");

    // On a device of another pixel ratio the panel is drawn in device pixels,
    // so the line width stays whole there; the rectangle and the radius are
    // carried into device pixels with it, so the panel keeps its place.
    const QPaintDevice* device = painter->device();
    const double ratio = device ? device->devicePixelRatioF() : 1.0;
    const bool rescale = !qFuzzyCompare(ratio, 1.0);
    QRect area = rect;
    if (rescale) {
        painter->save();
        painter->scale(1.0 / ratio, 1.0 / ratio);
        // At a ratio of 1.5 a line of 1 becomes 2 device pixels. The painter's scale is divided by
        // the ratio just before, so these enlarged numbers come out at the intended size.
        lineWidth = qRound(ratio * lineWidth);
        area = QRect(qRound(rect.x() * ratio), qRound(rect.y() * ratio), qRound(rect.width() * ratio),
                     qRound(rect.height() * ratio));
        radius *= ratio;
    }

    const QPen oldPen = painter->pen();
    const QBrush oldBrush = painter->brush();
    const bool oldAntialias = painter->testRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::Antialiasing, true);

    const double half = lineWidth / 2.0;
    // A stroke is centred on its path, so moving the path in by half the line width keeps the
    // outer edge on the rectangle: a width of 2 moves it in by 1.
    const QRectF stroke = QRectF(area).adjusted(half, half, -half, -half);
    painter->setBrush(fill ? *fill : QBrush(Qt::NoBrush));

    if (shadow == QFrame::Plain) {
        painter->setPen(QPen(palette.color(QPalette::Midlight), lineWidth));
        painter->drawRoundedRect(stroke, radius, radius);
    } else {
        // Light appears to come from the top left: a raised panel is light there and dark at the
        // bottom right, and a sunken one swaps the two.
        const bool sunken = shadow == QFrame::Sunken;
        const QColor topLeft = palette.color(sunken ? QPalette::Dark : QPalette::Light);
        const QColor bottomRight = palette.color(sunken ? QPalette::Light : QPalette::Dark);
        if (fill) {
            QPainterPath path;
            path.addRoundedRect(stroke, radius, radius);
            // The fill goes down first so that the edges drawn afterwards lie on top of it.
            painter->fillPath(path, *fill);
            painter->setBrush(Qt::NoBrush);
        }
        const double x = stroke.x(), y = stroke.y(), w = stroke.width(), h = stroke.height();
        // The straight edges use the truncated radius and the arcs the full one. With 6.5 the
        // lines start at 6 and the arcs end at 6.5, so they overlap slightly and leave no gap.
        const int r = int(radius);
        const double d = 2 * radius;

        painter->setPen(QPen(topLeft, lineWidth));
        painter->drawLine(QPointF(x + r, y), QPointF(x + w - r, y));
        painter->drawLine(QPointF(x, y + r), QPointF(x, y + h - r));
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock, so
        // this runs from the top to the left side.
        painter->drawArc(QRectF(x, y, d, d), 90 * 16, 90 * 16);

        painter->setPen(QPen(bottomRight, lineWidth));
        painter->drawLine(QPointF(x + r, y + h), QPointF(x + w - r, y + h));
        painter->drawLine(QPointF(x + w, y + r), QPointF(x + w, y + h - r));
        painter->drawArc(QRectF(x + w - d, y + h - d, d, d), -90 * 16, 90 * 16);

        // The top right and bottom left corners join edges of different colours, so each is
        // stroked with a gradient running from the end of one edge to the start of the other.
        QLinearGradient topRight(QPointF(x + w - r, y), QPointF(x + w, y + r));
        topRight.setColorAt(0, topLeft);
        topRight.setColorAt(1, bottomRight);
        painter->setPen(QPen(QBrush(topRight), lineWidth));
        painter->drawArc(QRectF(x + w - d, y, d, d), 0, 90 * 16);

        QLinearGradient bottomLeft(QPointF(x, y + h - r), QPointF(x + r, y + h));
        bottomLeft.setColorAt(0, topLeft);
        bottomLeft.setColorAt(1, bottomRight);
        painter->setPen(QPen(QBrush(bottomLeft), lineWidth));
        painter->drawArc(QRectF(x, y + h - d, d, d), 180 * 16, 90 * 16);
    }

    // These settings are put back by hand because the painter is saved only when rescaling; the
    // restore below then also undoes the scale.
    painter->setPen(oldPen);
    painter->setBrush(oldBrush);
    painter->setRenderHint(QPainter::Antialiasing, oldAntialias);
    if (rescale)
        painter->restore();
}

} // namespace Pelor::Style

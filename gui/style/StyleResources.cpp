/*
 * Turns icon, image and cursor names into Qt pixmaps and icons, at the interface scale or at a
 * size the caller asks for. A relative icon name goes through iconByPrefix to a StyleIconEngine,
 * while loadIconForEngine walks the style folders and hands full base paths to iconByPrefixAbs.
 * That function picks one of three file layouts, and the matching builder fills the states of a
 * QIcon, mostly replacing a missing image by a neighbouring state. The only state kept between
 * calls is the one-time registration of the compiled-in resources, which has to happen before a
 * path inside them can be opened.
 */
#include "gui/style/StyleResources.h"

#include "gui/style/StyleAids.h"
#include "gui/style/StyleIconEngine.h"
#include "gui/style/StyleScaling.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QStyle>
#include <QSvgRenderer>
#include <QVariant>

#include <memory>

// The resource file's initializer is a global symbol: it is called from
// outside any namespace.
static void initStyleResourceFile()
{
    Q_INIT_RESOURCE(styles);
}

namespace Pelor::Style {
namespace StyleResourceFiles {
namespace {

// A requested size counts only when it has an area; anything else asks for
// the natural size.
bool hasArea(const QSize& size)
{
    return size.width() > 0 && size.height() > 0;
}

// A drive form such as "C:/pics/open" is absolute and "toolbar/open" is relative; only relative
// icon names follow the application style.
bool isAbsoluteName(const QString& name)
{
    if (name.isEmpty())
        return false;
    const QChar first = name.at(0);
    if (first == QLatin1Char('$') || first == QLatin1Char('/') || first == QLatin1Char(':') ||
        first == QLatin1Char('\\'))
        return true;
    return name.size() > 1 && name.at(1) == QLatin1Char(':');
}

// The folders an icon is looked for in after the application style's own,
// by the style's name: each style falls back to the ones its look derives
// from, the skin style last.
QStringList fallbackIconFolders(const QString& styleName)
{
    const QString gray = QStringLiteral(":/Styles/ModernGray/");
    const QString modern = QStringLiteral(":/Styles/ModernStyle/");
    const QString dark = QStringLiteral(":/Styles/DarkStyle/");
    const QString mid = QStringLiteral(":/Styles/MidStyle/");
    const QString skin = QStringLiteral(":/Styles/PelorStyle/");
    if (styleName == QLatin1String("ModernDarkShadow") || styleName == QLatin1String("ModernMidShadow"))
        return {gray, dark, mid, skin};
    if (styleName == QLatin1String("ModernLightShadow"))
        return {modern, skin};
    if (styleName == QLatin1String("ModernGray"))
        return {dark, mid, skin};
    if (styleName == QLatin1String("MidStyle"))
        return {dark, skin};
    // The list is empty because the skin folder, last in the other lists, already carries this
    // style's own name.
    if (styleName == QLatin1String("PelorStyle"))
        return {};
    return {skin};
}

// One SVG state image of an icon: null when the file is missing or does not
// load; `failed` tells the second case.
QPixmap renderSvgFile(const QString& path, const QSize& size, double scale, bool* failed = nullptr)
{
    if (failed)
        *failed = false;
    if (!QFile::exists(path))
        return QPixmap();
    QSvgRenderer renderer(path);
    // A file that exists but does not parse is the one case that raises the flag; a missing file
    // leaves it false, so svgSetIcon stays quiet about it.
    if (!renderer.isValid()) {
        if (failed)
            *failed = true;
        return QPixmap();
    }
    return renderSvgPixmap(renderer, size, scale);
}

// Calls are chained so that a gap is filled from the nearest state: with neither a hovered nor a
// clicked file, hovered becomes normal and clicked then becomes that hovered, so both show the
// normal image.
QPixmap orElse(const QPixmap& pixmap, const QPixmap& fallback)
{
    return pixmap.isNull() ? fallback : pixmap;
}

QIcon svgSetIcon(const QString& base, const QSize& size, double scale, bool warn)
{
    const QString normalPath = base + QLatin1String("-normal.svg");
    QSvgRenderer normalRenderer(normalPath);
    if (!normalRenderer.isValid()) {
        if (warn)
            qWarning("Style::iconByPrefixAbsSvg('%s') is failed\n", qPrintable(normalPath));
        return QIcon();
    }
    QIcon icon;
    const QPixmap normal = renderSvgPixmap(normalRenderer, size, scale);
    const QPixmap hovered = orElse(renderSvgFile(base + QLatin1String("-normal-hovered.svg"), size, scale), normal);
    const QPixmap clicked = orElse(renderSvgFile(base + QLatin1String("-normal-clicked.svg"), size, scale), hovered);
    // The disabled look is not borrowed unchanged: without a file of its own it is the normal
    // image at a quarter of its opacity. The raster builders make no such copy.
    const QPixmap disabled =
        orElse(renderSvgFile(base + QLatin1String("-normal-disabled.svg"), size, scale), fadePixmap(normal, 0.25));
    icon.addPixmap(normal, QIcon::Normal, QIcon::Off);
    icon.addPixmap(hovered, QIcon::Active, QIcon::Off);
    icon.addPixmap(clicked, QIcon::Selected, QIcon::Off);
    icon.addPixmap(disabled, QIcon::Disabled, QIcon::Off);

    const QString checkedPath = base + QLatin1String("-checked.svg");
    bool checkedFailed = false;
    const QPixmap checked = renderSvgFile(checkedPath, size, scale, &checkedFailed);
    if (checked.isNull()) {
        // Without a checked image the pressed look stands for "on".
        icon.addPixmap(clicked, QIcon::Active, QIcon::On);
        if (checkedFailed && warn)
            qWarning("Style::iconByPrefixAbsSvg('%s') is failed\n", qPrintable(checkedPath));
        return icon;
    }
    const QPixmap checkedHovered =
        orElse(renderSvgFile(base + QLatin1String("-checked-hovered.svg"), size, scale), checked);
    const QPixmap checkedClicked =
        orElse(renderSvgFile(base + QLatin1String("-checked-clicked.svg"), size, scale), checkedHovered);
    const QPixmap checkedDisabled =
        orElse(renderSvgFile(base + QLatin1String("-checked-disabled.svg"), size, scale), fadePixmap(checked, 0.25));
    icon.addPixmap(checked, QIcon::Normal, QIcon::On);
    icon.addPixmap(checkedHovered, QIcon::Active, QIcon::On);
    icon.addPixmap(checkedClicked, QIcon::Selected, QIcon::On);
    icon.addPixmap(checkedDisabled, QIcon::Disabled, QIcon::On);
    return icon;
}

// Builds an icon around the plain ".png" image, which the caller has already loaded and found not
// null. The clicked image serves as the "on" picture.
QIcon singleRasterIcon(const QPixmap& normal, const QString& base, const QSize& size, double scale)
{
    const QPixmap hover = orElse(loadRasterPixmap(base + QLatin1String("-hover.png"), size, scale), normal);
    const QPixmap clicked = orElse(loadRasterPixmap(base + QLatin1String("-clicked.png"), size, scale), hover);
    const QPixmap disabled = loadRasterPixmap(base + QLatin1String("-disabled.png"), size, scale);
    QIcon icon;
    icon.addPixmap(normal, QIcon::Normal, QIcon::Off);
    icon.addPixmap(hover, QIcon::Active, QIcon::Off);
    icon.addPixmap(clicked, QIcon::Active, QIcon::On);
    // If the file is missing the state stays unset, and QIcon derives a disabled picture from the
    // normal one when it is asked for one.
    if (!disabled.isNull())
        icon.addPixmap(disabled, QIcon::Disabled, QIcon::Off);
    return icon;
}

QIcon rasterSetIcon(const QPixmap& normal, const QString& base, const QSize& size, double scale)
{
    const auto load = [&](const char* suffix) { return loadRasterPixmap(base + QLatin1String(suffix), size, scale); };
    const QPixmap hovered = orElse(load("-normal-hovered.png"), normal);
    const QPixmap clicked = orElse(load("-normal-clicked.png"), hovered);
    const QPixmap disabled = load("-normal-disabled.png");
    QIcon icon;
    icon.addPixmap(normal, QIcon::Normal, QIcon::Off);
    icon.addPixmap(hovered, QIcon::Active, QIcon::Off);
    icon.addPixmap(clicked, QIcon::Selected, QIcon::Off);
    if (!disabled.isNull())
        icon.addPixmap(disabled, QIcon::Disabled, QIcon::Off);

    const QPixmap checked = load("-checked.png");
    if (checked.isNull()) {
        icon.addPixmap(clicked, QIcon::Active, QIcon::On);
        return icon;
    }
    const QPixmap checkedHovered = orElse(load("-checked-hovered.png"), checked);
    const QPixmap checkedClicked = orElse(load("-checked-clicked.png"), checkedHovered);
    const QPixmap checkedDisabled = load("-checked-disabled.png");
    icon.addPixmap(checked, QIcon::Normal, QIcon::On);
    icon.addPixmap(checkedHovered, QIcon::Active, QIcon::On);
    icon.addPixmap(checkedClicked, QIcon::Selected, QIcon::On);
    if (!checkedDisabled.isNull())
        icon.addPixmap(checkedDisabled, QIcon::Disabled, QIcon::On);
    return icon;
}

} // namespace
} // namespace StyleResourceFiles

void registerStyleResources()
{
    // A function-local static is initialised exactly once, even when several threads arrive
    // together, so later calls do not run the initializer again.
    static const bool registered = [] {
        initStyleResourceFile();
        return true;
    }();
    (void)registered;
}

bool loadPixmap(QPixmap& pixmap, const QString& path, const QSize& size)
{
    // Styles look in their own folder before falling back to another; a
    // missing file is an ordinary miss, not something to warn about.
    if (path.isEmpty() || !QFile::exists(path)) {
        // As a failed raster load does, a missing raster image leaves no
        // picture; a missing SVG leaves the pixmap as it was.
        if (!path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive))
            pixmap = QPixmap();
        return false;
    }
    // An explicit size is taken as final pixels, so the interface scale is left out. At a scale of
    // 1.5 an SVG of natural size 16x16 comes out 24x24 without a size, but 20x20 when 20x20 is
    // asked for.
    const double scale = StyleResourceFiles::hasArea(size) ? 1.0 : uiScale();
    if (path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)) {
        QSvgRenderer renderer(path);
        if (!renderer.isValid())
            return false;
        pixmap = renderSvgPixmap(renderer, size, scale);
    } else {
        pixmap = loadRasterPixmap(path, size, scale);
    }
    return !pixmap.isNull();
}

QPixmap renderSvgPixmap(QSvgRenderer& renderer, const QSize& size, double scale)
{
    const QSize base = StyleResourceFiles::hasArea(size) ? size : renderer.defaultSize();
    // Lengths are truncated, not rounded: 15 pixels at 1.25 are 18.75 and become 18. A tiny scale
    // can thus reach 0, and a renderer may have an empty default size; both end in a null pixmap.
    const QSize target(int(scale * base.width()), int(scale * base.height()));
    if (target.width() <= 0 || target.height() <= 0)
        return QPixmap();
    QImage image(target, QImage::Format_ARGB32);
    if (image.isNull())
        return QPixmap();
    // A new QImage holds undefined pixels, so without this fill the parts the SVG does not cover
    // would show garbage.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    renderer.render(&painter);
    painter.end();
    return QPixmap::fromImage(image);
}

QPixmap loadRasterPixmap(const QString& path, const QSize& size, double scale)
{
    QPixmap pixmap(path);
    if (scale == 1.0 || pixmap.isNull())
        return pixmap;
    // With a size the image is stretched to fit: a 100x50 file asked for at 16x16 and scale 1.5
    // becomes 24x24. Without one the width follows the height, so a 40x20 file becomes 60x30.
    if (StyleResourceFiles::hasArea(size))
        return pixmap.scaled(int(scale * size.width()), int(scale * size.height()), Qt::IgnoreAspectRatio,
                             Qt::SmoothTransformation);
    return pixmap.scaledToHeight(int(scale * pixmap.height()), Qt::SmoothTransformation);
}

QPixmap fadePixmap(const QPixmap& pixmap, double opacity)
{
    if (pixmap.isNull())
        return pixmap;
    QImage image(pixmap.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setOpacity(opacity);
    painter.drawPixmap(0, 0, pixmap);
    painter.end();
    return QPixmap::fromImage(image);
}

QCursor styleCursor(const char* name, int hotX, int hotY, const QSize& size)
{
    const QString path = QStringLiteral(":/cursors/") + QString::fromUtf8(name ? name : "");
    const QSize wanted = (size.width() < 0 || size.height() < 0) ? QSize() : size;
    QPixmap pixmap;
    if (!loadPixmap(pixmap, path, wanted) || pixmap.isNull())
        return QCursor(Qt::ArrowCursor);
    return QCursor(pixmap, hotX, hotY);
}

QString styleRelativePath(const QString& name)
{
    if (name.isEmpty() || StyleResourceFiles::isAbsoluteName(name))
        return name;
    // The two parts are joined without a separator, so the folder has to end in a slash, as the
    // fallback folders do.
    return applicationStyleResourcePath() + name;
}

QIcon iconByPrefix(const QString& name, const QSize& size)
{
    if (name.isEmpty() || StyleResourceFiles::isAbsoluteName(name))
        return iconByPrefixAbs(name, size, true);
    // The unique_ptr owns the engine until QIcon takes it over through release(). The early return
    // below therefore frees it, and the caller gets a plain null icon it can test for.
    auto engine = std::make_unique<StyleIconEngine>(name, size);
    if (engine->resolvedIcon().isNull())
        return QIcon();
    return QIcon(engine.release());
}

QIcon iconByPrefixAbs(const QString& basePath, const QSize& size, bool warn)
{
    if (basePath.isEmpty())
        return QIcon();
    const double scale = uiScale();
    // The mere presence of this file settles the choice: a broken normal SVG gives a null icon for
    // this base path and the PNG files are not tried.
    if (QFile::exists(basePath + QLatin1String("-normal.svg")))
        return StyleResourceFiles::svgSetIcon(basePath, size, scale, warn);

    // The plain image is tried before the "-normal" one, so where both exist the single layout
    // wins and the raster set is not used.
    const QPixmap single = loadRasterPixmap(basePath + QLatin1String(".png"), size, scale);
    if (!single.isNull())
        return StyleResourceFiles::singleRasterIcon(single, basePath, size, scale);
    const QPixmap normal = loadRasterPixmap(basePath + QLatin1String("-normal.png"), size, scale);
    if (!normal.isNull())
        return StyleResourceFiles::rasterSetIcon(normal, basePath, size, scale);

    if (warn)
        qWarning("Style::iconByPrefixAbs('%s') is failed\n", qPrintable(basePath + QLatin1String("-normal.*")));
    return QIcon();
}

QIcon loadIconForEngine(const QString& name, const QSize& size)
{
    QStringList folders{applicationStyleResourcePath()};
    folders += StyleResourceFiles::fallbackIconFolders(applicationStyleName());
    for (const QString& folder : folders) {
        // A style without a folder of its own (not one of the program's)
        // has nothing to look in but the fallbacks.
        if (folder.isEmpty())
            continue;
        // Warnings are off because a miss in one folder is expected; the warning after the loop
        // reports that no folder had the icon. The first hit supplies the whole icon: states it
        // lacks are not looked up in later folders.
        QIcon icon = iconByPrefixAbs(folder + name, size, false);
        if (!icon.isNull())
            return icon;
    }
    qWarning("Style::loadIconForEngine('%s') is failed\n", qPrintable(name));
    return QIcon();
}

void setButtonShape(QWidget* widget, const char* shape)
{
    if (!widget)
        return;
    widget->setProperty("pelorShape", QString::fromUtf8(shape ? shape : ""));
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        // The 512 pixels below are only an upper bound: actualSize does not return more than it is
        // asked for, so the button takes the icon's real size up to that limit.
        const QIcon icon = button->icon();
        if (!icon.isNull())
            button->setIconSize(icon.actualSize(QSize(512, 512), QIcon::Normal, QIcon::Off));
    }
}

void setButtonIcon(QAbstractButton* button, const char* icon, const char* shape, const QSize& size)
{
    if (!button)
        return;
    // A null name is treated as an empty one, which iconByPrefix turns into a null icon, so this
    // call can also remove a button's picture.
    const QString name = QString::fromUtf8(icon ? icon : "");
    button->setProperty("pelorShape", QString::fromUtf8(shape ? shape : ""));
    button->setProperty("pelorIcon", name);
    if (StyleResourceFiles::hasArea(size))
        button->setProperty("pelorIconSize", size);
    button->setIcon(iconByPrefix(name, size));
}

QIcon applicationIcon()
{
    registerStyleResources();
    QSvgRenderer renderer(QStringLiteral(":/icons/canvora.svg"));
    QIcon icon;
    if (!renderer.isValid())
        return icon;
    // Each side is an exact pixel count, hence the fixed scale of 1.0: the interface scale must
    // not change the sizes offered.
    for (int side : {16, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(renderSvgPixmap(renderer, QSize(side, side), 1.0));
    return icon;
}

} // namespace Pelor::Style

#include "tools/stylegallery/GallerySheet.h"

#include "tools/stylegallery/GalleryRows.h"

#include "gui/style/PelorStyle.h"
#include "gui/style/StyleScaling.h"
#include "gui/style/StyleSetup.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace Pelor::StyleGallery {

namespace {

CellObserver g_observer = nullptr;

// An icon drawn here, so that every style shows the same picture.
QIcon galleryIcon(double scale)
{
    QIcon icon;
    for (int side : {16, 24, 32}) {
        const int px = int(std::lround(side * scale));
        QPixmap pixmap(px, px);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(40, 120, 220));
        p.drawEllipse(QRectF(px * 0.08, px * 0.08, px * 0.84, px * 0.84));
        p.setBrush(QColor(250, 200, 40));
        p.drawRect(QRectF(px * 0.38, px * 0.22, px * 0.24, px * 0.56));
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

// Where a cell's drawing reached: whether anything was drawn inside the
// control's rectangle, and how far the drawing went past each of its edges.
struct CellCheck {
    bool drawnInside = false;
    int left = 0, top = 0, right = 0, bottom = 0;
    bool outside() const { return left > 0 || top > 0 || right > 0 || bottom > 0; }
};

// Outside the control's rectangle a pixel counts as drawn only when a channel
// differs from the background by more than this: the faint coverage an
// antialiased curve leaves on the pixel row beside the line it stays inside
// is not a drawing past the edge. Inside, any difference counts (panels a
// few levels off the window colour are drawn on purpose).
constexpr int kOutsideThreshold = 8;

int difference(QRgb pixel, QRgb background)
{
    return std::max({std::abs(qRed(pixel) - qRed(background)), std::abs(qGreen(pixel) - qGreen(background)),
                     std::abs(qBlue(pixel) - qBlue(background)), std::abs(qAlpha(pixel) - qAlpha(background))});
}

CellCheck checkCell(const QImage& image, const QRect& content, QRgb background)
{
    CellCheck check;
    int minX = image.width(), minY = image.height(), maxX = -1, maxY = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int d = difference(line[x], background);
            if (d == 0)
                continue;
            if (content.contains(x, y)) {
                check.drawnInside = true;
                continue;
            }
            if (d <= kOutsideThreshold)
                continue;
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
        }
    }
    if (maxX >= 0) {
        check.left = std::max(0, content.left() - minX);
        check.top = std::max(0, content.top() - minY);
        check.right = std::max(0, maxX - content.right());
        check.bottom = std::max(0, maxY - content.bottom());
    }
    return check;
}

QString outsideText(const CellCheck& c)
{
    QStringList sides;
    if (c.left)
        sides << QStringLiteral("left %1").arg(c.left);
    if (c.top)
        sides << QStringLiteral("top %1").arg(c.top);
    if (c.right)
        sides << QStringLiteral("right %1").arg(c.right);
    if (c.bottom)
        sides << QStringLiteral("bottom %1").arg(c.bottom);
    return QStringLiteral("draws outside its rectangle (px past the edge: %1)").arg(sides.join(QStringLiteral(", ")));
}

// Short ticks just outside the corners of the control's rectangle.
void drawCornerTicks(QPainter& p, const QRect& r, int length)
{
    p.save();
    p.setPen(QPen(QColor(0, 200, 255), 1));
    const int l = r.left() - 1, t = r.top() - 1, rr = r.right() + 1, b = r.bottom() + 1;
    p.drawLine(l - length, t, l - 1, t);
    p.drawLine(l, t - length, l, t - 1);
    p.drawLine(rr + 1, t, rr + length, t);
    p.drawLine(rr, t - length, rr, t - 1);
    p.drawLine(l - length, b, l - 1, b);
    p.drawLine(l, b + 1, l, b + length);
    p.drawLine(rr + 1, b, rr + length, b);
    p.drawLine(rr, b + 1, rr, b + length);
    p.restore();
}

} // namespace

void setCellObserver(CellObserver observer)
{
    g_observer = observer;
}

Sheet renderSheet(const QString& styleName, double scale)
{
    // Each sheet starts from the application font the program started with:
    // a style outside the family (PelorOldStyle) does not undo the font
    // scaling of the style installed before it.
    static const QFont startFont = QApplication::font();
    QApplication::setFont(startFont);
    Pelor::Style::applyStyle(Pelor::Style::createStyle(styleName), scale);
    if (auto* pelor = qobject_cast<Pelor::Style::PelorStyle*>(QApplication::style());
        pelor && pelor->scale() != scale) {
        // The screen caps the interface scale (Qt's offscreen screen allows
        // only 1.0); the gallery draws at the scale asked for all the same.
        pelor->setScale(scale);
        QPixmapCache::clear();
        Pelor::Style::applyFontScale(qApp);
    }

    GalleryContext context;
    context.scale = scale;
    context.icon = galleryIcon(scale);
    QWidget host;
    host.setObjectName(QStringLiteral("StyleGalleryHost"));
    host.resize(context.px(700), context.px(500));
    host.show();
    QApplication::setActiveWindow(&host);
    context.host = &host;

    GalleryRows rows = standardRows();
    // The program's own elements and widgets belong to the family; a style outside it
    // (PelorOldStyle, over Qt's platform style) has none of them.
    if (qobject_cast<Pelor::Style::PelorStyle*>(QApplication::style())) {
        GalleryRows custom = customRows();
        std::move(custom.begin(), custom.end(), std::back_inserter(rows));
        GalleryRows widgets = widgetRows();
        std::move(widgets.begin(), widgets.end(), std::back_inserter(rows));
    }

    QFont labelFont(QStringLiteral("DejaVu Sans"));
    labelFont.setPixelSize(context.px(10));
    QFont titleFont = labelFont;
    titleFont.setPixelSize(context.px(14));
    titleFont.setBold(true);
    const QFontMetrics labelMetrics(labelFont);

    const int margin = context.px(8);
    const int gap = context.px(4);
    const int labelHeight = labelMetrics.height() + context.px(2);
    QList<QSize> sizes;
    int widest = context.px(150);
    for (auto& row : rows) {
        sizes << row->contentSize(context);
        widest = std::max(widest, sizes.last().width() + 2 * margin);
    }
    const int columns = int(std::size(kCellStates));
    const int titleHeight = context.px(40);
    int height = titleHeight;
    for (const QSize& s : sizes)
        height += labelHeight + s.height() + 2 * margin + gap;
    const int width = gap + columns * (widest + gap);

    const QRgb background = QApplication::palette().color(QPalette::Active, QPalette::Window).rgba();
    Sheet sheet;
    sheet.image = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
    sheet.image.fill(QColor(88, 88, 92));
    QPainter sheetPainter(&sheet.image);
    sheetPainter.setPen(Qt::white);
    sheetPainter.setFont(titleFont);
    sheetPainter.drawText(QRect(gap, 0, width - 2 * gap, context.px(22)), Qt::AlignLeft | Qt::AlignVCenter,
                          QStringLiteral("%1 at scale %2").arg(styleName, QString::number(scale)));
    sheetPainter.setFont(labelFont);
    sheetPainter.drawText(QRect(gap, context.px(22), width - 2 * gap, context.px(16)), Qt::AlignLeft | Qt::AlignVCenter,
                          QStringLiteral("Blue ticks mark each control's rectangle. A red label: the control drew "
                                         "nothing, or drew outside its rectangle."));

    int y = titleHeight;
    for (size_t r = 0; r < rows.size(); ++r) {
        GalleryRow& row = *rows[r];
        const QSize content = sizes[int(r)];
        const QRect inner(margin, margin, content.width(), content.height());
        for (int c = 0; c < columns; ++c) {
            const CellState state = kCellStates[c];
            if (g_observer)
                g_observer(row.name(), stateName(state));
            QImage cell(content + QSize(2 * margin, 2 * margin), QImage::Format_ARGB32_Premultiplied);
            cell.fill(QColor::fromRgba(background));
            {
                QPainter p(&cell);
                if (row.clippedByWidget()) {
                    // Drawn on an image of the control's size, as a widget
                    // draws on itself: a clip the style sets cannot reach
                    // past it.
                    QImage own(inner.size(), QImage::Format_ARGB32_Premultiplied);
                    own.fill(QColor::fromRgba(background));
                    {
                        QPainter ownPainter(&own);
                        ownPainter.translate(-inner.topLeft());
                        row.paint(ownPainter, inner, state, context);
                    }
                    p.drawImage(inner.topLeft(), own);
                } else {
                    row.paint(p, inner, state, context);
                }
            }
            const CellCheck check = checkCell(cell, inner, background);
            QString fault;
            if (!check.drawnInside && !row.expectEmpty())
                fault = QStringLiteral("draws nothing");
            else if (check.drawnInside && row.expectEmpty())
                fault = QStringLiteral("draws, where nothing is expected");
            if (check.outside())
                fault = fault.isEmpty() ? outsideText(check) : fault + QStringLiteral("; ") + outsideText(check);
            if (!fault.isEmpty())
                sheet.faults.append({row.name(), stateName(state), fault});

            const int x = gap + c * (widest + gap);
            sheetPainter.drawImage(x, y + labelHeight, cell);
            drawCornerTicks(sheetPainter, inner.translated(x, y + labelHeight), std::max(2, margin / 2));
            sheetPainter.setPen(fault.isEmpty() ? QColor(235, 235, 235) : QColor(255, 90, 90));
            const QString label = labelMetrics.elidedText(
                QStringLiteral("%1 \u00b7 %2").arg(row.name(), stateName(state)), Qt::ElideMiddle, widest);
            sheetPainter.drawText(QRect(x, y, widest, labelHeight), Qt::AlignLeft | Qt::AlignVCenter, label);
        }
        y += labelHeight + content.height() + 2 * margin + gap;
    }
    sheetPainter.end();
    return sheet;
}

} // namespace Pelor::StyleGallery

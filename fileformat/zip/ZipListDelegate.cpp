/*
 * Draws one list item as a frame with a thumbnail inside it, or hands the item to QItemDelegate
 * when the model gives no image. Painting goes through three pure geometry steps: the item
 * rectangle yields the decoration rectangle, and that yields both the frame's line and the
 * picture's target. The margin and pen width they take are fixed at construction.
 */
#include "fileformat/zip/ZipListDelegate.h"

#include "gui/style/StyleSetup.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <cmath>

namespace Pelor::ZipViewer {

// The scale is read once here, so a later change reaches only delegates built after it. At scale
// 1.25 the margin is 8 (from 7.5) and the pen 5.
cListDelegate::cListDelegate(QObject* parent)
    : QItemDelegate(parent), margin_(int(std::round(6.0 * Pelor::Style::uiScale()))),
      penWidth_(int(std::round(4.0 * Pelor::Style::uiScale())))
{
}

QSize cListDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return option.decorationSize + QSize(margin_, margin_);
}

QRect cListDelegate::decorationRect(const QStyleOptionViewItem& option)
{
    const QRect item = option.rect;
    int left = item.left(), top = item.top(), right = item.right(), bottom = item.bottom();
    // The spare space is what the item has beyond the decoration; halves are split as n / 2 and n
    // - n / 2, so an odd 7 becomes 3 and 4 and the result keeps the exact decoration size.
    const int dw = item.width() - option.decorationSize.width();
    const int dh = item.height() - option.decorationSize.height();
    switch (option.decorationPosition) {
    case QStyleOptionViewItem::Left:
        top += dh / 2;
        right -= dw;
        bottom -= dh - dh / 2;
        break;
    case QStyleOptionViewItem::Right:
        left += dw;
        top += dh / 2;
        bottom -= dh - dh / 2;
        break;
    case QStyleOptionViewItem::Top:
        left += dw / 2;
        right -= dw - dw / 2;
        bottom -= dh;
        break;
    case QStyleOptionViewItem::Bottom:
        left += dw / 2;
        top += dh;
        right -= dw - dw / 2;
        break;
    }
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

QRect cListDelegate::frameRect(const QRect& decoration, int penWidth)
{
    // The pen straddles its line, so the inset keeps the stroke inside: with pen 4, a decoration
    // spanning 0 to 99 gives a line rectangle spanning 2 to 97.
    const int half = penWidth / 2;
    return QRect(QPoint(decoration.left() + half, decoration.top() + half),
                 QPoint(decoration.right() - half, decoration.bottom() - half));
}

QRect cListDelegate::pictureRect(const QRect& decoration, int margin, const QSize& picture)
{
    const int w = decoration.width() - 2 * margin;
    const int h = decoration.height() - 2 * margin;
    QSize size = picture;
    // With a 100x100 decoration and margin 6 the room is 88x88: a 256x128 picture becomes 88x44 at
    // offset (6, 28).
    if (w > 0 && h > 0 && (size.width() > w || size.height() > h))
        size = size.scaled(w, h, Qt::KeepAspectRatio);
    const int x = decoration.left() + margin + (w - size.width()) / 2;
    const int y = decoration.top() + margin + (h - size.height()) / 2;
    return QRect(QPoint(x, y), size);
}

void cListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QImage image =
        index.isValid() ? qvariant_cast<QImage>(index.model()->data(index, Qt::DecorationRole)) : QImage();
    if (image.isNull()) {
        QItemDelegate::paint(painter, option, index);
        return;
    }
    const QRect decoration = decorationRect(option);

    painter->save();
    const QPalette::ColorRole role = (option.state & QStyle::State_Selected) ? selectedRole_ : normalRole_;
    const QColor colour = option.palette.brush(option.palette.currentColorGroup(), role).color();
    painter->setPen(QPen(QBrush(colour, Qt::SolidPattern), penWidth_, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter->drawRect(frameRect(decoration, penWidth_));

    const QRect target = pictureRect(decoration, margin_, image.size());
    if (!target.isEmpty()) {
        // The window-to-viewport mapping does the scaling, so the frame must be drawn before it is
        // set; restore() then removes it for the next item.
        painter->setViewport(target);
        painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter->setWindow(image.rect());
        painter->drawImage(QPoint(0, 0), image);
    }
    painter->restore();
}

} // namespace Pelor::ZipViewer

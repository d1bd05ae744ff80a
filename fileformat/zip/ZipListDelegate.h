#pragma once

// Paints the items of a zip picture list as framed, centred thumbnails: a
// frame in the highlight colour (selected) or the base colour around the
// decoration rectangle, and the thumbnail inside a margin, shrunk to fit
// with its aspect ratio kept and never enlarged. Items without a thumbnail
// are painted as a plain item.

#include <QItemDelegate>

namespace Pelor::ZipViewer {

class cListDelegate : public QItemDelegate {
    Q_OBJECT
public:
    // Margin and frame width follow the interface scale (6 and 4 pixels at
    // scale 1, rounded half away from zero).
    explicit cListDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The decoration size plus the margin in each direction.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    int margin() const { return margin_; }
    int framePenWidth() const { return penWidth_; }

    // The rectangle of the decoration inside the item rectangle, by the
    // option's decoration position.
    static QRect decorationRect(const QStyleOptionViewItem& option);
    // The rectangle the frame is drawn along: the decoration rectangle inset
    // by half the pen width (rounded down).
    static QRect frameRect(const QRect& decoration, int penWidth);
    // Where a picture of the given size is drawn inside a decoration
    // rectangle with the given margin.
    static QRect pictureRect(const QRect& decoration, int margin, const QSize& picture);

private:
    int margin_;
    int penWidth_;
    QPalette::ColorRole selectedRole_ = QPalette::Highlight;
    QPalette::ColorRole normalRole_ = QPalette::Base;
};

} // namespace Pelor::ZipViewer

#pragma once

// Draws the entries of the gradient library's list: each entry's gradient as
// a small bar on the base (or highlight) colour.

#include <QAbstractItemDelegate>

namespace Pelor::GUI {

class GradientLibrary;

class GradientsDelegate : public QAbstractItemDelegate {
    Q_OBJECT
public:
    explicit GradientsDelegate(GradientLibrary* library);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    GradientLibrary* m_library;
};

} // namespace Pelor::GUI

/*
 * Paints each row of the gradient list by looking up the row's id in the library, so a repaint
 * shows the library's present entry.
 */
#include "gui/widgets/GradientsDelegate.h"

#include "gui/style/StyleScaling.h"
#include "gui/widgets/GradientEdit.h"
#include "gui/widgets/GradientLibrary.h"

#include <QPainter>

#include <cmath>

namespace Pelor::GUI {

GradientsDelegate::GradientsDelegate(GradientLibrary* library) : QAbstractItemDelegate(library), m_library(library)
{
}

void GradientsDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    painter->save();
    const bool enabled = option.state & QStyle::State_Enabled;
    const QPalette::ColorGroup group = enabled ? QPalette::Active : QPalette::Disabled;
    const QPalette::ColorRole role = (option.state & QStyle::State_Selected) ? QPalette::Highlight : QPalette::Base;
    painter->fillRect(option.rect, option.palette.brush(group, role).color());
    const int e = int(std::lround(2.0 * Style::uiScale()));
    if (m_library) {
        const int id = index.data(Qt::UserRole).toInt();
        // An id the library does not know is drawn as its current gradient. The inset leaves a rim
        // of background that shows the selection: 2 pixels at scale 1, 3 at 1.25.
        GradientEdit::drawGradient(painter, const_cast<QWidget*>(option.widget), m_library->gradient(id),
                                   option.rect.adjusted(e, e, -e, -e), enabled);
    }
    painter->restore();
}

QSize GradientsDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const
{
    const QVariant hint = index.data(Qt::SizeHintRole);
    // A size stored in the model wins over the scaled default, which is 150 by 30 at scale 1.5.
    if (hint.isValid())
        return hint.canConvert<QSize>() ? hint.toSize() : QSize(-1, -1);
    const double s = Style::uiScale();
    return QSize(int(std::lround(100 * s)), int(std::lround(20 * s)));
}

} // namespace Pelor::GUI

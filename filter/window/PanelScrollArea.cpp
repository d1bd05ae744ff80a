#include "filter/window/PanelScrollArea.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLayout>
#include <QLayoutItem>
#include <QMargins>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSizePolicy>
#include <QWidget>

#include <algorithm>

namespace {

// The smallest width a layout would give the panel: its own minimum where
// it sets one, else the one its contents ask for.
int minimumWidthOf(const QWidget* panel)
{
    return panel->minimumWidth() > 0 ? panel->minimumWidth() : panel->minimumSizeHint().width();
}

} // namespace

PanelScrollArea::PanelScrollArea(QWidget* parent)
    : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The area itself is not resizable: the panel's own minimum (a floor
    // for the tab page) is below what its options need, so the area sizes
    // the panel itself (fitPanel), never shorter than the panel asks for.
    setWidgetResizable(false);
    viewport()->setAutoFillBackground(false);
}

PanelScrollArea* PanelScrollArea::wrap(QWidget* panel)
{
    QWidget* page = panel ? panel->parentWidget() : nullptr;
    QLayout* layout = page ? page->layout() : nullptr;
    if (!layout || layout->indexOf(panel) < 0)
        return nullptr;
    auto* area = new PanelScrollArea(page);
    area->setObjectName(panel->objectName() + QStringLiteral("Scroll"));
    delete layout->replaceWidget(panel, area);
    area->setWidget(panel);
    // The area watches the panel from here on (setWidget); the page shows
    // through the panel too.
    panel->setAutoFillBackground(false);
    // A panel that grows fills the page as before; another one keeps its
    // height and the page's spacer takes the rest.
    area->setSizePolicy(QSizePolicy::Preferred, area->panelGrows() ? QSizePolicy::Expanding : QSizePolicy::Preferred);
    area->fitPanel();
    return area;
}

bool PanelScrollArea::panelGrows() const
{
    const QWidget* panel = widget();
    return panel && (QWidgetItem(const_cast<QWidget*>(panel)).expandingDirections() & Qt::Vertical);
}

QSize PanelScrollArea::sizeHint() const
{
    const QWidget* panel = widget();
    if (!panel)
        return QScrollArea::sizeHint();
    const int frame = 2 * frameWidth();
    const QSize hint = panel->sizeHint().expandedTo(panel->minimumSize()).boundedTo(panel->maximumSize());
    return hint + QSize(frame, frame);
}

QSize PanelScrollArea::minimumSizeHint() const
{
    const QWidget* panel = widget();
    if (!panel)
        return QScrollArea::minimumSizeHint();
    const int frame = 2 * frameWidth();
    const int lines = kMinimumLines * fontMetrics().lineSpacing();
    const int height = std::min(sizeHint().height() - frame, std::max(lines, verticalScrollBar()->minimumSizeHint().height()));
    return QSize(minimumWidthOf(panel) + frame, height + frame);
}

void PanelScrollArea::fitPanel()
{
    QWidget* panel = widget();
    if (!panel)
        return;
    // As wide as the view, as a layout gives a panel the room there is:
    // squeezed a little (by the scroll bar) rather than cut at its right.
    const int width = viewport()->width();
    // As high as the view, as a layout would make it, between what its
    // options need at least and the height it asks for (or more, where it
    // grows); below what they need it scrolls instead of being squeezed.
    int least = panel->minimumSizeHint().height();
    int most = panel->sizeHint().height();
    if (panel->hasHeightForWidth()) {
        // Text that wraps (a word-wrapped label) keeps the lines it takes
        // at this width; the other options give way down to their minimum.
        most = panel->heightForWidth(width);
        const QMargins margins = panel->contentsMargins();
        const int inner = panel->layout() ? panel->layout()->minimumHeightForWidth(width - margins.left() - margins.right()) : -1;
        least = inner >= 0 ? std::min(most, inner + margins.top() + margins.bottom()) : most;
    }
    if (panelGrows())
        most = std::max(most, viewport()->height());
    int height = std::clamp(viewport()->height(), least, std::max(least, most));
    height = std::clamp(height, panel->minimumHeight(), panel->maximumHeight());
    panel->resize(width, height);
}

bool PanelScrollArea::eventFilter(QObject* watched, QEvent* event)
{
    // The panel's options changed their sizes (an option shown or hidden):
    // it takes its new height, and the page its new hint.
    if (watched == widget() && event->type() == QEvent::LayoutRequest) {
        fitPanel();
        updateGeometry();
    }
    return QScrollArea::eventFilter(watched, event);
}

void PanelScrollArea::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    fitPanel();
}

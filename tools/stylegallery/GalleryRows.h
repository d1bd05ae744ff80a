#pragma once

// The rows of the style gallery: one row per control or custom style element,
// drawn once per state. A row either renders a live widget that was put in the
// state, or fills the widget's own option record and forces the state bits
// that a widget cannot be put in, then asks the installed style to draw it.

#include <QIcon>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStyle>

#include <functional>
#include <memory>
#include <vector>

class QPainter;
class QStyleOption;
class QWidget;

namespace Pelor::StyleGallery {

enum class CellState { Normal, Hover, Pressed, Checked, Disabled, Focus };

constexpr CellState kCellStates[] = {CellState::Normal,  CellState::Hover,    CellState::Pressed,
                                     CellState::Checked, CellState::Disabled, CellState::Focus};

QString stateName(CellState state);

// What every row draws with: the window that parents the rows' widgets (shown
// and active, so widgets in it can take the focus), the interface scale, and
// an icon that looks the same under every style.
struct GalleryContext {
    QWidget* host = nullptr;
    double scale = 1.0;
    QIcon icon;

    // A design length times the scale, rounded.
    int px(double design) const;
};

class GalleryRow {
public:
    virtual ~GalleryRow() = default;

    // The control's name as the cell labels show it.
    virtual QString name() const = 0;
    // The size of the control's rectangle.
    virtual QSize contentSize(const GalleryContext& context) = 0;
    // Draws the control in `state` into `rect` (painter coordinates).
    virtual void paint(QPainter& painter, const QRect& rect, CellState state, const GalleryContext& context) = 0;
    // Rows that the styles are meant to leave empty (elements that draw
    // nothing by design); an empty cell there is no fault.
    virtual bool expectEmpty() const { return false; }
    // Rows whose element its widget draws over the widget's whole rectangle
    // and, on purpose, past its edge (an outline continued into a neighbour,
    // or Qt's own dial). Qt clips a widget's painting to the widget, so the
    // cell is clipped to the rectangle the same way.
    bool clippedByWidget() const { return m_clippedByWidget; }
    void setClippedByWidget() { m_clippedByWidget = true; }

private:
    bool m_clippedByWidget = false;
};

// One row over a widget made afresh for every cell, parented to the host.
class WidgetRow : public GalleryRow {
public:
    using Make = std::function<QWidget*(const GalleryContext&)>;
    // Draws the widget (at the painter's origin); none renders it live.
    using Draw = std::function<void(QWidget*, QPainter&, CellState, const GalleryContext&)>;

    // A design dimension of 0 takes the widget's size hint.
    WidgetRow(QString name, QSizeF design, Make make, Draw draw = {});

    QString name() const override { return m_name; }
    QSize contentSize(const GalleryContext& context) override;
    void paint(QPainter& painter, const QRect& rect, CellState state, const GalleryContext& context) override;

private:
    QString m_name;
    QSizeF m_design;
    Make m_make;
    Draw m_draw;
    QSize m_size;
};

using GalleryRows = std::vector<std::unique_ptr<GalleryRow>>;

// The standard Qt controls.
GalleryRows standardRows();
// The program's own primitive elements, control elements and complex
// controls, drawn straight through the style.
GalleryRows customRows();
// The program's own widgets, rendered live.
GalleryRows widgetRows();

// The state bits a cell state adds to an option, and the state it removes.
void forceState(QStyleOption& option, CellState state);
// Puts a live widget in the state as far as a widget can be: disabled, hovered
// (under the mouse, with hover events for controls that track a hovered
// sub-control), held down (buttons), checked (checkable buttons and group
// boxes) or focused.
void prepareWidget(QWidget* widget, CellState state);

} // namespace Pelor::StyleGallery

#pragma once

// The horizontal gradient bar with one round handle per stop: a click under
// the bar adds a stop, dragging a middle stop moves it and dragging it off the
// bar removes it, a right or double click opens the stop form (colour, opacity
// and position of that stop). The static bar painter draws any gradient over a
// checkerboard; the gradient library's entries use it too.

#include "cmm/gradient/GradientData.h"

#include <QPointer>
#include <QWidget>

class PelorSpinBox;
class QCheckBox;
class QLabel;

namespace Pelor::GUI {

class ColorPalette;
class ColorSpaceSliders;
class ColorWidget;
class PopupDialog;
class RecentColors;

// The form that edits one stop: its colour and opacity with their flags and,
// for a middle stop, its position in percent.
class GradientContextUI : public QWidget {
    Q_OBJECT
public:
    explicit GradientContextUI(QWidget* parent = nullptr);

    // Shows the stop; an end stop's flags and position cannot be edited.
    void setStop(const DataStorage::GradientData::Point& stop, bool endStop);
    const DataStorage::GradientData::Point& stop() const { return m_stop; }
    bool isEndStop() const { return m_endStop; }

signals:
    void ParamsChanged();

public slots:
    void OnParamsChanged();
    void OnColorSelected(const Pelor::DataStorage::ColorExchange& color);
    void OnColorFinished(const Pelor::DataStorage::ColorExchange& color);
    void OnColorChanged(const Pelor::DataStorage::ColorExchange& color);
    void Retranslate();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void takeColor(const DataStorage::ColorExchange& color);

    DataStorage::GradientData::Point m_stop;
    bool m_endStop = false;
    ColorPalette* m_palette = nullptr;
    QCheckBox* m_colorCheck = nullptr;
    RecentColors* m_recent = nullptr;
    QCheckBox* m_opacityCheck = nullptr;
    PelorSpinBox* m_opacity = nullptr;
    QLabel* m_positionLabel = nullptr;
    PelorSpinBox* m_position = nullptr;
    ColorWidget* m_swatch = nullptr;
    ColorSpaceSliders* m_sliders = nullptr;
};

class GradientEdit : public QWidget {
    Q_OBJECT
public:
    explicit GradientEdit(QWidget* parent = nullptr);
    ~GradientEdit() override;

    void setGradient(const DataStorage::GradientData& gradient);
    const DataStorage::GradientData& gradient() const { return m_gradient; }

    // Draws the gradient into `bar` with a dark grey frame just outside it,
    // over a checkerboard; colours go through the display profile of the
    // screen showing `widget` (none: sRGB). A disabled bar is drawn in greys.
    // The gradient is drawn as made safe (clamped, sorted, two stops at
    // least); `gradient` itself is not changed.
    static void drawGradient(QPainter* painter, QWidget* widget, const DataStorage::GradientData& gradient,
                             const QRect& bar, bool enabled);

    // The handle radius round(6 x interface scale).
    int handleRadius() const;
    GradientContextUI* stopForm() const { return m_form; }
    PopupDialog* popup() const { return m_popup; }
    int currentStop() const { return m_currentStop; }

signals:
    void dataChanged();
    void EyedropperEnabled(bool enabled, int stop);

public slots:
    void OnContextChanged();
    void StopPopupForm(int result);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void enterEvent(QEvent* event) override;

private:
    int hitTest(const QPoint& pos);
    void updateCursor();
    void openStopForm(int index);
    bool popupVisible() const;

    DataStorage::GradientData m_gradient;
    DataStorage::GradientData::Point m_held;
    int m_hitState = 0;
    bool m_dragging = false;
    int m_currentStop = -1;
    int m_currentStopX = 0;
    int m_dragOffset = 0;
    QPointer<GradientContextUI> m_form;
    PopupDialog* m_popup = nullptr;
};

} // namespace Pelor::GUI

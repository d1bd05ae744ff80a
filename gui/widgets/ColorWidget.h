#pragma once

// The colour swatch that option panels put next to a colour parameter: it
// shows one colour value, opens a colour dialog through a replaceable
// process-wide hook, accepts dropped colours, is cleared with the right mouse
// button and reports hovering. Also the frame record shared with the colour
// palette and the conversion of a value into the colour a screen shows.

#include "gui/widgets/ColorExchangeMetaType.h"

#include <QColor>
#include <QImage>
#include <QWidget>

class QObject;

namespace Pelor::GUI {

// A widget that hands out the colour at a point of its own.
class IColorExchanger {
public:
    virtual ~IColorExchanger() = default;
    virtual bool exchangeColor(int x, int y, Pelor::DataStorage::ColorExchange& color) = 0;
};

struct SwatchFrame {
    QColor color = QColor(131, 130, 129);
    int width = 1;
    int radius = 0;
    bool shaded = false;
    bool innerBorder = true;
};

// (initial colour, receiver with a slot onColorSelected(ColorExchange), title)
using ColorDialogHook = void (*)(const Pelor::DataStorage::ColorExchange& initial, QObject* receiver,
                                 const QString& title);

// The value as the screen that shows the widget shows it: converted to a
// QColor without profile, then from the default RGB profile into the screen's.
QColor screenColor(const Pelor::DataStorage::ColorExchange& value, const QWidget* widget);

// Converts an ARGB32 image in place from the default RGB profile into the
// profile of the widget's screen, with the rendering intent given (-1: the
// colour engine's default); unchanged without colour management or when the
// two profiles are one.
void imageToScreen(QImage& image, const QWidget* widget, int intent = -1);

// The value converted into the float channels of a colour kind (grey, RGB,
// CMYK or Lab; no profile, so the kind's default one); unchanged when it is
// already of that kind or the kind has no channels.
Pelor::DataStorage::ColorExchange colorInKind(const Pelor::DataStorage::ColorExchange& value, int kind);

// The hooks' initial value: the simple platform colour dialog, modal.
void showDefaultColorDialog(const Pelor::DataStorage::ColorExchange& initial, QObject* receiver,
                            const QString& title);

class ColorWidget : public QWidget, public IColorExchanger {
    Q_OBJECT
public:
    explicit ColorWidget(QWidget* parent = nullptr);
    ~ColorWidget() override;

    static ColorDialogHook colorDialogHook;

    void setFrame(const SwatchFrame& frame);
    const SwatchFrame& frame() const { return m_frame; }
    // Hides the colour (the value stays).
    void clearColor();

    const Pelor::DataStorage::ColorExchange& color() const { return m_color; }
    QColor displayColor() const { return m_displayColor; }
    bool isColorShown() const { return m_displayColor.alpha() != 0; }

    bool exchangeColor(int x, int y, Pelor::DataStorage::ColorExchange& color) override;

    // Set by the owner after construction.
    bool clearable = true;
    int id = -1;
    // 0: a left click opens the dialog; 1: a press selects, a double click
    // opens the dialog; 2: a press selects, nothing opens the dialog.
    int clickMode = 1;

signals:
    void colorSelected(Pelor::DataStorage::ColorExchange color);
    void colorChanged(Pelor::DataStorage::ColorExchange color);
    void colorDropped();
    void colorHoverEnter(Pelor::DataStorage::ColorExchange color);
    void colorHoverLeave();
    void changed(int id);

public slots:
    void setColor(Pelor::DataStorage::ColorExchange color);
    void callColorDlg();
    void onColorSelected(Pelor::DataStorage::ColorExchange color);

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void store(const Pelor::DataStorage::ColorExchange& color);
    void openDialogLater();

    QColor m_displayColor = QColor(0, 0, 0, 0);
    Pelor::DataStorage::ColorExchange m_color;
    SwatchFrame m_frame;
};

} // namespace Pelor::GUI

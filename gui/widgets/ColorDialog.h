#pragma once

// The program's own colour chooser: one colour value edited in five modes
// (RGB, Lab, HSL, grayscale, CMYK) with a hue and saturation field, a value
// strip, a six-digit web colour, the current, previous and before-previous
// swatches, sixteen custom colours and a screen eyedropper. It persists in
// the settings group "ColorDialog".

#include "gui/widgets/ColorCell.h"
#include "gui/widgets/FileOptionsDialog.h"

#include <QCursor>
#include <QFrame>
#include <QMenu>
#include <QPixmap>

#include <array>
#include <memory>
#include <vector>

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace Pelor::GUI {

class SliderAndSpinBox;

// The hue (across) and saturation (down) field.
class ColorPicker : public QFrame {
    Q_OBJECT
public:
    explicit ColorPicker(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    int hue() const { return m_hue; }
    int saturation() const { return m_saturation; }

signals:
    void newCol(int h, int s);

public slots:
    void setColor(int h, int s);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QPoint crossAt(int h, int s) const;
    void pick(const QPoint& pos);

    QPixmap m_pixmap;
    int m_hue = 0;
    int m_saturation = 0;
};

// The value strip of the current hue and saturation.
class ColorLuminancePicker : public QWidget {
    Q_OBJECT
public:
    explicit ColorLuminancePicker(QWidget* parent = nullptr);
    ~ColorLuminancePicker() override;
    int value() const { return m_value; }

signals:
    void newHsv(int h, int s, int v);

public slots:
    void setColor(int h, int s, int v);
    void setColor(int h, int s);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void pick(int y);

    std::unique_ptr<QPixmap> m_pixmap;
    int m_hue = 100;
    int m_saturation = 100;
    int m_value = 100;
};

// A swatch of one colour value; dragged from, double-clicked to take.
class ColorLabel : public QFrame {
    Q_OBJECT
public:
    explicit ColorLabel(QWidget* parent = nullptr);
    Pelor::DataStorage::ColorExchange color;

signals:
    void takeMyColor(Pelor::DataStorage::ColorExchange color);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_dragArmed = false;
    QPoint m_pressPos;
};

class ColorDialog : public FileOptionsDialog {
    Q_OBJECT
public:
    enum Mode { ModeRGB = 0, ModeLab = 1, ModeHSL = 2, ModeGray = 3, ModeCMYK = 4 };

    explicit ColorDialog(QWidget* parent = nullptr);
    ~ColorDialog() override;

    void setCurrentColor(const Pelor::DataStorage::ColorExchange& color);
    const Pelor::DataStorage::ColorExchange& workingColor() const { return m_workingColor; }
    const Pelor::DataStorage::ColorExchange& resultColor() const { return m_resultColor; }
    int mode() const { return m_mode; }
    int nextCustomCell() const { return m_nextCustomCell; }
    const std::vector<ColorCell*>& customCells() const { return m_customCells; }
    SliderAndSpinBox* field(int index) const { return m_fields[size_t(index)]; }
    QLineEdit* webField() const { return m_hexEdit; }
    ColorLabel* currentSwatch() const { return m_current; }
    ColorLabel* previousSwatch() const { return m_last; }
    ColorLabel* beforePreviousSwatch() const { return m_prelast; }
    QPushButton* addToCustomButton() const { return m_addButton; }
    QPushButton* eyedropperButton() const { return m_eyedropButton; }
    ColorPicker* picker() const { return m_picker; }
    ColorLuminancePicker* valueStrip() const { return m_luminance; }
    bool isEyedropperActive() const { return m_eyedropperActive; }

    // The pure hue colour of h degrees (taken modulo 360).
    static QColor pureHue(int h);

signals:
    void colorSelected(Pelor::DataStorage::ColorExchange color);

public slots:
    void setNewHsv(int h, int s, int v);
    void onColorValueChanged();
    void setColorModeRGB(bool checked);
    void setColorModeLAB(bool checked);
    void setColorModeHSL(bool checked);
    void setColorModeGRAY(bool checked);
    void setColorModeCMYK(bool checked);
    void onTextChanged(QString text);
    void onColorSelected(Pelor::DataStorage::ColorExchange color);
    void onActiveCell();
    void on_btAddToCustomColors_clicked(bool used);
    void onColorLabelDoubleClick(Pelor::DataStorage::ColorExchange color);
    void doRGB();
    void doLab();
    void doHSL();
    void doGray();
    void doCMYK();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void done(int result) override;

private:
    void buildForm();
    void setMode(int mode);
    void refreshFields();
    void refreshWebField();
    void refreshPickers();
    void takeIntoSwatch();
    void setEyedropper(bool on);
    void finishEyedropper();

    Pelor::DataStorage::ColorExchange m_resultColor;
    Pelor::DataStorage::ColorExchange m_workingColor;
    int m_mode = ModeRGB;
    int m_nextCustomCell = 0;
    std::vector<ColorCell*> m_customCells;
    QCursor m_eyedropperCursor;
    std::array<QAction*, 5> m_modeActions{};
    std::array<SliderAndSpinBox*, 4> m_fields{};
    std::vector<QColor> m_hueStops;
    QMenu m_modeMenu;
    bool m_eyedropperActive = false;
    bool m_overrideCursor = false;

    ColorPicker* m_picker = nullptr;
    ColorLuminancePicker* m_luminance = nullptr;
    QLineEdit* m_hexEdit = nullptr;
    ColorLabel* m_current = nullptr;
    ColorLabel* m_last = nullptr;
    ColorLabel* m_prelast = nullptr;
    QPushButton* m_eyedropButton = nullptr;
    QPushButton* m_addButton = nullptr;
    QVBoxLayout* m_slidersLayout = nullptr;
};

// Runs the colour dialog modally for a receiver with a slot
// onColorSelected(ColorExchange).
void showColorDialog(const Pelor::DataStorage::ColorExchange& initial, QObject* receiver, const QString& title);
// Makes the colour widgets and colour buttons open the colour dialog.
void installColorDialog();

} // namespace Pelor::GUI

#pragma once

// The table editor of the 3D LUT adjustment: edits, or creates, the table of
// the panel's parameters. It keeps a working copy of the table, edits its 3D
// stage on the polar colour-wheel grid, and after each edit (grid edits are
// gathered for 50 ms) publishes a copy into the parameters, raises their
// Revision and emits DefferedUpdate so the layer renders again. Cancel and
// closing the window put the initial table back; "OK" stores the table in
// the user's library, "Export LUT" writes a table file, "Write to file" a
// Hald image.
//
// The 1D page shows the three 1D curves of the table as tone curves (red,
// green, blue) fitted to the table's vectors; an edit rebuilds the vectors
// from the curves at the curve table size.
//
// The image area previews the table on the source image: only the visible
// part, at the pyramid level of the view's zoom, computed by a worker thread
// (PreviewThread) after each publication and each change of the visible
// area; "Original" shows the untouched source. The eyedropper reads the
// pixel under the mouse in both images and marks the source colour on the
// wheel.

#include "datastorage/core/ProgressData.h"
#include "datastorage/planes/PixelPlane.h"
#include "datastorage/core/Region.h"
#include "datastorage/histograms/HistogramData.h"
#include "datastorage/pyramids/DataPyramid.h"
#include "dataview/EyeDropperTool.h"
#include "dataview/MoveTool.h"
#include "document/adjustments/CurveTables.h"
#include "document/adjustments/LUT3D.h"
#include "document/adjustments/PolarView.h"

#include <QDialog>
#include <QImage>
#include <QThread>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QStackedWidget;
class QTabWidget;
class QTimer;
class QToolButton;

namespace Pelor::DataView {
class ImageWindow;
}

namespace Pelor::GUI {
class CurvesWidget;
class RangeGradientSlider;
class colorButton;
} // namespace Pelor::GUI

namespace Pelor::Document {

class Adj_LUTedit_UI : public QDialog {
    Q_OBJECT
public:
    // The dialogs the editor asks through; tests replace them. saveFile gets
    // the parent, caption, start path and filter; ask the question (true for
    // Yes); message a kind (1 information, 2 warning, 3 critical) and text.
    struct Dialogs {
        std::function<QString(QWidget*, const QString&, const QString&, const QString&)> saveFile;
        std::function<bool(QWidget*, const QString&)> ask;
        std::function<void(int, const QString&)> message;
    };
    static Dialogs& DialogHooks();

    // The preview's worker: applies the job's table to the requested part
    // of one pyramid level, skipping what it already computed for the same
    // level, revision and interpolation. The dialog fills the job before
    // start() and reads the results after finished().
    class PreviewThread : public QThread {
    public:
        DataStorage::ProgressData Progress;
        bool Completed = false;
        DataStorage::PixelPlane Source;
        DataStorage::PixelPlane Result;
        DataStorage::Region DoneRegion;
        DataStorage::Region UpdatedRegion;
        int LastLevel = -1;
        int LastRevision = -1;
        cLUT_1D3_3D::ptr_t LastTable;
        bool LastTrilinear = false;
        IRect RequestRegion;
        int Level = 0;
        int Revision = 0;
        cLUT_1D3_3D::ptr_t Table;
        bool Trilinear = false;
        bool Busy = false;
        bool Restart = false;

        // One run on the calling thread (what run() does).
        void RunJob();
        // start() after the job fields are filled, and wait() before the
        // results are read. Besides the thread's start and end, the two
        // hand the fields over through an atomic counter, an order the
        // race checker sees even where the thread library's own is hidden
        // from it.
        void StartJob();
        bool WaitJob();

    protected:
        void run() override;

    private:
        std::atomic<unsigned> m_handOver{0};
    };
    // The pyramid level of a zoom for a pyramid of the given level count.
    static int LevelForZoom(double zoom, int levels);

    Adj_LUTedit_UI(bool creating, QWidget* parent = nullptr);
    ~Adj_LUTedit_UI() override;

    // Binds the parameters to edit (owned by the caller) and the source
    // image; once, before exec(). The rest of the set-up follows from the
    // event loop (CompleteSetup).
    void Setup(Adjustment_LUT3D::sParams* params, const DataStorage::PixelPlane* source);
    void CompleteSetup();
    bool IsReady() const { return m_ready; }
    PolarView* Polar() const { return m_polar; }
    const cLUT_1D3_3D& WorkingTable() const { return *m_work; }

    // The curve-size slider (0..2000) and the entry count (9..4096).
    static int CurveSliderOf(int entries);
    static int CurveEntriesOf(int slider);
    // The grid-state text of a model id and grid (empty for an unknown
    // model or an empty grid).
    static QByteArray GridStateToJson(int colorSpace, const PolarView::Grid& grid);
    // The name field cleaned for saving: simplified, without / \ < > | ! %
    // @ : * ?, one ".cube"/".3dl" ending cut; empty when nothing usable
    // is left.
    static QString CleanName(const QString& text);
    // Whether two tables apply the same stages with the same values (within
    // 1e-6); two tables without values are the same.
    static bool IsSameTable(const cLUT_1D3_3D& a, const cLUT_1D3_3D& b);
    // The control points of a tone curve fitted to one 1D vector read
    // through its scale and offset (eleven samples when no fit is found).
    static std::vector<CurveSpline::Point> TableToCurvePoints(const std::vector<float>& v, float scale,
                                                             float offset);

    // The 1D page: the curve box, and the curves by channel id (2 red,
    // 3 green, 4 blue; an identity curve is dropped after every edit).
    GUI::CurvesWidget* CurveBox() const { return m_curveBox; }
    GUI::RangeGradientSlider* RangeSlider() const { return m_slRange; }
    const std::map<int, std::vector<CurveSpline::Point>>& Curves() const { return m_curves; }
    int CurveIndexOf(int channel) const;

    // The image area: the view, its two pyramids (no levels before Setup)
    // and the preview's worker.
    DataView::ImageWindow* View() const { return m_view; }
    const DataStorage::DataPyramid& SourcePyramid() const { return m_sourcePyramid; }
    const DataStorage::DataPyramid& PreviewPyramid() const { return m_previewPyramid; }
    const PreviewThread& Preview() const { return *m_preview; }
    PreviewThread& Preview() { return *m_preview; }
    DataView::EyeDropperTool& Eyedropper() { return m_eyedropper; }
    DataView::MoveTool& HandTool() { return m_hand; }

signals:
    void DefferedUpdate();

public slots:
    void OnFormatChanged(int idx, bool doEmit = true);
    void OnDatasetChanged(bool btn1D, bool doEmit = true);
    void on_btnReset3D_clicked();
    void on_btnRestore3D_clicked();
    void on_btnSave_clicked();
    void on_btnCancel_clicked();
    void on_btnSaveAs_clicked();
    void on_btnSaveHald_clicked();
    void OnCubeGridChanged();
    void OnCurrNodeChanged();
    void OnDefferedUpdate();
    void OnChannelsChanged(int index);
    void OnCurveBoxChanged(int curve);
    void OnCurveBoxResized();
    void OnCurvesSliderChanged(int handle, float x);
    void on_btnReset1D_clicked();
    void on_btnRestore1D_clicked();
    void zoomSample(int zoomVal = -1);
    void OnEyeDropMoved(Pelor::DataStorage::ColorExchange color, Pelor::IPoint pt, bool mousePressed);
    void viewAreaChanged();
    void previewFinishEvent();

public:
    // Escape (and every other way out that is not OK) gives the parameters
    // back what they had, as Cancel does (not a slot of its own: QDialog's
    // reject slot calls it).
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildForm();
    void onCubeSizeChanged(int n);
    void onCubeListActivated(int index);
    void onHaldLevelActivated(int index);
    void showHaldLevel(int level);
    void onZOffChanged(int value);
    void revert();
    int formatValue() const;
    QString formatSuffix() const;
    Adjustment_LUT3D::sParams localSet(const QString& name) const;
    QString startFolder() const;
    void CurvesFromTable();
    void ShowCurves();
    void ShowCurveRange();
    void ShowCurveBackground();
    void curveSizeEdited();
    void buildImageArea(QWidget* area);
    // Publishes an edit that is still gathered or waiting for the preview.
    void flushUpdate();
    // The table's 3D grid of size n made from the polar view's grid.
    void buildGrid(cLUT_1D3_3D& table, int n) const;
    // Reads the pixel at pt (full-size coordinates) from the pyramid's
    // current level, shows it in the button and the label and returns its
    // display colour.
    QColor PickColor(DataStorage::DataPyramid& pyramid, const IPoint& pt, GUI::colorButton* button, QLabel* label);

    bool m_isNew = false;
    bool m_canSaveInPlace = true;
    bool m_origTrilinear = false;
    cLUT_1D3_3D::ptr_t m_origTable;
    cLUT_1D3_3D::ptr_t m_work;
    cLUT_1D3_3D::ptr_t m_published;
    Adjustment_LUT3D::sParams* m_params = nullptr;
    int m_storedGridSpace = 0;
    PolarView::Grid m_storedGrid;
    bool m_ready = false;
    bool m_closing = false;
    bool m_dirty3D = false;
    bool m_dirty1D = false;
    int m_curChannel = 2;
    std::map<int, int> m_curveIndex;
    std::map<int, std::vector<CurveSpline::Point>> m_curves;
    std::vector<DataStorage::HistogramData::Histogram> m_histograms;
    std::map<int, QImage> m_curveBackgrounds;
    QTimer* m_updateTimer = nullptr;
    DataStorage::PixelPlane m_source;

    QTabWidget* m_tabs = nullptr;
    GUI::CurvesWidget* m_curveBox = nullptr;
    GUI::RangeGradientSlider* m_slRange = nullptr;
    QCheckBox* m_chkAllChs = nullptr;
    QComboBox* m_cbChannel = nullptr;
    QPushButton* m_btnRestore1D = nullptr;
    QStackedWidget* m_stack = nullptr;
    PolarView* m_polar = nullptr;
    QLabel* m_zoffNum = nullptr;
    QSpinBox* m_sboxZOff = nullptr;
    QSlider* m_sldrZOff = nullptr;
    QPlainTextEdit* m_comment = nullptr;
    QLineEdit* m_copyright = nullptr;
    QLineEdit* m_created = nullptr;
    QComboBox* m_format = nullptr;
    QCheckBox* m_radio1D = nullptr;
    QCheckBox* m_radio3D = nullptr;
    QLineEdit* m_fileName = nullptr;
    QLineEdit* m_title = nullptr;
    QComboBox* m_cspace = nullptr;
    QComboBox* m_gridSize = nullptr;
    QRadioButton* m_radioTrilinear = nullptr;
    QRadioButton* m_radioTetrahedral = nullptr;
    QButtonGroup* m_methodGroup = nullptr;
    QComboBox* m_haldLevel = nullptr;
    QLabel* m_haldSize = nullptr;
    QPushButton* m_btnSaveHald = nullptr;
    QPushButton* m_btnRestore3D = nullptr;
    QPushButton* m_btnSave = nullptr;
    QSpinBox* m_curveSize = nullptr;
    QSlider* m_curveSlider = nullptr;
    QSpinBox* m_cubeSize = nullptr;
    QComboBox* m_cubeList = nullptr;
    QSlider* m_cubeSlider = nullptr;
    std::vector<QWidget*> m_controls1D, m_controls3D;

    DataView::ImageWindow* m_view = nullptr;
    QComboBox* m_zoom = nullptr;
    QCheckBox* m_checkBefore = nullptr;
    GUI::colorButton* m_currentOrigin = nullptr;
    QLabel* m_labelOrigin = nullptr;
    GUI::colorButton* m_currentRColor = nullptr;
    QLabel* m_labelRColor = nullptr;
    QToolButton* m_btnEyedrop = nullptr;
    QToolButton* m_btnHand = nullptr;
    DataStorage::DataPyramid m_sourcePyramid;
    DataStorage::DataPyramid m_previewPyramid;
    DataView::EyeDropperTool m_eyedropper;
    DataView::MoveTool m_hand;
    bool m_retryPending = false;
    std::unique_ptr<PreviewThread> m_preview;
};

} // namespace Pelor::Document

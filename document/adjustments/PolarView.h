#pragma once

// The colour-wheel editor of the table editor: a colour wheel of one polar
// colour model with a polar grid of nodes over it (spokes at equal hue angles
// crossed by concentric circles). Dragging nodes bends hues and saturations,
// a node's lightness offset lightens or darkens; the node offsets form the
// grid a 3D table is computed from (makeLUTbyOffs), and makeOffsByLUT fits a
// grid to a table that carries none.
//
// Behind the grid the widget paints the wheel and a white haze showing where
// the colours of the edited image lie. Three background jobs make these
// images (the wheel, the reduced source image, the colour spread); each can
// be cancelled and restarted at any time and is painted only when finished.
//
// Node numbers: 0 is the centre; node k >= 1 is sector (k - 1) mod S on
// circle (k - 1) div S + 1. Grid element (row c, column s) belongs to circle
// c, sector s; row 0 is the centre, and every change writes all its entries.

#include "app/ClutGrid.h"
#include "datastorage/core/ProgressData.h"
#include "datastorage/planes/PixelPlane.h"
#include "document/adjustments/LUT3DGridState.h"
#include "document/adjustments/PolarColor.h"

#include <QColor>
#include <QFrame>
#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QRect>

#include <atomic>
#include <functional>
#include <map>
#include <thread>
#include <vector>

class QTimer;

namespace Pelor::Document {

// The wheel image of a colour model (1..7) on a square of side
// 2 (radius + margin) + 1, RGB32; colour radius 1 at scale * radius pixels.
// False when cancelled (the image is then unspecified).
bool renderColorWheel(const PolarColorConverter& converter, int colorSpace, int radius, int margin, QImage& out,
                      DataStorage::ProgressData* progress, float scale);
// The colour spread of a source image over the same wheel: white with an
// alpha that grows where many pixels share a colour. False when cancelled.
bool renderImageWheel(const PolarColorConverter& converter, int colorSpace, int radius, int margin, QImage& out,
                      const QImage& source, float scale, DataStorage::ProgressData* progress);
// The source image of the colour spread: the plane as a QImage, reduced to
// about one megapixel when it has more than 1.5 megapixels. False when the
// reduction or conversion failed or was cancelled.
bool reducePolarSourceImage(const DataStorage::PixelPlane& plane, QImage& out, DataStorage::ProgressData* progress);

class PolarView : public QFrame {
    Q_OBJECT
public:
    using GridPoint = LUTGridPoint;
    using Grid = LUTGrid;
    // Colour models; the values are those of the stored grid state.
    enum eColorSpace : int { HSL = 1, HSV = 2, HSI = 3, Lab = 4, YUV = 5, AHSL = 6, HCY = 7 };
    static const std::map<int, QString>& colorSpaceNames();

    struct ImageJob {
        QImage image;
        std::atomic<bool> ready{false};
        DataStorage::ProgressData progress;
        std::thread worker;
    };

    explicit PolarView(QWidget* parent = nullptr);
    ~PolarView() override;

    int colorSpace() const { return m_colorSpace; }
    int sectors() const { return m_sectors; }
    int circles() const { return m_circles; }
    const Grid& gridData() const { return m_grid; }
    int nodeCount() const { return m_sectors * (m_circles - 1) + 1; }
    int currNode() const { return m_currNode; }
    bool isKeyNode(int node) const;
    bool isSelected(int node) const;
    // The node's position in widget pixels; (0, 0) for a bad number.
    QPointF nodeScreenPos(int node) const;
    // The colour mark ((0, 0) = none) and whether each job's image is ready.
    QPoint colorMark() const { return m_colorMark; }
    bool wheelReady() const { return m_wheelJob.ready.load(); }
    bool imageReady() const { return m_imageJob.ready.load(); }
    bool sourceReady() const { return m_sourceJob.ready.load(); }
    // The image of a finished job; null while it is not ready.
    QImage wheelImage() const { return wheelReady() ? m_wheelJob.image : QImage(); }
    QImage spreadImage() const { return imageReady() ? m_imageJob.image : QImage(); }

    void setBackgroundColor(const QColor& color);
    float currNodeZOff() const;
    // (sector, circle) of the current node; (0, 0) for the centre.
    QPoint currNodePos() const;
    void setColorSpace(int colorSpace);
    void setGridSize(int sectors, int circles);
    void resetOffsets();
    // Adopts a grid (sectors = width, circles = height); a grid with fewer
    // than 3 sectors or 2 circles, or a bad model, is ignored.
    void setGridData(int colorSpace, const Grid& grid);
    void setSourceImage(const DataStorage::PixelPlane& plane);
    void setColorMark(const QColor& color, bool select);
    void clearColorMark();

    // Fills the n^3 RGB entries of out (which must hold n^3 * 3 floats, red
    // slowest) from the grid; true when any grid value is non-zero, false
    // (with the identity written) for an all-zero grid or a wrong-sized out.
    bool makeLUTbyOffs(int colorSpace, const Grid& grid, std::vector<float>& out, int n) const;
    // Fits a grid to a 3D table and adopts it; false (widget unchanged) for a
    // table of the wrong value count or one no candidate grid shows changing.
    bool makeOffsByLUT(const ClutTable& table);

public slots:
    void setCurrZOff(float zoff, bool do_emit = true);
    void doSelectAll();
    void doDeselect();

signals:
    void valueChanged();
    void currNodeChanged();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Geometry {
        bool valid = false;
        float R = 0.0f;
        QPointF centre;
        int left = 0, top = 0, side = 0;
        QRect content;
    };
    Geometry geometry() const;
    QPointF basePos(int circle, int sector) const;
    int nodeOf(int circle, int sector) const { return circle == 0 ? 0 : 1 + (circle - 1) * m_sectors + sector; }
    int circleOf(int node) const { return node == 0 ? 0 : (node - 1) / m_sectors + 1; }
    int sectorOf(int node) const { return node == 0 ? 0 : (node - 1) % m_sectors; }
    GridPoint& gridEntry(int node);
    GridPoint& screenEntry(int node);
    bool isZero(const GridPoint& p) const { return p.x == 0.0f && p.y == 0.0f && p.z == 0.0f; }
    void writeCentre(MatrixDynamic<GridPoint>& m, const GridPoint& p);

    void layout(bool reset);
    void updateNodeSquare(int node);
    void updateNodeArea(int node);
    void selectNode(int node);
    bool moveNode(int node, QPointF point, float screenZ);
    bool resetNode(int node);
    void interpolateSpoke(int sector, int c1, int c2);
    void updateSpokes(int node);
    void releaseNode(int node);
    bool resetOrReleaseNode(int node);
    void updateHover(const QPoint& pos, bool force);
    void drawWheel(QPainter& painter, const Geometry& g);
    int nodeAt(const QPoint& pos) const;

    void startJob(ImageJob& job, std::function<void()> body);
    void stopJob(ImageJob& job);
    void startWheelJob();
    void startImageJob();
    void takeSourceImage(const QImage& image);
    // Takes the reduced source the source job left (queued from it).
    Q_INVOKABLE void takeReducedSource();

    int m_colorSpace = 1;
    int m_sectors = 8;
    int m_circles = 8;
    Grid m_grid;
    QTimer* m_timer = nullptr;
    ImageJob m_wheelJob;
    ImageJob m_imageJob;
    ImageJob m_sourceJob;
    // The source job's result, handed to the GUI thread through the flag.
    QImage m_reducedSource;
    std::atomic<bool> m_reducedReady{false};
    PolarColorConverter m_converter;
    QColor m_background;
    MatrixDynamic<GridPoint> m_screen;
    std::vector<QRect> m_squares;
    std::vector<bool> m_keys;
    std::vector<bool> m_selected;
    int m_currNode = 0;
    bool m_hover = false;
    bool m_pressed = false;
    int m_dragNode = -1;
    QPoint m_pressPos;
    std::vector<QPoint> m_dragStart;
    QPoint m_colorMark;
};

} // namespace Pelor::Document

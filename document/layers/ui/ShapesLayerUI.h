#pragma once

// The option panels of the vector layers that have a fill and a stroke: the
// shapes layer and the text on a path. start opens a transaction and makes
// the layer and its record writable; every change of the fill or stroke
// editor is applied to the layer at once; accept keeps everything as one
// undo step "Shapes Layer Property", or rolls the transaction back when
// cancelled or when the record ends as it was when the editors were set up.
// A panel whose layer is no longer a layer of its kind in the document rolls
// its transaction back at once and shows nothing.

#include "document/core/BaseAutomationUI.h"
#include "document/effects/BufferManager.h"
#include "document/layers/ShapesFillStroke.h"
#include "document/layers/ShapesLayer.h"
#include "document/layers/TextOnPathLayer.h"

#include <memory>

class QTabWidget;
class QVBoxLayout;
class QWidget;

namespace Pelor::DataStorage {
class VPath;
}

namespace Pelor::Document {

class Layer;
class ShapesFillUI;
class ShapesStrokeUI;
class WorkSpace;

// The two-tab form of the panels.
struct ShapesFSForm {
    QVBoxLayout* verticalLayout_2 = nullptr;
    QTabWidget* tblMode = nullptr;
    QWidget* Fill = nullptr;
    QVBoxLayout* mainLayout1 = nullptr;
    QWidget* Stroke = nullptr;
    QVBoxLayout* mainLayout2 = nullptr;

    void setupUi(QWidget* form);
    void retranslateUi(QWidget* form);
};

// What both panels share: the form, the editors on the working records, the
// transaction and the accept rule.
class ShapesFSPanel : public BaseAutomationUI {
    Q_OBJECT
public:
    ~ShapesFSPanel() override;

    const ShapesFill& WorkingFill() const { return m_fill; }
    const ShapesStroke& WorkingStroke() const { return m_stroke; }
    ShapesFillUI* FillEditor() const { return m_fillUI.get(); }
    ShapesStrokeUI* StrokeEditor() const { return m_strokeUI.get(); }
    const ShapesFSForm& Form() const { return m_form; }
    // Whether start found the layer and holds an open transaction.
    bool IsEditing() const { return m_editing; }

public slots:
    void start(Pelor::Document::WorkSpace* ws);
    void accept(bool ok);
    void OnLayerInvalidateFS();
    void Retranslate();

protected:
    ShapesFSPanel(Layer* layer, const ShapesFill& fill, const ShapesStroke& stroke);

    // The writable layer of the panel's kind in the document (detached),
    // with its record unshared; false when there is none.
    virtual bool editLayer() = 0;
    // The record's fill and stroke.
    virtual ShapesFill& recordFill() = 0;
    virtual ShapesStroke& recordStroke() = 0;
    // Applies the changed record: renders and returns the area to refresh in
    // document coordinates.
    virtual DataStorage::Region apply(bool fillChanged, bool strokeChanged) = 0;

    WorkSpace* m_ws = nullptr;
    Layer* m_layer;
    Layer* m_edited = nullptr;
    DataStorage::tBufferMgr<DataStorage::PixelPlane> m_buffers;

private:
    ShapesFSForm m_form;
    ShapesFill m_fill;
    ShapesStroke m_stroke;
    std::unique_ptr<ShapesFillUI> m_fillUI;
    std::unique_ptr<ShapesStrokeUI> m_strokeUI;
    bool m_editing = false;
};

class ShapesLayerUI : public ShapesFSPanel {
    Q_OBJECT
public:
    explicit ShapesLayerUI(Layer* layer);

protected:
    bool editLayer() override;
    ShapesFill& recordFill() override { return m_data->fill; }
    ShapesStroke& recordStroke() override { return m_data->stroke; }
    DataStorage::Region apply(bool fillChanged, bool strokeChanged) override;

private:
    ShapesLayer::sDataHolder* m_data = nullptr;
};

class TextOnPathLayerUI : public ShapesFSPanel {
    Q_OBJECT
public:
    explicit TextOnPathLayerUI(Layer* layer);

protected:
    bool editLayer() override;
    ShapesFill& recordFill() override { return m_data->fill; }
    ShapesStroke& recordStroke() override { return m_data->stroke; }
    DataStorage::Region apply(bool fillChanged, bool strokeChanged) override;

private:
    TextOnPathLayer::sDataHolder* m_data = nullptr;
};

// Clears the path; for left < right and top < bottom then the closed outline
// of the rectangle (flag bits 0 and 2 on).
void SetRectPath(DataStorage::VPath& path, double left, double top, double right, double bottom);

} // namespace Pelor::Document

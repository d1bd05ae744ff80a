#include "document/layers/ui/ShapesLayerUI.h"

#include "app/DGeometry.h"
#include "datastorage/core/Region.h"
#include "datastorage/paths/VPath.h"
#include "document/layers/ui/ShapesFillStrokeUI.h"
#include "document/workspace/WorkSpace.h"
#include "gui/style/StyleResources.h"

#include <QCoreApplication>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace Pelor::Document {

namespace ShapesLayerUIDetail {
namespace {

QVBoxLayout* pageLayout(QWidget* page, const char* name)
{
    auto* l = new QVBoxLayout(page);
    l->setObjectName(QString::fromLatin1(name));
    l->setSpacing(0);
    l->setContentsMargins(0, 0, 0, 5);
    return l;
}

// The region moved into document coordinates by the layer's offset, floored.
DataStorage::Region inDocument(const DataStorage::Region& region, const DPoint& offset)
{
    const IPoint d(floorToInt(offset.x), floorToInt(offset.y));
    return d.x == 0 && d.y == 0 ? region : region.translated(d);
}

DataStorage::Region unitedWith(DataStorage::Region area, const DataStorage::Region& changed)
{
    if (area.isEmpty())
        return changed;
    for (const IRect& r : changed.rects())
        area.addRect(r);
    return area;
}

} // namespace
} // namespace ShapesLayerUIDetail

using namespace ShapesLayerUIDetail;

void ShapesFSForm::setupUi(QWidget* form)
{
    if (form->objectName().isEmpty())
        form->setObjectName(QStringLiteral("ShapesFS_UIClass"));
    form->resize(235, 335);
    form->setMinimumSize(235, 0);
    verticalLayout_2 = new QVBoxLayout(form);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout_2->setSpacing(0);
    verticalLayout_2->setContentsMargins(0, 0, 0, 5);
    tblMode = new QTabWidget(form);
    tblMode->setObjectName(QStringLiteral("tblMode"));
    tblMode->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    tblMode->setMinimumSize(235, 0);
    tblMode->setFocusPolicy(Qt::NoFocus);
    tblMode->setUsesScrollButtons(false);
    tblMode->setProperty("offsetLeftTabBorder", true);
    tblMode->setProperty("AllTabs", true);
    Fill = new QWidget();
    Fill->setObjectName(QStringLiteral("Fill"));
    Fill->setMinimumSize(235, 0);
    mainLayout1 = pageLayout(Fill, "mainLayout1");
    tblMode->addTab(Fill, QString());
    Stroke = new QWidget();
    Stroke->setObjectName(QStringLiteral("Stroke"));
    Stroke->setMinimumSize(235, 0);
    mainLayout2 = pageLayout(Stroke, "mainLayout2");
    tblMode->addTab(Stroke, QString());
    verticalLayout_2->addWidget(tblMode);
    retranslateUi(form);
    tblMode->setCurrentIndex(1);
}

void ShapesFSForm::retranslateUi(QWidget*)
{
    tblMode->setTabText(tblMode->indexOf(Fill), QCoreApplication::translate("ShapesFS_UIClass", "Fill"));
    tblMode->setTabText(tblMode->indexOf(Stroke), QCoreApplication::translate("ShapesFS_UIClass", "Stroke"));
}

ShapesFSPanel::ShapesFSPanel(Layer* layer, const ShapesFill& fill, const ShapesStroke& stroke)
    : m_layer(layer), m_fill(fill), m_stroke(stroke)
{
    m_fillUI = std::make_unique<ShapesFillUI>(&m_fill);
    m_strokeUI = std::make_unique<ShapesStrokeUI>(&m_stroke);
    if (QCoreApplication* app = QCoreApplication::instance())
        if (app->metaObject()->indexOfSignal("languageChanged(QString)") >= 0)
            connect(app, SIGNAL(languageChanged(QString)), this, SLOT(Retranslate()));
}

ShapesFSPanel::~ShapesFSPanel()
{
    // The editors live in the pages' layouts once set up; they go first.
    m_strokeUI.reset();
    m_fillUI.reset();
}

void ShapesFSPanel::start(WorkSpace* ws)
{
    if (!ws || m_editing)
        return;
    m_ws = ws;
    ws->BeginTransaction(QCoreApplication::translate("UndoRedo", "Shapes Layer Property"), QString(), 18);
    if (!editLayer()) {
        // The layer went (or is of another kind now): nothing to edit.
        ws->RollbackTransaction();
        m_edited = nullptr;
        return;
    }
    m_editing = true;
    m_fill = recordFill();
    m_stroke = recordStroke();
    m_form.setupUi(this);
    m_fillUI->SetupControls();
    m_form.mainLayout1->addWidget(m_fillUI.get());
    m_strokeUI->SetupControls();
    m_form.mainLayout2->addWidget(m_strokeUI.get());
    m_form.tblMode->setTabShape(QTabWidget::Rounded);
    m_form.tblMode->setCurrentIndex(0);
    Style::setButtonShape(m_form.tblMode, "BorderNone");
    connect(m_fillUI.get(), &ShapesFillUI::DefferedUpdate, this, &ShapesFSPanel::OnLayerInvalidateFS);
    connect(m_strokeUI.get(), &ShapesStrokeUI::DefferedUpdate, this, &ShapesFSPanel::OnLayerInvalidateFS);
}

void ShapesFSPanel::OnLayerInvalidateFS()
{
    if (!m_editing || !m_ws || !m_ws->IsInTransaction())
        return;
    const bool fillChanged = !(recordFill() == m_fill);
    const bool strokeChanged = !(recordStroke() == m_stroke);
    if (!fillChanged && !strokeChanged)
        return;
    const DataStorage::Region area = apply(fillChanged, strokeChanged);
    m_ws->InvalidateLayerRegion(m_edited->Id(), area, true);
    m_ws->ApplyChanges(0x40);
}

void ShapesFSPanel::accept(bool ok)
{
    if (!m_editing || !m_ws)
        return;
    m_editing = false;
    if (!m_ws->IsInTransaction())
        return;
    // The record is compared with the editors' snapshots (the values when
    // they were set up), not with their working copies, which follow every
    // edit.
    const bool unchanged =
        recordFill() == m_fillUI->Snapshot() && recordStroke() == m_strokeUI->Snapshot();
    if (!ok || unchanged)
        m_ws->RollbackTransaction();
    else
        m_ws->CommitTransaction();
}

void ShapesFSPanel::Retranslate()
{
    if (m_form.tblMode)
        m_form.retranslateUi(this);
}

// --- Shapes layer ---

ShapesLayerUI::ShapesLayerUI(Layer* layer) : ShapesFSPanel(layer, ShapesFill(), ShapesStroke()) {}

bool ShapesLayerUI::editLayer()
{
    DocumentData::ptr_t& doc = m_ws->GetDocumentRW();
    Layer::ptr_t& slot = m_ws->EditShapesLayer(doc, m_layer ? m_layer->Id() : 0, 4);
    auto* shapes = qobject_cast<ShapesLayer*>(slot.get());
    if (!shapes)
        return false;
    slot.Detach();
    shapes = static_cast<ShapesLayer*>(slot.get());
    ShapesLayer::sDataHolder::ptr_t& data = shapes->GetDataRW();
    if (!data)
        return false;
    data.Detach();
    m_edited = shapes;
    m_data = data.get();
    return true;
}

DataStorage::Region ShapesLayerUI::apply(bool fillChanged, bool strokeChanged)
{
    if (fillChanged)
        m_data->fill = WorkingFill();
    bool rebound = false;
    if (strokeChanged) {
        const int before = int(m_data->GetStrokeExtent());
        m_data->stroke = WorkingStroke();
        rebound = int(m_data->GetStrokeExtent()) != before;
    }
    DataStorage::Region area = inDocument(DataStorage::Region(m_edited->GetBounds()), m_edited->Offset());
    // Pixels a file gave the shapes lie where that file put them; drawn,
    // the shapes lie at their position less the stroke's reach.
    if (rebound || m_data->pixelsAsRead)
        m_data->UpdateBounds(*m_edited, m_data->GetXForm(false));
    DataStorage::Region changed;
    const ISize canvas = m_ws->GetDocument() ? m_ws->GetDocument()->Size() : ISize();
    m_data->Render(canvas, m_buffers, &changed);
    return unitedWith(area, inDocument(changed, m_edited->Offset()));
}

// --- Text on a path ---

TextOnPathLayerUI::TextOnPathLayerUI(Layer* layer) : ShapesFSPanel(layer, ShapesFill(), ShapesStroke()) {}

bool TextOnPathLayerUI::editLayer()
{
    DocumentData::ptr_t& doc = m_ws->GetDocumentRW();
    Layer::ptr_t& slot = m_ws->EditTextOnPathLayer(doc, m_layer ? m_layer->Id() : 0, 4);
    if (!qobject_cast<TextOnPathLayer*>(slot.get()))
        return false;
    slot.Detach();
    auto* text = static_cast<TextOnPathLayer*>(slot.get());
    TextOnPathLayer::sDataHolder::ptr_t& data = text->GetDataRW();
    if (!data)
        return false;
    data.Detach();
    m_edited = text;
    m_data = data.get();
    return true;
}

DataStorage::Region TextOnPathLayerUI::apply(bool fillChanged, bool strokeChanged)
{
    if (fillChanged)
        m_data->fill = WorkingFill();
    if (strokeChanged)
        m_data->stroke = WorkingStroke();
    TextOnPathLayer::sDataHolder::UpdateCache(*m_data, TextOnPathLayer::CachePaint, m_buffers);
    DataStorage::Region area = inDocument(DataStorage::Region(m_edited->GetBounds()), m_edited->Offset());
    DataStorage::Region changed;
    const ISize canvas = m_ws->GetDocument() ? m_ws->GetDocument()->Size() : ISize();
    TextOnPathLayer::sDataHolder::UpdateLayout(*m_edited, *m_data, canvas, m_buffers, &changed);
    return unitedWith(area, inDocument(changed, m_edited->Offset()));
}

void SetRectPath(DataStorage::VPath& path, double left, double top, double right, double bottom)
{
    path.clear();
    if (!(left < right && top < bottom))
        return;
    path.moveTo(left, top);
    path.lineTo(right, top);
    path.lineTo(right, bottom);
    path.lineTo(left, bottom);
    path.lineTo(left, top);
    path.setClosed(true);
    path.setPendingStart(true);
}

} // namespace Pelor::Document

// Shapes layers in PSD files: the record's fill, gradient and stroke trees
// made into its shapes data when read, the editable shapes layer built from
// a record, and the fill and stroke blocks written for a shapes record.

#include "fileformat/psd/PsdFileStruct.h"

#include "app/VisibleText.h"
#include "document/DocumentData.h"
#include "document/layers/ShapesLayer.h"
#include "document/layers/ui/ShapesLayerUI.h"
#include "fileformat/psd/PsdDescriptorValues.h"
#include "fileformat/psd/PsdKeptRecord.h"
#include "fileformat/psd/PsdKeys.h"

#include <cmath>

namespace Pelor::Document::FileFormat {

void PsdFileStruct::ApplyShapesRules(PsdLayerRecord& record)
{
    record.shapesData = ShapesLayer::sDataHolder::ptr_t(new ShapesLayer::sDataHolder);
    ShapesLayer::sDataHolder& data = *record.shapesData;
    ReadSolidColorFill(data.fill, *record.solidColorTree);
    const ContainerNode::ptr gradient = record.gradientFillTree->Container("null");
    if (!gradient->IsEmpty()) {
        QStringList damage;
        ReadGradientFill(data.fill, *gradient, &damage);
        for (const QString& text : damage)
            warnDamaged("gradient fill",
                        QStringLiteral("the gradient of the layer \"%1\": %2").arg(visibleText(record.name), text));
    }
    ReadStrokeStyle(data.stroke, record);
    if (record.nameSource != fourCC("cont") && record.vectorMask &&
        (record.bounds.right <= record.bounds.left || record.bounds.bottom <= record.bounds.top))
        record.nameSource = fourCC("shap");
    // The stroke style block switches the fill and the stroke on or off,
    // whatever the record's name source (shape records of editors often
    // have none).
    if (record.fillEnabled == 0)
        data.fill.mode = 0;
    if (record.strokeEnabled == 1 && data.stroke.mode == 0)
        data.stroke.mode = 1;
}

namespace {

// The paths of a shapes record: its vector mask's, at the mask's offset
// (into origin), or a rectangle over the page of the size for a fill
// without one.
DataStorage::VPaths::shared_ptr_t shapesRecordPaths(const PsdLayerRecord& record, double width, double height,
                                                     DPoint& origin)
{
    if (record.vectorMask && record.vectorMask->Data()) {
        const DocPath::sDataHolder& mask = *record.vectorMask->Data();
        origin = DPoint(mask.offsetX, mask.offsetY);
        return mask.paths;
    }
    DataStorage::VPaths::shared_ptr_t paths(new DataStorage::VPaths);
    DataStorage::VPath::shared_ptr_t rectangle(new DataStorage::VPath);
    SetRectPath(*rectangle, 0, 0, width, height);
    paths->push_back(rectangle);
    return paths;
}

// What a save needs to write the layer as its record again.
KeptFileRecord keptShapesRecord(const PsdLayerRecord& record, bool stored)
{
    PsdKeptRecord kept;
    kept.kind = PsdKeptRecord::Shapes;
    kept.sourceKey = record.nameSourceBlock;
    kept.flags = record.psdFlags;
    kept.withoutPixels = !stored;
    kept.fillKey = record.fillKey;
    kept.strokeBlock = !record.vectorStrokeTree->IsEmpty();
    kept.maskKey = record.vectorMaskBlock ? record.vectorMaskKey : 0;
    // The vector mask's flags the format defines (inverted, not linked,
    // disabled): a word with other bits set kept whole would be a record
    // its own check refuses, and the save would write the shapes as pixels.
    kept.maskFlags = record.vectorMaskFlags & 0x7u;
    return AsRead(KeepPsdRecord(kept));
}

// What of a gradient fill's description the drawing here leaves out, in
// words (empty when it follows all of it): stops whose blend is half-way
// at another point than the middle ("Mdpn" other than 50), and the blends
// in linear light or the perceptual space ("gradientsInterpolationMethod").
QString gradientLeftOut(const ContainerNode& fill)
{
    QStringList parts;
    const ContainerNode::ptr object = fill.ContainerByPath("Grad/Grdn");
    // A stop's midpoint lies between it and the stop before it: the first
    // stop's (the editor writes them in order) bends nothing.
    bool midpoints = false;
    for (const char* list : {"Clrs", "Trns"}) {
        const ContainerNode::ptr stops = object->Container(list);
        for (size_t k = 1; k < stops->m_containers.size(); ++k)
            for (const ContainerNode::ptr& stop : stops->m_containers[k]->m_containers)
                if (const DataNode::ptr m = stop->Data("Mdpn"); m && !m->IsEmpty() && m->Value(0).toDouble() != 50.0)
                    midpoints = true;
    }
    if (midpoints)
        parts << QStringLiteral("its midpoints between stops are drawn half-way");
    const DataNode::ptr method = fill.Container("gradientsInterpolationMethod")->Data(0);
    const QByteArray blend = method && !method->IsEmpty() ? method->Value(0).toByteArray() : QByteArray();
    if (blend == "Lnr " || blend == "Perc")
        parts << QStringLiteral("its blend in %1 is drawn as the classic one")
                     .arg(blend == "Perc" ? QStringLiteral("the perceptual space") : QStringLiteral("linear light"));
    return parts.join(QStringLiteral(" and "));
}

} // namespace

bool PsdFileStruct::drawsAsShapes(const PsdLayerRecord& record) const
{
    const bool shap = record.nameSource == fourCC("shap");
    const bool cont = record.nameSource == fourCC("cont");
    if (!record.shapesData)
        return false;
    // A record without a colour or gradient fill (a pattern fill, or for a
    // content record an adjustment kind this format does not carry) keeps
    // its pixels.
    if (record.solidColorTree->IsEmpty() && record.gradientFillTree->IsEmpty())
        return false;
    if (record.HoldsPixels() && loadEditableShapes) {
        // Editable shapes: shape records with their vector mask and content
        // records, drawn from their data.
        if (!(shap || cont) || (shap && !record.vectorMask))
            return false;
    } else if (!record.vectorMask && !cont && record.vectorMaskBlock) {
        // Any other fill is its record's fill, within its vector mask or
        // over the page when it has none (a content record's empty vector
        // mask covers the page too). A vector mask block that gave no path,
        // damaged or empty, leaves the record the pixels it holds.
        return false;
    }
    // Knots may lie up to 128 document sizes away, and a shape is drawn
    // whole: one reaching far past the document stays the pixels the file
    // holds, so that a few bytes cannot ask for gigabytes of drawing.
    return !(record.vectorMask && record.vectorMask->Data() && record.vectorMask->Data()->paths &&
             !pathWithinReach(*record.vectorMask->Data()->paths));
}

bool PsdFileStruct::BuildShapesLayer(DocumentData& document, PsdLayerRecord& record, std::vector<uint32_t>& active,
                                     uint32_t parentId)
{
    if (!drawsAsShapes(record))
        return false;
    const bool stored = record.HoldsPixels();
    ShapesLayer* shapes = new ShapesLayer();
    Layer::ptr_t layer(shapes);
    // A private copy: the record's data may be shared.
    ShapesLayer::sDataHolder::ptr_t data(new ShapesLayer::sDataHolder(*record.shapesData));
    // Colours of the document's model are in the document's own space (a
    // 32-bit file's is its model's own, not the linear profile it carries).
    TakeDocumentProfile(data->fill, data->stroke, documentProfile);
    DPoint origin;
    data->paths = shapesRecordPaths(record, double(width), double(height), origin);
    data->fileRecord = keptShapesRecord(record, stored);
    shapes->SetData(data);
    shapes->SetName(record.name);
    shapes->SetFlags(record.flagWord);
    shapes->SetLocks(record.lockWord);
    applyCommonSettings(*shapes, record, document.Channels(), false, true);
    if (stored && !loadEditableShapes) {
        // The pixels the file holds are the layer's until its shapes are
        // changed: its fill drawn by the editor within its vector mask (the
        // mask has become the shapes and is not applied to them again).
        data->position = origin;
        data->plane = recordPlane(record);
        data->plane->setProfile(document.Profile());
        data->pixelsAsRead = true;
        shapes->SetOffset(record.offset);
    } else {
        drawShapes(document, *shapes, *data, origin);
        // A sound file's gradient drawn otherwise than its editor draws it.
        if (data->fill.mode == 2)
            if (const QString left = gradientLeftOut(*record.gradientFillTree->Container("null")); !left.isEmpty())
                readNotes << QStringLiteral("the layer \"%1\": %2").arg(visibleText(record.name), left);
    }
    keepRecordBlocks(*shapes, record, false);
    const uint32_t id = document.AddLayer(layer, parentId, 0, 1);
    noteActive(record, id, active);
    return true;
}

void PsdFileStruct::drawShapes(const DocumentData& document, ShapesLayer& shapes, ShapesLayer::sDataHolder& data,
                               const DPoint& origin) const
{
    shapes.SetOffset(IPoint(int(std::floor(origin.x)), int(std::floor(origin.y))));
    data.plane = DataStorage::PixelPlane::ptr_t(
        new DataStorage::PixelPlane(document.Channels().bits() & PsdChannelSetOfModel(colorModel).bits(),
                                    document.ColorType(), ISize(0, 0), document.Profile()));
    LayerXForm xform;
    const DRect box = data.paths ? data.paths->boundingRect(true) : DRect();
    if (box.right > box.left && box.bottom > box.top)
        xform.SetFrame(origin, DPoint(box.right - box.left, box.bottom - box.top));
    data.UpdateBounds(shapes, xform);
    ShapesLayer::Buffers buffers;
    data.Render(document.Size(), buffers, nullptr);
    // The bounds follow the pixels just drawn, not those of the plane before
    // (a save writes the drawn shapes' rectangle).
    shapes.Invalidate();
}

uint64_t PsdFileStruct::WriteSolidColorFill(const DataStorage::ColorExchange& color)
{
    ContainerNode object("null");
    object.AddContainer(WriteDescriptorColor("Clr ", color));
    return WriteU32(16) + WriteDescriptor(object);
}

uint64_t PsdFileStruct::WriteGradientFill(const PsdLayerRecord& record)
{
    return WriteU32(16) + WriteDescriptor(*WriteGradientFillObject(record.shapesData->fill));
}

uint64_t PsdFileStruct::WriteStrokeStyle(const PsdLayerRecord& record)
{
    const ShapesLayer::sDataHolder& data = *record.shapesData;
    return WriteU32(16) + WriteDescriptor(*FileFormat::WriteStrokeStyle(data.stroke, data.fill.mode, resolutionX));
}

QByteArray PsdFileStruct::ShapesFillBody(const ShapesLayer::sDataHolder::ptr_t& data, bool content) const
{
    const bool gradient = data->fill.mode == 2;
    return WrittenInMemory([&](PsdFileStruct& file) {
        if (content)
            file.WriteU32(gradient ? fourCC("GdFl") : fourCC("SoCo"));
        PsdLayerRecord record;
        record.shapesData = data;
        if (gradient)
            file.WriteGradientFill(record);
        else
            file.WriteSolidColorFill(data->fill.color);
    });
}

QByteArray PsdFileStruct::StrokeBody(const ShapesLayer::sDataHolder::ptr_t& data) const
{
    return WrittenInMemory([&](PsdFileStruct& file) {
        PsdLayerRecord record;
        record.shapesData = data;
        file.WriteStrokeStyle(record);
    });
}

bool PsdFileStruct::IsDefaultStroke(const ShapesLayer::sDataHolder& data)
{
    const ShapesStroke& s = data.stroke;
    return s.width == 1.0f && s.opacity == 100 &&
           s.color.isEqual(DataStorage::ColorExchange::fromQColor(Qt::black), false) && s.style == 1 &&
           s.capStyle == 0 && s.joinStyle == 0 && s.mode == 1 && data.fill.mode != 0;
}

} // namespace Pelor::Document::FileFormat

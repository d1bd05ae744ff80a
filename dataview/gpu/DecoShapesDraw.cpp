// Drawing of the vector shapes through the GPU widget's primitives.

#include "datastorage/core/Region.h"
#include "dataview/gpu/DecoShapes.h"

namespace Pelor::GPU {

void cShapeDots::draw(FastViewport*, const DataStorage::Region&) {}
void cShapeLine::draw(FastViewport*, const DataStorage::Region&) {}
void cShapeLines::draw(FastViewport*, const DataStorage::Region&) {}
void cShapeArea::draw(FastViewport*, const DataStorage::Region&) {}
void cShapePie::draw(FastViewport*, const DataStorage::Region&) {}
void cShapePath::draw(FastViewport*, const DataStorage::Region&) {}

} // namespace Pelor::GPU

#pragma once

// Small documents for the workspace tests and a hash of everything a
// document holds, so that a test can check that a snapshot kept by the undo
// history never changes after it was taken.

#include "document/DocumentData.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace Pelor::Test {

// A raster layer with an 8-bit RGB and alpha plane of the size, filled with
// the value in every channel.
Document::Layer::ptr_t rasterLayer(const QString& name, const ISize& size, uint8_t value);

// A document of the size (RGB) with the raster layers "Layer 1" to
// "Layer n", filled with 10, 20, ...
Document::DocumentData::ptr_t rasterDocument(const ISize& size, int layers);

// Everything the document holds: size, channels, the layer tree with ids,
// kinds, names, flags, offsets and pixels, the alpha channels, the paths,
// the guides and (unless left out) the active state.
uint64_t documentHash(const Document::DocumentData& document, bool withActiveState = true);

// The smallest positive id that no layer or group of the document's tree
// uses, found by a walk of its own over the child lists (not the document's
// walks or its index of ids).
uint32_t firstFreeLayerId(const Document::DocumentData& document);

// The ids of the group's children, top first.
std::vector<uint32_t> childIds(const Document::LayerGroup& group);

} // namespace Pelor::Test

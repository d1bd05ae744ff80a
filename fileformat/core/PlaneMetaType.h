#pragma once

// Pixel planes travel inside QVariants (the raw reader's planes, the SVG
// writer's embedded images) under the meta-type name
// "Pelor::DataStorage::PixelPlane".

#include "datastorage/planes/PixelPlane.h"

#include <QMetaType>

Q_DECLARE_METATYPE(Pelor::DataStorage::PixelPlane)

#pragma once

// The images of one filter run: the source pyramid that receives the host
// image as loaded (scaled and converted to 8-bit sRGB), and the result
// pyramid, with its profile, that is written back to the host. The main
// window keeps one; the render without the window makes its own.

#include "datastorage/DataPyramid.h"

#include <QObject>

namespace Pelor {

class DataUtils : public QObject {
    Q_OBJECT
public:
    DataUtils();
    ~DataUtils() override;

    DataStorage::DataPyramid sourcePyramid;
    DataStorage::DataPyramid resultPyramid;
};

} // namespace Pelor

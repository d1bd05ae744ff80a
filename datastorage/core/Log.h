#pragma once

#include <QLoggingCategory>

namespace Pelor::DataStorage {

// The logging category "lib.ds" of the pixel-storage and processing code,
// created on first use and kept until the process ends.
const QLoggingCategory& logCategory();

} // namespace Pelor::DataStorage

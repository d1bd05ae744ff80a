#pragma once

#include <QLoggingCategory>

namespace Pelor::Document {

// The logging category "lib.doc" of the document model, created on first use
// and kept until the process ends.
const QLoggingCategory& logCategory();

} // namespace Pelor::Document

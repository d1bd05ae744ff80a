#pragma once

#include <QLoggingCategory>

// The image view's diagnostics: critical messages for failures the code
// recovers from (the operation is skipped and tried again later), warnings for
// adjusted pixel formats and broken contracts that release builds survive.
Q_DECLARE_LOGGING_CATEGORY(dataViewLog)

/*
 * Defines the logging category that filter rules address as lib.dv.
 */
#include "dataview/DataViewLog.h"

Q_LOGGING_CATEGORY(dataViewLog, "lib.dv")

#pragma once

// Colour values travel through queued signals and signal spies.

#include "cmm/values/ColorExchange.h"

#include <QMetaType>

Q_DECLARE_METATYPE(Pelor::DataStorage::ColorExchange)

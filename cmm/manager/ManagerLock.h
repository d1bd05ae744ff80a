#pragma once
// The manager lock: one process-wide recursive mutex guarding the profile
// table and the transform cache.

#include <QRecursiveMutex>

namespace Pelor::DataStorage {

QRecursiveMutex& ManagerLock();

} // namespace Pelor::DataStorage

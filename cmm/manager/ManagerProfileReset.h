#pragma once

// For test programs whose cases share one process: drops the profile
// manager, so that the next cManagerCMM_Profile::Instance() makes and fills
// a new one as on first use (its profiles, working profiles, settings and
// transform cache all fresh). The product never calls it; the old manager's
// connections end with it.

namespace Pelor::DataStorage {

void resetProfileManagerForTests();

} // namespace Pelor::DataStorage

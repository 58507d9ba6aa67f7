/*
 * Points QUORVANE_REGISTRY at a file in folder_, which is declared first because env_ needs its
 * path.
 */
#include "support/tempregistry.h"

namespace testsupport {

TempRegistry::TempRegistry() : env_("QUORVANE_REGISTRY", folder_.file("registry.ini")) {}

void TempRegistry::install(const std::string& iniText) const { folder_.write("registry.ini", iniText); }

}  // namespace testsupport

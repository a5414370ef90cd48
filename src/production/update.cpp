#include "production/update.h"

// Not built yet: these arrive with their own screens and protocols.

namespace k7q {

void UpdateMenu() {}

void UpdateDefault(const std::string& fileName) {}

} // namespace k7q

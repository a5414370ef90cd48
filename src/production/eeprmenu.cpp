#include "production/eeprmenu.h"

// Not built yet: these arrive with their own screens and protocols.

namespace k7q {

void QZ27t_EeprMenu() {}

} // namespace k7q

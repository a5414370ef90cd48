#include "baseboard/osd.h"

// Not built yet: these arrive with their own screens and protocols.

namespace k7q {

void Osd_Init(const std::string& mode) {}
void Osd_WrText(int base, int channel, int address, int attribute, const std::string& text) {}

} // namespace k7q

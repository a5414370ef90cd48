#include "transceiver/sdiip.h"

namespace k7q {

void Test10GbeMenu() {}

} // namespace k7q

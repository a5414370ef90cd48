#include "transceiver/tengbe.h"

namespace k7q {

void Tst10GbeMenu1() {}

} // namespace k7q

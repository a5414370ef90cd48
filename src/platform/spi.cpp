/*
 * Asks the current ports for their SPI path at each call.
 */
#include "platform/spi.h"

#include "platform/ports.h"

namespace k7q {

SpiBus* CurrentSpi() {
    return CurrentPorts().Spi();
}

} // namespace k7q

/*
 * Stores writes to the reset and power ports, reads them back, and passes their effects on to the
 * unit.
 */
#include "sim/unitctl.h"

namespace k7q::sim {

int UnitControl::Read(int port) {
    switch (port) {
    case kResetPort: return resetValue;
    case kFlagPort: return unit_.scenario().boardFlag;
    case kPowerPort: return powerValue;
    default: return 0xFF;
    }
}

void UnitControl::Write(int port, int value) {
    if (port == kResetPort) {
        resetValue = value;
        resetHeld = value != 0;
        ++resetWrites;
        unit_.BroadcastUnitReset();
    } else if (port == kPowerPort) {
        const bool wasOn = powerValue != 0;
        powerValue = value;
        // Only a change between zero and non-zero switches the supply; 1 written over 3 is just
        // stored.
        if (wasOn && value == 0) unit_.PowerOff();
        if (!wasOn && value != 0) unit_.PowerOn();
    }
}

} // namespace k7q::sim

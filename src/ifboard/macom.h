// The MACOM equalisers and cable drivers of the MACOM interface board: one SPI daisy chain
// behind the current module's PIC (in debug mode), selected through PIC port A bit 5.
// Devices 1-4 ("EQ1", "CD1", "EQ2", "CD2"); registers 0x00-0x7F.
#pragma once

namespace k7q {

// One chain exchange: an/dn the address and data bytes of device n's slot; rn the data
// byte the chain returns for device n. False when the PIC's reply did not come whole (the
// missing bytes read 0).
bool Tqva_MAC_SPI_Xfer(int a1, int a2, int a3, int a4, int d1, int d2, int d3, int d4, int& r1, int& r2, int& r3,
                       int& r4);
// False, value untouched, when either exchange did not come back whole.
bool Tqva_MAC_SPI_Rd(int device, int reg, int& value);
void Tqva_MAC_SPI_Wr(int device, int reg, int value);

} // namespace k7q

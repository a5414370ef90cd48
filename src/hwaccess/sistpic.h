// The power-PIC menus and voltage monitors of the two sister boards (J2F and N8L), whose
// PICs sit behind generic UARTs on the auxiliary port pair.
#pragma once

namespace k7q {

void PicJ2fMenu();
void PicN8lMenu();
// E changes the VCore choice for the caller too.
void J2fVoltMon(int& vcore);
void N8lVoltMon(int& vcore);

} // namespace k7q

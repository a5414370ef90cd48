// The interface-board (TQVA) menu of the current module and the IO-board configuration.
#pragma once

namespace k7q {

void Tqva_Menu();
void Tqva_IoCfgMenu();
void Tqva_RedetectAll();

} // namespace k7q

// The interface-board top menu (ZQVA link) and the EBx board menu.
#pragma once

namespace k7q {

void Zqva_TopMenu(int& Sx);
void Zqva_EBxMenu(int& Sx);

} // namespace k7q

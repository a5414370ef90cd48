// Error counters and generators of the serial link between each module and the
// controller board, both ends.
#pragma once

namespace k7q {

// moduleSide 1 also reads and writes the module's end.
void T9b_Y5LinkMenu(int moduleSide);

} // namespace k7q

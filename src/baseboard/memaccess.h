// Raw access: module registers through the mailbox, the mailbox windows, PC I/O ports,
// the module I2C buses and the fan controller.
#pragma once

namespace k7q {

void T9b_MemAccessMenu();

} // namespace k7q

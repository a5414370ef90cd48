// Register-level checks of the PTP link between the base board and the modules.
#pragma once

namespace k7q {

void QZ27t_PtpRegMenu();

} // namespace k7q

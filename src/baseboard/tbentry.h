// The keys and the selected slot as the base-board test tools read them (their numbers are
// typed through the entries of ui/numentry.h).
#pragma once

#include "ui/numentry.h"

#include <string>

namespace k7q {

// F1-F8 give slot 0-7, F9 -1 (all); anything else -2.
int FKeySlot(const std::string& key);
// The selected slot as one hexadecimal digit (slot + 1), "*" for a negative selection.
std::string CurModText();

} // namespace k7q

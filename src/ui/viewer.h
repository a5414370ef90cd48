// The full-screen text viewer for help texts, logs and generated reports.
#pragma once

#include <string>
#include <vector>

namespace k7q {

// Lines are lines[1..count]; lines[0] is not used and the upper bound is lines.size() - 1.
// Returns on Esc, leaving the screen as drawn in light grey on black. A count of 0 shows
// nothing; a negative count or one beyond the upper bound is refused with a message.
void ViewTxtArray(const std::string& title, const std::vector<std::string>& lines, int count);
// Shows up to the first 10000 lines of a text file; a missing file shows nothing.
void ViewFile(const std::string& path);

} // namespace k7q

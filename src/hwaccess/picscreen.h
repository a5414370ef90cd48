// Pieces the PIC menus and voltage screens of the modules and of the sister boards share.
#pragma once

#include "hwaccess/modpic.h"

#include <array>
#include <functional>
#include <string>

namespace k7q {

void PicAt(int row, int col, int fg, const std::string& text);
// The seven rails of a frame on one row: coloured by the tolerance rule, or all yellow. A
// frame that did not come (read false) shows "--" in light red for every rail and flag.
void PicShowRails(int row, int col, const std::array<int, kPicRails>& rails, int status, bool tolerance,
                  bool read = true);
void PicShowFlags(int row, int col, int status, bool read = true);
// The two run-mode legend rows (4 and 5) with the VCore choice.
void PicModeLegend(int vcore);
// Switches the module off and on again every second until a key (taken) is pressed.
void PicToggle(int vcore, const std::function<void(const std::string&)>& send);
// The error-status byte's fields on row 24; a byte that did not come shows "--" fields.
void PicShowErrStatus(int errStatus, bool read = true);
// A verify's error count as the menus print it, or " --" for a flash that could not be read
// (kPicNotVerified): no count is no error.
std::string PicErrCount(int nErr);
// A voltage screen's headings.
void PicVoltFrame(const std::string& legend, const std::string& railHeader, const std::string& verHeader);

} // namespace k7q

// GS register sets (gRegSetTitle, gRegNbr, gRegName, gRegAdd, gRegVal; sets 0-63 of up to
// 256 entries), their text files, and writing them into or reading them from a chip.
//
// Set files hold one <REG name="" addr="" data="" /> element a line and a "#" title line.
// An entry whose name does not begin with "_" is a 0x7300-block register: its address is
// ORed with 0x7300 on load. Word files hold "Word address data" lines written to the whole
// chain. File names are relative to the current directory.
#pragma once

#include "hwaccess/ifuart.h"

#include <string>

namespace k7q {

// A missing file is reported and ends the program: the screens cannot work without it. One
// that is there but refused (not a plain file, too long, a line whose address does not fit 23
// bits or value 16 bits) is said, with the line, the set is left as it was, and false comes back.
bool Tqva_GS_LdRegVal(const std::string& file, int set);
void Tqva_GS_SvRegVal(const std::string& file, int set);
void GS_DisRegVal(int set);

// Writes the entries whose addresses are below 128 into the unit, in order.
void LinkGsWrRegSet(const IfLink& l, int set, int unit);
void Zqva_GS_WrRegSet(int& Sx, int set, int unit);
void Tqva_GS_WrRegSet(int set, int unit);
// Set 0's names and addresses into the set, with the values read from the unit.
// False at the first register whose read got no reply: the set then holds only the
// registers read before it, and nothing of it is to be saved.
bool LinkGsRdRegSet(const IfLink& l, const std::string& title, int set, int unit);
bool Zqva_GS_RdRegSet(int& Sx, const std::string& title, int set, int unit);
bool Tqva_GS_RdRegSet(const std::string& title, int set, int unit);
// Writes each "Word" line's data to its address on every chip (unit 0, second flag set); a
// file with a line whose number does not fit is refused, with the line, and nothing
// of it is written.
void LinkGsLdWordFile(const IfLink& l, const std::string& file);
void Zqva_GS_LdWordFile(int& Sx, const std::string& file);
void Tqva_GS_LdWordFile(const std::string& file);

} // namespace k7q

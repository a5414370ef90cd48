// The EEPROM image definition file ("Qz27tID.dat" in the program directory): the module
// information block byte by byte, a common part and one section per production batch with
// its serial-number range.
#pragma once

#include "module/eeprblk.h"

#include <string>

namespace k7q {

inline const std::string kEeprDefFile = "Qz27tID.dat";

// batch -1 takes the file's default batch ("#S") and returns it. ok = 1 when the batch was
// found, the file was read to its end and the byte count matches the image's size field.
// False (ok 0) when the file is there but was refused, which it says, naming the file and
// why: the caller adds nothing of its own.
bool QZ27x_LdEeprDef(const std::string& file, EeprImage& image, int& batch, std::string& description,
                     int& snFirst, int& snLast, int& ok);

} // namespace k7q

#include "ifboard/chipframe.h"

namespace k7q {

std::string ChipTurnKey() { return ""; }
void ChipLeave() {}
bool ChipIsLeaveKey(const std::string&) { return false; }
void ChipAskEyeParams(int, ChipEyeParams&) {}
void ChipPmaRow(int&, int, const ChipPma&) {}
void ChipPmaColumn(int&, int, const ChipPma&, int, int) {}
bool ChipPmaSelectKey(const std::string&, ChipLayout, ChipPma&) { return false; }
bool ChipPmaValueKey(int&, int, const std::string&, ChipLayout, ChipPma&) { return false; }
void ChipModuleEye(int&, const ChipEyeParams&, ChipEye&, int, int) {}
void ChipQuickEye(int&, const ChipEyeParams&, ChipEye&, int, int) {}
void ChipCounterLabel(ChipLayout) {}
void ChipCounterPanel(ChipLayout, int) {}
void ChipCounterLabel9W8Z() {}
void ChipCounterPanel9W8Z(int) {}
std::string ChipUnitName(int) { return ""; }
void ChipUnitLine(int) {}
void ChipStepLine(int) {}
void ChipUnitValue(int, int, const std::string&) {}
void ChipStepValue(int, int) {}
bool ChipUnitKey(const std::string&, ChipRegEdit&) { return false; }
bool ChipStepKey(const std::string&, ChipRegEdit&) { return false; }
bool ChipCursorKey(const std::string&, ChipRegEdit&) { return false; }
void ChipClampCursor(ChipRegEdit&) {}
std::string ChipRegLineHead(const std::string&) { return ""; }
bool ChipValueKey(const std::string&, ChipRegEdit&, int, const std::string&, const std::function<void(int)>&) {
    return false;
}
void ChipRegLegend(int, bool) {}
int ChipEomOffset(int) { return 16; }
void ChipEomCapture(int, int, ChipEye&, const std::function<void(int, EomMatrix&)>&) {}
void ChipSelStep(int&) {}
bool ChipSelHas(int, int) { return false; }
char ChipSelLetter(int) { return 'A'; }
void ChipStatusColumn(int, int, int, int) {}
void ChipLinkCheck(int) {}
void ChipToggleUpdate(int&) {}
void ChipEyeFromMap(const EyeMap&, ChipEye&) {}
void ChipEyeToMap(const ChipEye&, EyeMap&) {}
void ChipEyeFromEom(const EomMatrix&, ChipEye&) {}
void ChipEyeToEom(const ChipEye&, EomMatrix&) {}

} // namespace k7q

// The IP test menu of the 9W8Z interface boards.
#pragma once

namespace k7q {

// enable: module mask pattern (in/out); startMode: 1 10G, 2/3 12G5 from preset 1/2, -1 none.
void Zqva_T9b_TstIP(int& Sx, int& enable, int& startMode);

} // namespace k7q

// The 10GbE test menu of the base FPGA, and the keys the SDI-over-IP menu shares with it.
#pragma once

#include "module/eyescan.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace k7q {

void Tst10GbeMenu1();

// What the keys shared by the two 10GbE menus do differently in each.
struct TenGbeMenuKeys {
    const char* name;  // in the adaptation time-out message: "TimeOut <name> adaptation"
    int counterLines;  // lines of the counter monitor: the SDI-over-IP menu drops the last
    uint32_t loopDest2; // where the streaming loop sends SFP2's stream
    uint32_t loopDest1; // and SFP1's
    EyeMap& eye;        // the menu's own eye array
};

// Runs a key both 10GbE menus share (?, G, 3-9, 1, 2, T, S, C, L, H, R, M, N); false for any
// other key, which the menu handles itself.
bool TenGbe_SharedKey(int key, const TenGbeMenuKeys& menu);

// A 10GbE menu's legend: its own rows `before`, the rows of the shared keys 4 to R as both
// menus list them, then its own rows `after`.
std::vector<const char*> TenGbe_Legend(std::initializer_list<const char*> before,
                                       std::initializer_list<const char*> after);

// Hashes a multicast group into an engine's receive table; with a heading, the rows and masks
// written are listed under it.
void TenGbe_GroupHash(int base, std::array<uint8_t, 4> group, const char* heading);

} // namespace k7q

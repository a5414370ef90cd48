// Shared set-up of the I2C tests behind the interface-board PICs: the ZQVA board of slot 0
// and a TQVA retimer board on slot 4, both in debug mode, extra EEPROMs on slot 0's bus 3,
// and the I2C frames the PC sent.
#pragma once

#include "hwaccess/if_fixture.h"
#include "hwaccess/ifdebug.h"
#include "ifboard/i2cpic.h"
#include "sim/i2ceeprom.h"
#include "sim/i2creg.h"

#include <ostream>
#include <string>
#include <vector>

namespace k7q::test {

// One ESC 0x0A frame as the PC sent it; wr starts with the address when flag bit 0 is set.
struct I2cFrame {
    int bus, flags;
    std::vector<int> wr;
    int nrd;
};

inline std::vector<I2cFrame> I2cFrames(const std::string& s) {
    std::vector<I2cFrame> out;
    auto at = [&](size_t i) { return i < s.size() ? static_cast<unsigned char>(s[i]) : 0; };
    for (size_t i = 0; i + 5 < s.size();) {
        if (at(i) != 0x1B || at(i + 1) != 0x0A) {
            ++i;
            continue;
        }
        I2cFrame f{at(i + 2), at(i + 3), {}, 0};
        const int count = at(i + 4);
        for (int k = 0; k < count; ++k) f.wr.push_back(at(i + 5 + k));
        f.nrd = at(i + 5 + count);
        i += 6 + count + ((f.flags & 4) && f.nrd ? 1 : 0);
        out.push_back(f);
    }
    return out;
}

// Each page write as (address, data bytes), and whether a probe followed it.
struct Piece {
    int addr, n;
    bool polled;
    bool operator==(const Piece&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const Piece& p) {
    return os << std::hex << p.addr << "/" << std::dec << p.n << (p.polled ? "+poll" : "");
}

inline std::vector<Piece> Pieces(const std::vector<I2cFrame>& frames, int addrBytes) {
    std::vector<Piece> out;
    for (const auto& f : frames) {
        if (f.flags == 0x03 && !out.empty()) out.back().polled = true;
        if (f.flags != 0x0F || f.nrd != 0) continue;
        const int a = addrBytes == 1 ? f.wr[1] : f.wr[1] << 8 | f.wr[2];
        out.push_back({a, static_cast<int>(f.wr.size()) - 1 - addrBytes, false});
    }
    return out;
}

// The extra devices of the tests: EEPROMs of 256 B, 512 B, 8 KB and 16 KB at 0xA4-0xAA of
// slot 0's bus 3, and a 64 KB one at 0xAC.
constexpr const char* kExtraI2c = R"([
    {"bus": 3, "address": "0xA4", "kind": "eeprom", "size": 256},
    {"bus": 3, "address": "0xA6", "kind": "eeprom", "size": 512},
    {"bus": 3, "address": "0xA8", "kind": "eeprom", "size": 8192},
    {"bus": 3, "address": "0xAA", "kind": "eeprom", "size": 16384},
    {"bus": 3, "address": "0xAC", "kind": "eeprom", "size": 65536}])";

class I2cPicTest : public IfTest {
protected:
    void SetUp() override {
        IfTest::SetUp();
        UseI2c("");
    }
    // Slot 0 with the extra devices plus the entries given (a JSON list tail, "" for none).
    void UseI2c(const std::string& slot0Extra, const std::string& slot4 = "") {
        std::string list = std::string(kExtraI2c);
        if (!slot0Extra.empty()) {
            list.pop_back(); // the closing bracket
            list.append(", ").append(slot0Extra).append("]");
        }
        Use(R"({"ifboards": {"slots": {"0": {"i2c": )" + list +
            R"(}, "4": {"family": "TQVA", "type": 4, "state": "debug320")" + slot4 + "}}}}");
        sx = 0;
        Zqva_EnterDebug(sx);
        Sent(0);
        rec.frames.clear();
    }
    // The current module becomes slot 4, its TQVA link at the debug rate.
    void Tqva() {
        int m = 4;
        VSelMod(m);
        Tqva_ComIni(320000);
        Sent(4);
    }
    sim::I2cEeprom& Epr(int bus, int addr, int slot = 0) { return *Pic(slot).I2cAs<sim::I2cEeprom>(bus, addr); }
    sim::I2cReg& Reg(int bus, int addr, int slot = 0) { return *Pic(slot).I2cAs<sim::I2cReg>(bus, addr); }
    std::vector<I2cFrame> Frames(int slot = 0) { return I2cFrames(Sent(slot)); }
    int sx = 0;
};

} // namespace k7q::test

// Shared set-up of the interface-board link tests: a detected unit, the interface-board
// models of each slot, and the firmware directory of the program.
#pragma once

#include "hexrec.h"
#include "hwaccess/ifdefs.h"
#include "mbx_fixture.h"
#include "sim/ifuart.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace k7q::test {

class IfTest : public MailboxTest {
protected:
    void SetUp() override {
        MailboxTest::SetUp();
        Ready();
    }
    // The state detection leaves: every slot active, modules found, slot 0 selected.
    void Ready() {
        gT9bPresent = 1;
        Select(0);
    }
    void Use(const std::string& json) {
        UseScenario(json);
        Ready();
    }
    sim::IfUarts& Link(int slot) { return unit().ifBoards().slot(slot); }
    sim::IfPic& Pic(int slot) { return *Link(slot).pic; }
    // Characters the PC wrote to the first UART of a slot since the last call.
    std::string Sent(int slot) {
        auto& w = Link(slot).uart[0].written;
        std::string s(w.begin(), w.end());
        w.clear();
        return s;
    }
    // Puts characters into a slot's receive FIFO as if they had arrived.
    void Arrive(int slot, const std::string& bytes) {
        for (unsigned char c : bytes) Link(slot).uart[0].rx.push_back(c);
    }
    int Sx(int slot) { return slot << 8; }

    // The shipped firmware directory, as an installed program has it.
    void InstallPicDir() {
        namespace fs = std::filesystem;
        fs::create_directories(progDir / "PIC");
        for (const auto& f : fs::directory_iterator(fs::path(K7Q_DATA_DIR) / "PIC"))
            fs::copy_file(f.path(), progDir / "PIC" / f.path().filename(), fs::copy_options::overwrite_existing);
    }
    void WritePicFile(const std::string& name, const std::vector<std::string>& lines) {
        std::filesystem::create_directories(progDir / "PIC");
        std::ofstream out(progDir / "PIC" / name, std::ios::binary);
        for (const auto& l : lines) out << l << "\r\n";
    }
};

inline std::string Bytes(std::initializer_list<int> b) {
    std::string s;
    for (int x : b) s += static_cast<char>(x);
    return s;
}


// An image of 14-bit words (or bytes on type 64) over [first, end), the byte at a from f(a).
template <class F> std::vector<std::string> HexImage(int first, int end, F f) {
    std::vector<std::string> lines;
    for (int a = first; a < end; a += 16) {
        std::vector<int> d;
        for (int i = 0; i < 16; ++i) d.push_back(f(a + i) & 0xFF);
        lines.push_back(HexRec(0, a, d));
    }
    lines.push_back(":00000001FF");
    return lines;
}

} // namespace k7q::test

#include "module/i2ceepr.h"

#include "hwaccess/modreg.h"
#include "mod_fixture.h"
#include "platform/files.h"
#include "platform/random.h"
#include "platform/time.h"
#include "sim/i2ceeprom.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numeric>

namespace k7q::test {
namespace {

class I2cEeprTest : public ModSlotTest {
protected:
    sim::I2cEeprom& E(int bus = 1, int addr = 0xA0, int slot = 0) {
        return dynamic_cast<sim::I2cEeprom&>(*Mod(slot).I2cAt(bus, addr));
    }
    // Transfers that carried data bytes.
    std::vector<std::vector<uint8_t>> Writes(sim::I2cEeprom& e, int nab) {
        std::vector<std::vector<uint8_t>> w;
        for (const auto& t : e.log)
            if (static_cast<int>(t.wr.size()) > nab) w.push_back(t.wr);
        return w;
    }
};

std::vector<int> Ramp(int n, int first = 0) {
    std::vector<int> v(n);
    std::iota(v.begin(), v.end(), first);
    for (int& b : v) b &= 0xFF;
    return v;
}

TEST_F(I2cEeprTest, PageWriteSplitsAtPageBoundariesAndPollsThroughTheWriteCycle) {
    auto& e = E();
    const auto data = Ramp(37, 100);
    I2cEprWr(Sx, 1, 0xA0, 8192, 30, 37, data);
    EXPECT_TRUE(Errors().empty());
    const auto w = Writes(e, 2);
    ASSERT_EQ(w.size(), 3u);
    const std::pair<int, size_t> want[] = {{30, 2}, {32, 32}, {64, 3}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(w[i][0], 0x00) << i;
        EXPECT_EQ(w[i][1], want[i].first) << i;
        EXPECT_EQ(w[i].size(), 2 + want[i].second) << i;
    }
    for (int i = 0; i < 37; ++i) EXPECT_EQ(e.bytes[30 + i], data[i]) << i;
    // After each page: probes refused during the 5 ms cycle, then one acknowledged.
    for (size_t i = 0; i < e.log.size(); ++i) {
        if (e.log[i].wr.size() <= 2) continue;
        const uint64_t t0 = e.log[i].timeUs;
        int refused = 0;
        size_t j = i + 1;
        for (; j < e.log.size() && e.log[j].status != 0; ++j) ++refused;
        ASSERT_LT(j, e.log.size());
        EXPECT_TRUE(e.log[j].wr.empty());
        EXPECT_GE(e.log[j].timeUs, t0 + sim::I2cEeprom::kWriteCycleUs);
        EXPECT_GT(refused, 10);
    }
}

TEST_F(I2cEeprTest, SmallDevicesTakeOneOrTwoAddressBytes) {
    Use(R"({"modules": {"all": {"eeproms": [{"bus": 2, "addr": "0xA2", "size": 256},
                                            {"bus": 2, "addr": "0xA4", "size": 512}]}}})");
    struct Case {
        int addr, size, nab;
    };
    for (auto c : {Case{0xA2, 256, 1}, Case{0xA4, 512, 2}}) {
        auto& e = E(2, c.addr);
        const auto data = Ramp(12, 7);
        I2cEprWr(Sx, 2, c.addr, c.size, 0xF6, 12, data);
        const auto w = Writes(e, c.nab);
        ASSERT_EQ(w.size(), 3u) << c.size; // 8-byte pages: F6-F7, F8-FF, 100-101
        EXPECT_EQ(w[0].size(), static_cast<size_t>(c.nab + 2)) << c.size;
        EXPECT_EQ(w[1][c.nab - 1], 0xF8) << c.size;
        std::array<int, 16> rd{};
        I2cEprRd(Sx, 2, c.addr, c.size, 0xF6, 12, rd);
        for (int i = 0; i < 12; ++i) EXPECT_EQ(rd[i], data[i]) << c.size << "/" << i;
    }
    // The 256-byte device aliases 0x100-0x101 onto 0-1.
    EXPECT_EQ(E(2, 0xA2).bytes[0], 7 + 10);
    EXPECT_EQ(E(2, 0xA4).bytes[0x100], 7 + 10);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(I2cEeprTest, AWriteStopsAtTheFirstFailedPageWithOneMessageAndSaysSo) {
    struct Case {
        const char* fault;
        int pagesSent; // transfers that carried data bytes
    } cases[] = {
        // Never comes ready after the first page: its polls run out, the rest is not sent.
        {R"({"never_ready": true})", 1},
        // Refuses the data bytes of the second page: no polls after it.
        {R"({"fail_write_at": 2})", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        Use(std::string(R"({"modules": {"all": {"eeprom": )") + c.fault + "}}}");
        const std::vector<uint8_t> before = E().bytes;
        AnswerErrors(3);
        const auto data = Ramp(70);
        EXPECT_FALSE(I2cEprWr(Sx, 1, 0xA0, 8192, 0, 70, data));
        EXPECT_EQ(keys.Pending(), 2u); // one message
        keys.Clear();
        EXPECT_EQ(Errors(), std::vector<std::string>{"I2C WR EEPR wait for EEPROM ready time out!"});
        EXPECT_EQ(static_cast<int>(Writes(E(), 2).size()), c.pagesSent);
        // Only the first page was stored: nothing after it was touched.
        for (int i = 0; i < 70; ++i) EXPECT_EQ(E().bytes[i], i < 32 ? data[i] : before[i]) << i;
    }
    // A healthy write says so.
    Use("{}");
    EXPECT_TRUE(I2cEprWr(Sx, 1, 0xA0, 8192, 0, 70, Ramp(70)));
}

TEST_F(I2cEeprTest, RandomTestFromBlock8) {
    // A healthy EEPROM: no errors, the identity and temperature blocks untouched.
    const std::vector<uint8_t> before = E().bytes;
    int errors = -5;
    I2cEprChk(Sx, 1, 0xA0, 8, 8192, errors);
    EXPECT_EQ(errors, 0);
    EXPECT_TRUE(std::equal(before.begin(), before.begin() + 512, E().bytes.begin()));
    EXPECT_NE(std::count(E().bytes.begin() + 512, E().bytes.end(), 0xFF), 8192 - 512);
    EXPECT_EQ(Writes(E(), 2).size(), 240u);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(I2cEeprTest, RandomTestCountsEveryByteAStuckBitSpoils) {
    Use(R"({"modules": {"all": {"eeprom": {"stuck_bit": 6, "stuck_value": 1}}}})");
    // The pattern the test will draw: bit 6 reads 1, so every byte drawn without it fails.
    Randomize(static_cast<uint32_t>(std::floor(Timer() * 100)) & 0x7FFF);
    int want = 0;
    for (int i = 512; i < 8192; ++i) want += ((Rnd15() >> 7) & 0x40) == 0;
    int errors = 0;
    I2cEprChk(Sx, 1, 0xA0, 8, 8192, errors);
    EXPECT_EQ(errors, want);
    EXPECT_GT(want, 3000);
}

TEST_F(I2cEeprTest, AbsentDeviceRefusesTestAndClearForThreeSeconds) {
    Use(R"({"modules": {"all": {"eeprom": {"fitted": false}}}})");
    int errors = 0;
    const uint64_t t0 = NowUs();
    I2cEprChk(Sx, 1, 0xA0, 8, 8192, errors);
    EXPECT_EQ(errors, -1);
    EXPECT_GE(NowUs() - t0, 3000000u);
    I2cEprClr(Sx, 1, 0xA0, 8, 8192);
    EXPECT_GE(NowUs() - t0, 6000000u);
    EXPECT_EQ(Errors(), std::vector<std::string>{"I2cEprChk Error No Ack - (Add=0xA0)"});
    EXPECT_EQ(Mod(0).cmdCount[0x15], 2); // the probes, nothing written
}

TEST_F(I2cEeprTest, ClearFillsFromTheStartBlock) {
    E().bytes[600] = 0x12;
    I2cEprClr(Sx, 1, 0xA0, 8, 8192);
    EXPECT_EQ(E().bytes[600], 0xFF);
    EXPECT_EQ(E().bytes[44], 1); // the identity block stays
}

TEST_F(I2cEeprTest, RefusedSelectWordReportsOnceAndReadsAsAbsent) {
    int bad = 0x101, present = 7;
    // The probe and every transfer of the write within one action: one message.
    AnswerErrors(1);
    I2cProbe(bad, 1, 0xA0, present);
    EXPECT_NE(present, 1);
    const auto data = Ramp(40);
    I2cEprWr(bad, 1, 0xA0, 8192, 0, 40, data);
    EXPECT_EQ(keys.Pending(), 0u);
    EXPECT_EQ(Errors(), std::vector<std::string>{"I2C - Invalid value for Sx: 0x101"});
    EXPECT_EQ(Mod(0).cmdCount[0x15], 0);
}

TEST_F(I2cEeprTest, MaskedRegisterWriteMergesWithTheOldValue) {
    Use(R"({"modules": {"all": {"eeproms": [{"bus": 0, "addr": "0x40", "size": 256}]}}})");
    E(0, 0x40).bytes[0x12] = 0xA0;
    int value = 0x35;
    I2cWrMsk(Sx, 0, 0x40, 0x12, 0x0F, value);
    EXPECT_EQ(value, 0xA5);
    EXPECT_EQ(E(0, 0x40).bytes[0x12], 0xA5);
}

TEST_F(I2cEeprTest, FileLoadAndSaveRanges) {
    std::vector<char> big(300, '\x5A');
    std::ofstream("big.bin", std::ios::binary).write(big.data(), 300);
    const std::vector<uint8_t> before = E().bytes;
    AnswerErrors(3);
    I2cEprLdFile(Sx, 1, 0xA0, 8192, 8192 - 299, "big.bin");
    I2cEprLdFile(Sx, 1, 0xA0, 8192, 0, "none.bin");
    I2cEprSvFile(Sx, 1, 0xA0, 8192, 0, 8192, "out.bin");
    EXPECT_EQ(Errors(), (std::vector<std::string>{
                            "I2cEprLdFile - big.bin: 300 bytes from 0x1ED5 run past the 8 KiB EEPROM",
                            "File none.bin Not found!", "I2cEprSvFile - Address out of EEPROM: 0-2000"}));
    EXPECT_EQ(E().bytes, before);
    EXPECT_FALSE(std::filesystem::exists("out.bin"));
    // It fits exactly at the end.
    I2cEprLdFile(Sx, 1, 0xA0, 8192, 8192 - 300, "big.bin");
    EXPECT_EQ(E().bytes[8191], 0x5A);
    EXPECT_EQ(E().bytes[8192 - 301], before[8192 - 301]);
    // last < first: an empty file.
    I2cEprSvFile(Sx, 1, 0xA0, 8192, 10, 9, "empty.bin");
    ASSERT_TRUE(std::filesystem::exists("empty.bin"));
    EXPECT_EQ(std::filesystem::file_size("empty.bin"), 0u);
}

// A module that stops answering at its first command, at one half-way through and at the
// last command of a healthy pass: the verify gives no count, the load and the save report
// their failure, one message is shown, and the EEPROM holds nothing but what was sent
// before the module stopped.
TEST_F(I2cEeprTest, ModuleDyingAnywhereInAPassFailsItWithOneMessage) {
    std::vector<char> file(512);
    for (int i = 0; i < 512; ++i) file[i] = static_cast<char>(i * 7 + 3);
    std::ofstream("load.bin", std::ios::binary).write(file.data(), 512);
    constexpr int kLoadAt = 0x1000;
    // The first KB of the factory contents, to verify against.
    Use("{}");
    std::ofstream("factory.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(E().bytes.data()), 1024);
    struct Op {
        const char* name;
        // Runs the pass; true when it claims success.
        std::function<bool()> run;
    };
    const Op ops[] = {
        {"verify",
         [&] {
             int errors = 99;
             I2cEprChk(Sx, 1, 0xA0, 8, 8192, errors);
             EXPECT_TRUE(errors == 0 || errors == -1) << errors; // a count only from a whole pass
             return errors == 0;
         }},
        {"file load", [&] { return I2cEprLdFile(Sx, 1, 0xA0, 8192, kLoadAt, "load.bin"); }},
        {"file save",
         [&] {
             std::filesystem::remove("save.bin");
             const bool ok = I2cEprSvFile(Sx, 1, 0xA0, 8192, 0, 1023, "save.bin");
             EXPECT_EQ(ok, std::filesystem::exists("save.bin"));
             return ok;
         }},
        {"file verify", [&] { return I2cEprVerifyFile(Sx, 1, 0xA0, 8192, 0, "factory.bin"); }},
    };
    for (const Op& op : ops) {
        // The healthy pass and its commands.
        Use("{}");
        ASSERT_TRUE(op.run()) << op.name;
        const int total = Mod(0).commands;
        ASSERT_GT(total, 2) << op.name;
        for (int stop : {0, total / 2, total - 1}) {
            SCOPED_TRACE(std::string(op.name) + " stopping after " + std::to_string(stop) + " of " +
                         std::to_string(total));
            Use(R"({"modules": {"slots": {"0": {"stop_ack_after": )" + std::to_string(stop) + "}}}}");
            const std::vector<uint8_t> before = E().bytes;
            rec.frames.clear();
            keys.Clear();
            AnswerErrors(3);
            EXPECT_FALSE(op.run());
            EXPECT_EQ(keys.Pending(), 2u);
            EXPECT_EQ(Errors(), std::vector<std::string>{"nMod=0 Cmd 0x15: ACK time out!"});
            // Below the test range and outside the loaded range nothing changed; what the
            // load changed is the file's bytes, sent in order up to where the module stopped.
            const auto& now = E().bytes;
            EXPECT_TRUE(std::equal(now.begin(), now.begin() + 512, before.begin()));
            if (std::string(op.name) == "file load") {
                int changed = 0;
                for (int i = 0; i < 512; ++i)
                    if (now[kLoadAt + i] != before[kLoadAt + i]) {
                        EXPECT_EQ(now[kLoadAt + i], static_cast<uint8_t>(file[i])) << i;
                        changed = i + 1;
                    }
                for (int i = 0; i < changed; ++i)
                    EXPECT_EQ(now[kLoadAt + i], static_cast<uint8_t>(file[i])) << i;
            }
        }
    }
}

// The same with the device itself failing half-way: it refuses a page (a write-protected
// part) or never comes ready. The load and the verify stop with the device's own message.
TEST_F(I2cEeprTest, EepromFailingHalfWayStopsThePassWithItsOwnMessage) {
    std::vector<char> file(512, '\x5A');
    std::ofstream("load.bin", std::ios::binary).write(file.data(), 512);
    const std::function<bool()> load = [&] { return I2cEprLdFile(Sx, 1, 0xA0, 8192, 0x1000, "load.bin"); };
    const std::function<bool()> check = [&] {
        int errors = 0;
        I2cEprChk(Sx, 1, 0xA0, 8, 8192, errors);
        EXPECT_EQ(errors, -1);
        return errors == 0;
    };
    const std::string kReady = "I2C WR EEPR wait for EEPROM ready time out!";
    struct Case {
        const std::function<bool()>* op;
        const char* fault;
        std::string message;
    } cases[] = {
        {&load, R"({"fail_write_at": 9})", kReady},
        {&load, R"({"never_ready": true})", kReady},
        {&check, R"({"fail_write_at": 9})", kReady},
        // Its very first probe goes unanswered: the check refuses the device.
        {&check, R"({"never_ready": true})", "I2cEprChk Error No Ack - (Add=0xA0)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.op == &load ? "load " : "check ") + c.fault);
        Use(std::string(R"({"modules": {"all": {"eeprom": )") + c.fault + "}}}");
        rec.frames.clear();
        keys.Clear();
        AnswerErrors(3);
        EXPECT_FALSE((*c.op)());
        EXPECT_EQ(keys.Pending(), 2u);
        EXPECT_EQ(Errors(), std::vector<std::string>{c.message});
    }
}

// ---- The dump screen ---------------------------------------------------------------

class DumpTest : public I2cEeprTest {
protected:
    void Run(int size = 8192) {
        int bus = 1, addr = 0xA0;
        sz = size;
        QZ27x_I2cEprDump(Sx, bus, addr, sz, "Module");
    }
    // The byte the cursor is on: light green.
    std::pair<int, int> Cursor() {
        for (int r = 0; r < 16; ++r)
            for (int c = 0; c < 16; ++c)
                if (CellAt(r + 3, 8 + 3 * c).fg == 10) return {r, c};
        return {-1, -1};
    }
    int sz = 0;
};

TEST_F(DumpTest, ShowsAPageAndMovesTheCursor) {
    keys.Type(KeyLeft); // row 0 col 0 -> row 15 col 15
    keys.Type(KeyRight);
    RunUntilKeysRunOut([&] { Run(); });
    EXPECT_EQ(Cols(1, 1, 6), "Module");
    EXPECT_EQ(Cols(1, 8, 10), "00 ");
    EXPECT_NE(Row(1).find("DUMP I2C EEPROM"), std::string::npos);
    // Byte 44 (0x2C) holds the product ID of the identity block.
    EXPECT_EQ(Cols(5, 1, 4), "0020");
    EXPECT_EQ(Cols(5, 8 + 3 * 12, 9 + 3 * 12), "01");
    EXPECT_EQ(Cols(7, 74, 78), "A0/50");
    EXPECT_EQ(Cols(9, 74, 76), "8KB");
    // Left wrapped to row 15 column 15, Right wrapped back to row 0 column 0 of the page.
    EXPECT_EQ(Cursor(), std::make_pair(0, 0));
    EXPECT_EQ(Cols(3, 1, 4), "0000");
}

TEST_F(DumpTest, SizeKeyAndPageLimits) {
    keys.Type(KeyEnd);
    RunUntilKeysRunOut([&] { Run(256); });
    EXPECT_EQ(Cols(3, 1, 4), "0000"); // End on 256 bytes shows page 0
    keys.Type("z");
    keys.Type(KeyEnd);
    RunUntilKeysRunOut([&] { Run(65536); });
    EXPECT_EQ(Cols(9, 74, 77), "256B");
    EXPECT_EQ(sz, 256);
    EXPECT_EQ(Cols(3, 1, 4), "0000");
}

TEST_F(DumpTest, WriteKeyWritesOneByte) {
    keys.Type(KeyRight);
    keys.Type(KeyRight);
    keys.Type(KeyDown);
    keys.Type("w");
    keys.TypeText(" 5a\r");
    keys.Type("q");
    Run();
    EXPECT_EQ(E().bytes[0x12], 0x5A);
    EXPECT_EQ(Writes(E(), 2).size(), 1u);
    EXPECT_EQ(Cols(4, 8 + 3 * 2, 9 + 3 * 2), "5A");
}

TEST_F(DumpTest, SaveThenLoadIsARoundTrip) {
    keys.Type("s");
    keys.Type(KeyIns);
    keys.TypeText("page0\r");
    keys.TypeText("0\r");
    keys.TypeText("FF\r");
    keys.Type("l");
    keys.Type(KeyEnter);
    keys.TypeText("1000\r");
    keys.Type("x"); // taken by the one-second "Load EEprom" message
    keys.Type("q");
    Run();
    ASSERT_TRUE(std::filesystem::exists("page0.bin"));
    EXPECT_EQ(std::filesystem::file_size("page0.bin"), 256u);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(E().bytes[0x1000 + i], E().bytes[i]) << i;
    EXPECT_EQ(E().bytes[0x100C], 'Q');
}

TEST_F(DumpTest, TooLongLoadIsRefusedAndNothingIsWritten) {
    std::vector<char> big(300, '\x11');
    std::ofstream("big.bin", std::ios::binary).write(big.data(), 300);
    const std::vector<uint8_t> before = E().bytes;
    keys.Type("l");
    keys.Type(KeyEnter);
    keys.TypeText("1F00\r");
    keys.Type("x"); // taken by the one-second "Load EEprom" message
    AnswerErrors(1);
    keys.Type("q");
    Run();
    EXPECT_EQ(Errors(), std::vector<std::string>{
                            "I2cEprLdFile - big.bin: 300 bytes from 0x1F00 run past the 8 KiB EEPROM"});
    EXPECT_EQ(E().bytes, before);
    EXPECT_EQ(E().writes, 0);
}

// The addresses of a save or a load lie within the device: one past its last byte is refused at
// its prompt, never taken as its low bits, and nothing is read, written or saved.
TEST_F(DumpTest, AddressesPastTheDeviceAreRefusedAtTheirPrompts) {
    std::ofstream("f.bin", std::ios::binary) << "abc";
    const std::vector<uint8_t> before = E().bytes;
    keys.Type("s");
    keys.Type(KeyIns);
    keys.TypeText("past\r");
    keys.TypeText("2000\r");
    AnswerErrors(1);
    keys.Type("s");
    keys.Type(KeyIns);
    keys.TypeText("past\r");
    keys.TypeText("0\r");
    keys.TypeText("FFFFFFFF\r");
    AnswerErrors(1);
    keys.Type("l");
    keys.Type(KeyEnter);
    keys.TypeText("12000\r");
    AnswerErrors(1);
    keys.Type("q");
    Run();
    EXPECT_EQ(Errors(), (std::vector<std::string>{"Number out of range, not taken: 2000",
                                                  "Number out of range, not taken: FFFFFFFF",
                                                  "Number out of range, not taken: 12000"}));
    EXPECT_FALSE(std::filesystem::exists("past.bin"));
    EXPECT_EQ(E().bytes, before);
    EXPECT_EQ(E().writes, 0);
}

TEST_F(DumpTest, AbsentDeviceIsRefused) {
    Use(R"({"modules": {"all": {"eeprom": {"fitted": false}}}})");
    Run();
    EXPECT_EQ(Errors(), std::vector<std::string>{"q - I2C Device (Add=A0) not responding!"});
}

// ---- Register editor and test menu ---------------------------------------------------

TEST_F(I2cEeprTest, TestMenuScansTwoBusesAndChecksTheEeprom) {
    Use(R"({"modules": {"all": {"eeproms": [{"bus": 2, "addr": "0x50", "size": 256}]}}})");
    int bus = 1, addr = 0xA0, size = 8192;
    keys.Type("s");
    keys.Type("k");
    RunUntilKeysRunOut([&] { QZ27x_I2cTstMenu(Sx, bus, addr, size); });
    rec.Finish();
    EXPECT_TRUE(rec.FindRow(15, "Bus 1: A0"));
    EXPECT_TRUE(rec.FindRow(16, "Bus 2: 50"));
    EXPECT_EQ(Cols(15, 2, 17), " EEProm Check OK");
    EXPECT_EQ(Writes(E(), 2).size(), 240u);
}

// The bus travels as a byte of the mailbox command: 257 would reach bus 1 and its EEPROM. A bus
// past the byte is refused, and the menu keeps the bus it had.
TEST_F(I2cEeprTest, TestMenuRefusesABusPastAByte) {
    int bus = 1, addr = 0xA0, size = 8192;
    for (const char* typed : {"256", "257", "-1", "99999999999"}) {
        SCOPED_TRACE(typed);
        rec.frames.clear();
        keys.Type("b");
        keys.TypeText(std::string(typed) + "\r");
        keys.Type(" "); // the message
        RunUntilKeysRunOut([&] { QZ27x_I2cTstMenu(Sx, bus, addr, size); });
        rec.Finish();
        EXPECT_EQ(bus, 1);
        EXPECT_EQ(Errors(),
                  std::vector<std::string>{"Number out of range, not taken: " + std::string(typed)});
        EXPECT_TRUE(rec.FindRow(4, "<B> I2C Bus........: 1"));
    }
}

TEST_F(I2cEeprTest, RegisterEditorChangesTheCursorRegister) {
    Use(R"({"modules": {"all": {"eeproms": [{"bus": 0, "addr": "0x40", "size": 256}]}}})");
    auto& dev = E(0, 0x40);
    dev.bytes[1] = 0x10;
    int bus = 0, addr = 0x40, count = 32;
    keys.Type(KeyRight);
    keys.Type("3"); // step 4
    keys.Type("+");
    keys.Type("s"); // set-bit mode
    keys.Type("1"); // bit 0 at once
    keys.Type("q");
    QZ27x_I2CDump(Sx, bus, addr, count);
    EXPECT_EQ(dev.bytes[1], 0x15);
    EXPECT_EQ(dev.bytes[0], 0xFF);
}

TEST_F(I2cEeprTest, RegisterEditorShowsRegistersNotReadAndSavesNone) {
    // The probe goes through; the module stops answering at the first read of the table.
    Use(R"({"modules": {"slots": {"0": {"stop_ack_after": 1,
                                        "eeproms": [{"bus": 0, "addr": "0x40", "size": 256}]}}}})");
    int bus = 0, addr = 0x40, count = 32;
    keys.Type(" "); // the module's message
    keys.Type("v");
    keys.TypeText("regs\r0\r1F\r");
    keys.Type(" "); // the save's read: the module's one message of that action
    keys.Type("q");
    QZ27x_I2CDump(Sx, bus, addr, count);
    EXPECT_EQ(Cols(3, 6, 17), "-- -- -- -- ");
    EXPECT_FALSE(std::filesystem::exists("regs.BIN"));
    EXPECT_TRUE(keys.Exhausted());
}

} // namespace
} // namespace k7q::test

// I2C transactions of both families and the EEPROM family on the simulated boards.
#include "i2c_fixture.h"

#include <array>
#include <fstream>

namespace k7q::test {

namespace fs = std::filesystem;

TEST_F(I2cPicTest, FramesOfBothFamiliesOnTheWire) {
    struct Case {
        const char* what;
        int addr, nwr, nrd;
        std::vector<int> data;
        std::vector<int> zqva; // bus 1; TQVA sends gPicI2cBus 1 in the same place
        const char* zqvaMsg;
        const char* tqvaMsg;
    } cases[] = {
        {"register read", 0xB0, 1, 1, {0x12}, {0x1B, 0x0A, 0x01, 0x0F, 0x02, 0xB0, 0x12, 0x01, 0xB1},
         "I2C error  AddB0 Bus01 - Board A", "I2C error B0 - Board E"},
        {"two-byte write", 0xB0, 2, 0, {0x12, 0x34}, {0x1B, 0x0A, 0x01, 0x0F, 0x03, 0xB0, 0x12, 0x34, 0x00},
         "I2C error  AddB0 Bus01 - Board A", "I2C error B0 - Board E"},
        {"odd address", 0xA1, 1, 2, {0x00, 0}, {0x1B, 0x0A, 0x01, 0x0F, 0x02, 0xA0, 0x00, 0x02, 0xA1}, "", ""},
    };
    gPicI2cBus = 1;
    for (const auto& c : cases) {
        for (bool zq : {true, false}) {
            // Each transfer is a step of its own: a board's message comes once per step.
            keys.Type("x");
            ASSERT_EQ(Inkey(), "x");
            rec.frames.clear();
            const int slot = zq ? 0 : 4;
            if (zq) {
                int m = 0;
                VSelMod(m);
            } else {
                Tqva();
            }
            std::vector<int> d = c.data;
            AnswerErrors(*c.zqvaMsg ? 1 : 0);
            if (zq)
                Zqva_I2C_Xfer(sx, 1, c.addr, c.nwr, c.nrd, d);
            else
                Tqva_I2C_Xfer(c.addr, c.nwr, c.nrd, 0, d);
            std::string want;
            for (int b : c.zqva) want += static_cast<char>(b);
            EXPECT_EQ(Sent(slot), want) << c.what << zq;
            const std::vector<std::string> msg = *c.zqvaMsg ? std::vector<std::string>{zq ? c.zqvaMsg : c.tqvaMsg}
                                                             : std::vector<std::string>{};
            EXPECT_EQ(Errors(), msg) << c.what << zq;
            EXPECT_EQ(keys.Pending(), 0u);
        }
    }
    // The odd address read the SFP identity of cage 1 on both boards.
    int m = 0;
    VSelMod(m);
    std::array<int, 3> d{40};
    Zqva_I2C_Rd(sx, 1, 0xA0, 40, 3, d);
    EXPECT_EQ(std::string(d.begin(), d.end()), "SDI");
}

TEST_F(I2cPicTest, ProbeMaskedWriteAndStatusTwo) {
    int present = -1;
    Zqva_I2C_Probe(sx, 1, 0x6E, present);
    EXPECT_EQ(Sent(0), Bytes({0x1B, 0x0A, 0x01, 0x03, 0x01, 0x6E, 0x00}));
    EXPECT_EQ(present, 1);
    Zqva_I2C_Probe(sx, 2, 0x6E, present); // only bus 1 has it
    EXPECT_EQ(present, 0);

    sim::I2cReg& reg = Reg(1, 0x6E);
    reg.regs[0x20] = 0xA5;
    Zqva_I2C_WrMsk(sx, 1, 0x6E, 0x20, 0x0F, 0x3C);
    EXPECT_EQ(reg.regs[0x20], 0xAC);
    Sent(0);
    Zqva_I2C_WrMsk(sx, 1, 0x6E, 0x20, 0xFF, 0x11);
    EXPECT_EQ(Frames().size(), 1u); // no read
    EXPECT_EQ(reg.regs[0x20], 0x11);
    reg.regs[0xF0] = 0x41; // read-only in the device: the write is taken and ignored
    Zqva_I2C_WrMsk(sx, 1, 0x6E, 0xF0, 0xFF, 0x00);
    EXPECT_EQ(reg.regs[0xF0], 0x41);

    // A PIC that answers status 2: no message from the transfer, the probe finds nothing.
    auto send = Pic(0).send;
    Pic(0).send = [send](uint8_t b, uint64_t t) { send(b == 1 ? 2 : b, t); };
    std::array<int, 2> d{0x12, 0};
    Zqva_I2C_Xfer(sx, 1, 0xB0, 1, 1, d);
    Zqva_I2C_Probe(sx, 1, 0xB0, present);
    EXPECT_EQ(present, 0);
    // The masked write's read answers status 2: no message, and nothing is written.
    Sent(0);
    Zqva_I2C_WrMsk(sx, 1, 0xB0, 0x20, 0x0F, 0x3C);
    EXPECT_EQ(Frames().size(), 1u);
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(keys.Pending(), 0u);
}

TEST_F(I2cPicTest, ReadCountsUpTo255TravelAndLargerAreRefused) {
    auto& bytes = Epr(3, 0xA4).bytes;
    for (int i = 0; i < 256; ++i) bytes[i] = (i * 7 + 3) & 0xFF;
    std::vector<int> d(256, -1);
    Zqva_I2C_Rd(sx, 3, 0xA4, 0x01, 255, d);
    EXPECT_TRUE(Errors().empty());
    ASSERT_EQ(Frames().size(), 1u);
    for (int i = 0; i < 255; ++i) ASSERT_EQ(d[i], bytes[1 + i]) << i;
    EXPECT_EQ(d[255], -1);
    // 256 does not fit its byte: refused before anything is sent.
    AnswerErrors(2);
    Zqva_I2C_Rd(sx, 3, 0xA4, 0x00, 256, d);
    EXPECT_TRUE(Frames().empty());
    ASSERT_FALSE(Errors().empty());
    EXPECT_EQ(Errors()[0], "Zqva_I2C_Cmd - Invalid number of bytes: 1-256");
}

TEST_F(I2cPicTest, AMissingOrShortReplyIsAFailure) {
    UseI2c("", R"(, "truncate": true)");
    Tqva();
    std::array<int, 2> d{0x05, 0x77};
    int status = 0;
    AnswerErrors(1);
    Tqva_I2C_XferNoMsg(0x6E, 1, 1, status, d); // the reply lacks its data byte
    EXPECT_EQ(status, 1);
    EXPECT_EQ(d[1], 0x77);
    EXPECT_EQ(Errors(), (std::vector<std::string>{"Tqva_ComWait - Timout Error 1-2 - Board E"}));

    // A ZQVA board that answers nothing in debug mode.
    Use(R"({"ifboards": {"slots": {"0": {"debug_silent": true}}}})");
    Zqva_EnterDebug(sx);
    rec.frames.clear();
    int present = -1;
    AnswerErrors(1);
    Zqva_I2C_Probe(sx, 1, 0xA0, present);
    EXPECT_EQ(present, 0);
    // Within the same action the silent board is asked nothing more.
    Zqva_I2C_WrMsk(sx, 1, 0x6E, 0x10, 0x0F, 0x01);
    EXPECT_EQ(I2cFrames(Sent(0)).size(), 1u);
    keys.Type("x"); // the technician's next step
    EXPECT_EQ(Inkey(), "x");
    AnswerErrors(1);
    Zqva_I2C_WrMsk(sx, 1, 0x6E, 0x10, 0x0F, 0x01); // its read fails: nothing is written
    const std::string sent = Sent(0);
    EXPECT_EQ(I2cFrames(sent).size(), 1u);
    EXPECT_EQ(I2cFrames(sent).back().wr, (std::vector<int>{0x6E, 0x10}));
    // One message a step: the link's; the I2C error adds none.
    EXPECT_EQ(Errors(), (std::vector<std::string>{"Zqva_ComWait - Timout Error 0-1 - Board A",
                                                  "Zqva_ComWait - Timout Error 0-2 - Board A"}));
}

TEST_F(I2cPicTest, PageWritesCutAtPageBoundaries) {
    struct Case {
        int addr8, size, start, count;
        std::vector<Piece> pieces;
    } cases[] = {
        {0xA4, 256, 0x10, 20, {{0x10, 8, true}, {0x18, 8, true}, {0x20, 4, true}}},
        {0xA4, 256, 0x0C, 10, {{0x0C, 4, true}, {0x10, 6, true}}}, // would wrap inside the page
        {0xA6, 512, 0x1F8, 8, {{0x1F8, 8, true}}},
        {0xA8, 8192, 0x40, 32, {{0x40, 32, true}}},
        {0xAA, 16384, 0x40, 32, {{0x40, 32, true}}},
        {0xAA, 16384, 0x70, 32, {{0x70, 16, true}, {0x80, 16, true}}},
    };
    for (const auto& c : cases) {
        Epr(3, c.addr8).bytes.assign(c.size, 0xFF);
        std::vector<int> data(c.count);
        for (int i = 0; i < c.count; ++i) data[i] = (c.start + 3 * i) & 0xFF;
        EXPECT_TRUE(Zqva_I2C_WrEepr(sx, 3, c.addr8, c.size, c.start, c.count, data));
        EXPECT_EQ(Pieces(Frames(), c.size <= 256 ? 1 : 2), c.pieces) << c.start;
        const auto& bytes = Epr(3, c.addr8).bytes;
        for (int i = 0; i < c.count; ++i) EXPECT_EQ(bytes[c.start + i], data[i]) << c.start << "+" << i;
        if (c.start + c.count < c.size) {
            EXPECT_EQ(bytes[c.start + c.count], 0xFF);
        }
        EXPECT_EQ(bytes[c.start - 1], 0xFF);
    }
    EXPECT_TRUE(Errors().empty());

    // Reading 16 bytes at 0x1234 of the 32 KB board EEPROM (ZQVA) and of the 256 B device
    // (TQVA, bus from gPicI2cBus).
    std::array<int, 16> d{};
    Epr(0, 0xAE).bytes[0x1234] = 0x5C;
    Zqva_I2C_RdEepr(sx, 0, 0xAE, 32768, 0x1234, 16, d);
    auto f = Frames();
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].wr, (std::vector<int>{0xAE, 0x12, 0x34}));
    EXPECT_EQ(f[0].nrd, 16);
    EXPECT_EQ(d[0], 0x5C);
    Tqva();
    gPicI2cBus = 0;
    Pic(4).I2cAs<sim::I2cEeprom>(0, 0xAE)->bytes[0x34] = 0x66;
    Tqva_I2C_RdEepr(0xAE, 256, 0x1234, 2, d); // one address byte on a small device
    EXPECT_EQ(Frames(4)[0].wr, (std::vector<int>{0xAE, 0x34}));
}

TEST_F(I2cPicTest, AFailedPageStopsTheWrite) {
    UseI2c(R"({"bus": 3, "address": "0xB2", "kind": "eeprom", "size": 256, "never_ready": true},
              {"bus": 3, "address": "0xB4", "kind": "eeprom", "size": 256, "fail_write_at": 2})");
    std::vector<int> data(24, 0x5A);
    // One message, naming the board behind which the EEPROM did not take the page.
    const std::string msg = "I2C WR EEPR wait for EEPROM ready time out! - Board A";
    struct Case {
        int addr8;
        size_t pieces;
        int stored; // bytes that reached the device
    } cases[] = {
        {0xB2, 1, 8}, // never ready: the page is taken, 1001 probes go unanswered
        {0xB0, 1, 0}, // absent: the transfer fails, and no probe follows
        {0xB4, 2, 8}, // the second page is refused
    };
    for (const auto& c : cases) {
        keys.Type("x"); // each write an action of its own
        ASSERT_EQ(Inkey(), "x");
        rec.frames.clear();
        AnswerErrors(1);
        EXPECT_FALSE(Zqva_I2C_WrEepr(sx, 3, c.addr8, 256, 0, 24, data));
        EXPECT_EQ(keys.Pending(), 0u) << c.addr8;
        EXPECT_EQ(Errors(), std::vector<std::string>{msg}) << c.addr8;
        const auto frames = Frames();
        EXPECT_EQ(Pieces(frames, 1).size(), c.pieces) << c.addr8;
        if (c.addr8 == 0xB2) {
            int probes = 0;
            for (const auto& f : frames) probes += f.flags == 0x03;
            EXPECT_EQ(probes, 1001);
        }
        if (c.addr8 != 0xB0) {
            const auto& b = Epr(3, c.addr8).bytes;
            EXPECT_EQ(std::count(b.begin(), b.end(), 0x5A), c.stored) << c.addr8;
        }
    }

    // A write past the device is refused before anything goes out.
    AnswerErrors(1);
    EXPECT_FALSE(Zqva_I2C_WrEepr(sx, 3, 0xA4, 256, 0xF8, 16, data));
    EXPECT_TRUE(Frames().empty());
    EXPECT_EQ(Errors().back().rfind("I2C EEPR - Address range outside the EEPROM (0x00F8 + 16, size 256)!", 0), 0u);
    EXPECT_EQ(Epr(3, 0xA4).bytes[0], 0xFF);
}

TEST_F(I2cPicTest, UnattendedTestOnTheVirtualClock) {
    UseI2c(R"({"bus": 3, "address": "0xB2", "kind": "eeprom", "size": 256, "stuck_bit": 3, "stuck_value": 1},
              {"bus": 3, "address": "0xB4", "kind": "eeprom", "size": 256, "corrupt_read_at": 3},
              {"bus": 3, "address": "0xB6", "kind": "eeprom", "size": 256, "fail_write_at": 34},
              {"bus": 3, "address": "0xB8", "kind": "eeprom", "size": 256, "fail_read_at": 3})");
    std::string result;
    int ok = 7;
    Zqva_I2C_ChkEepr(sx, 3, 0xB0, 256, result, ok);
    EXPECT_EQ(result, "Bad I2C Ack Before test");
    EXPECT_EQ(ok, 7);

    Epr(3, 0xA4).bytes[5] = 0x00;
    Zqva_I2C_ChkEepr(sx, 3, 0xA4, 256, result, ok);
    EXPECT_EQ(result, " Rnd Write & Verify + Clear OK");
    EXPECT_EQ(ok, 1);
    const auto& b = Epr(3, 0xA4).bytes;
    EXPECT_EQ(std::count(b.begin(), b.end(), 0xFF), 256); // cleared afterwards

    Zqva_I2C_ChkEepr(sx, 3, 0xB4, 256, result, ok); // one read delivers a flipped byte
    EXPECT_EQ(result, " Rnd Write & Verify Failed - Ner=0001");
    EXPECT_EQ(ok, 0);

    // A block not read fails the test with no count: its bytes are neither right nor wrong.
    Zqva_I2C_ChkEepr(sx, 3, 0xB8, 256, result, ok = 1);
    EXPECT_EQ(result, " Rnd Write & Verify Failed - Ner=----");
    EXPECT_EQ(ok, 0);
    const auto& b8 = Epr(3, 0xB8).bytes;
    EXPECT_EQ(std::count(b8.begin(), b8.end(), 0xFF), 256); // cleared all the same

    // A page refused while clearing (the 2nd page after the 32 of the fill) fails the test
    // there.
    AnswerErrors(1);
    Zqva_I2C_ChkEepr(sx, 3, 0xB6, 256, result, ok = 1);
    EXPECT_EQ(result, "I2C WR EEPR wait for EEPROM ready time out!");
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(keys.Pending(), 0u);
    const auto& b6 = Epr(3, 0xB6).bytes;
    EXPECT_EQ(std::count(b6.begin(), b6.begin() + 8, 0xFF), 8);
    EXPECT_LT(std::count(b6.begin() + 8, b6.begin() + 16, 0xFF), 8); // the random fill is still there
    rec.frames.clear();

    Tqva(); // the TQVA twin on slot 4's board EEPROM with a stuck bit everywhere
    UseI2c("", R"(, "i2c": [{"bus": 0, "address": "0xAE", "stuck_bit": 3, "stuck_value": 1}])");
    Tqva();
    gPicI2cBus = 0;
    Tqva_I2C_ChkEepr(0xAE, 256, result, ok);
    EXPECT_EQ(result.substr(0, 33), " Rnd Write & Verify Failed - Ner=");
    EXPECT_GT(std::stoi(result.substr(33)), 0);
    EXPECT_EQ(ok, 0);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(I2cPicTest, LoadAndCompareFiles) {
    {
        std::ofstream out(tmp / "img.bin", std::ios::binary);
        for (int i = 0; i < 40; ++i) out.put(static_cast<char>(i + 1));
    }
    Zqva_I2C_LdEeprFile(sx, 3, 0xA8, 8192, 0x100, "img.bin");
    bool shown = false;
    for (int r = 1; r <= 25; ++r) shown = shown || Row(r).find("File length: 40") != std::string::npos;
    EXPECT_TRUE(shown);
    EXPECT_EQ(Epr(3, 0xA8).bytes[0x100], 1);
    EXPECT_EQ(Epr(3, 0xA8).bytes[0x127], 40);
    Zqva_I2C_VfyEeprFile(sx, 3, 0xA8, 8192, 0x100, "img.bin");
    EXPECT_TRUE(Errors().empty());

    Epr(3, 0xA8).bytes[0x101] = 0;
    AnswerErrors(3);
    Zqva_I2C_VfyEeprFile(sx, 3, 0xA8, 8192, 0x100, "img.bin");
    Zqva_I2C_LdEeprFile(sx, 3, 0xA8, 8192, 0, "none.bin");
    EXPECT_EQ(Errors(), (std::vector<std::string>{"Verify failed @offset  258", "Verify EEPROM failed!",
                                                  "File none.bin Not found!"}));
    // A file that runs past the device changes nothing.
    AnswerErrors(1);
    Zqva_I2C_LdEeprFile(sx, 3, 0xA8, 8192, 8192 - 20, "img.bin");
    EXPECT_EQ(Epr(3, 0xA8).bytes[8191], 0xFF);
    EXPECT_EQ(Epr(3, 0xA8).bytes[0], 0xFF);
}

} // namespace k7q::test

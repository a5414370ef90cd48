/*
 * Drives the command functions against the simulated modules and checks both ends of each
 * exchange: the bytes written to the port and what the module stored, logged or answered. A test
 * selects a slot, makes its calls and then reads the port trace, the module's log, gDprStatus and
 * the shown messages. Faults and module properties come from a JSON scenario, which is loaded
 * before the slot is selected. The tests cover packet layout, the splitting of long transfers,
 * memory against registers, and what callers get back when a command fails or is refused.
 */
#include "hwaccess/dprcmd.h"

#include "mbx_fixture.h"
#include "hwaccess/fpgacmd.h"

#include <algorithm>
#include <functional>
#include <numeric>

namespace k7q::test {
namespace {

using DprCmdTest = MailboxTest;

// An I2C device that remembers what it was sent and answers fixed bytes.
struct EchoDevice : sim::I2cDevice {
    // Bytes of the latest transfer only, since each one overwrites them.
    std::vector<uint8_t> got;
    std::vector<uint8_t> answer;
    // Fills the whole read span: bytes beyond the prepared answer are 0, so a short answer cannot
    // leave old data behind. The returned 0 is what VI2cXfer later reports as its status.
    int Transfer(std::span<const uint8_t> wr, std::span<uint8_t> rd) override {
        got.assign(wr.begin(), wr.end());
        for (size_t i = 0; i < rd.size(); ++i) rd[i] = i < answer.size() ? answer[i] : 0;
        return 0;
    }
};

// One row per command on a single module. The rows run in order and some depend on earlier ones:
// VRdBlk reads what VWrBlk stored, and VRdBus reads back the words of VWrBus.
TEST_F(DprCmdTest, EachCommandsPacketAndReply) {
    // The module takes ownership at AttachI2c; the raw pointer is kept only to inspect the device
    // afterwards, so it must not be deleted here or used once the module is gone.
    auto* dev = new EchoDevice;
    dev->answer = {9, 8, 7, 6};
    Mod(4).AttachI2c(1, 0xA0, std::unique_ptr<sim::I2cDevice>(dev));
    int fifo = 0;
    std::vector<uint32_t> fifoWrites;
    // Reads count up from 1 and writes are recorded in order, so the step 0 rows can tell repeated
    // access to one address from access to rising addresses.
    Mod(4).regs.AddHandler(
        0x5000, 0x5003, [&](uint32_t, int) { return static_cast<uint32_t>(++fifo); },
        [&](uint32_t, uint32_t v, int) { fifoWrites.push_back(v); });

    struct Row {
        const char* name;
        int cmd;
        // The command byte, packet byte 0, goes out through the PC interface instead of the board
        // port, so it is missing here and is checked through the module's log.
        std::vector<int> sent; // packet bytes 1 onward
        std::function<void()> run;
    };
    const std::vector<Row> rows = {
        {"VWr8",
         0x0A,
         {255, 1, 0, 0x34, 0x12, 0, 0, 0x5A},
         [&] {
             VWr8(0x1234, 0x5A);
             EXPECT_EQ(Mod(4).regs.Peek(0x1234, 1), 0x5Au);
         }},
        {"VRd8",
         0x0B,
         {255, 1, 0, 0x35, 0x12, 0, 0},
         [&] {
             Mod(4).regs.Poke(0x1235, 0xA5, 1);
             int v = 0;
             VRd8(0x1235, v);
             EXPECT_EQ(v, 0xA5);
         }},
        {"VWr16",
         0x08,
         {255, 1, 0, 0x40, 0x12, 0, 0, 0xEF, 0xBE},
         [&] {
             VWr16(0x1240, 0xBEEF);
             EXPECT_EQ(Mod(4).regs.Peek(0x1240, 2), 0xBEEFu);
         }},
        {"VRd16",
         0x09,
         {255, 1, 0, 0x42, 0x12, 0, 0},
         [&] {
             Mod(4).regs.Poke(0x1242, 0x1357, 2);
             int v = 0;
             VRd16(0x1242, v);
             EXPECT_EQ(v, 0x1357);
         }},
        {"VWr32",
         0x13,
         {255, 1, 0, 0xE4, 0x10, 0, 0, 0x44, 0x33, 0x22, 0x11},
         [&] {
             VWr32(0x10E4, 0x11223344);
             EXPECT_EQ(Mod(4).regs.Peek(0x10E4), 0x11223344u);
         }},
        {"VRd32",
         0x14,
         {255, 1, 0, 0xE4, 0x10, 0, 0},
         [&] {
             Mod(4).regs.Poke(0x10E4, 0x89ABCDEF);
             uint32_t v = 0;
             VRd32(0x10E4, v);
             EXPECT_EQ(v, 0x89ABCDEFu);
         }},
        {"VRd32 above 0xFFFF goes to the processor side",
         0x1D,
         {255, 1, 0, 0x00, 0x00, 0x24, 0xFF},
         [&] {
             // The function adds 0xFF200000 to such an address: 0x40000 becomes 0xFF240000, sent
             // low byte first as 00 00 24 FF.
             Mod(4).hps.Poke(0xFF240000, 0xDEADBEEF);
             uint32_t v = 0;
             VRd32(0x40000, v);
             EXPECT_EQ(v, 0xDEADBEEFu);
         }},
        {"VRd32 of a negative address stays local",
         0x14,
         {255, 1, 0, 0, 0, 0, 0x80},
         [&] {
             // As a signed int 0x80000000 is negative and therefore not above 0xFFFF, so it keeps
             // the local command and goes out unchanged.
             Mod(4).regs.Poke(0x80000000, 7);
             uint32_t v = 0;
             VRd32(static_cast<int>(0x80000000u), v);
             EXPECT_EQ(v, 7u);
         }},
        {"VWr32 above 0xFFFF goes to the processor side",
         0x1C,
         {255, 1, 0, 0x80, 0x00, 0x21, 0xFF, 4, 3, 2, 1},
         [&] {
             VWr32(0x10080, 0x01020304);
             EXPECT_EQ(Mod(4).hps.Peek(0xFF210080), 0x01020304u);
             // The same offset in the local registers must stay untouched; otherwise the write
             // would have gone to both sides or to the wrong one.
             EXPECT_EQ(Mod(4).regs.Peek(0x10080), 0u);
         }},
        {"VWr32Lw",
         0x1C,
         {255, 1, 0, 0x10, 0, 0x20, 0xFF, 0xAA, 0, 0, 0},
         [&] {
             // Takes the full processor-side address and sends it as it is, without the offset
             // that VWr32 adds.
             VWr32Lw(0xFF200010, 0xAA);
             EXPECT_EQ(Mod(4).hps.Peek(0xFF200010), 0xAAu);
         }},
        {"VRd32Lw",
         0x1D,
         {255, 1, 0, 0x14, 0, 0x20, 0xFF},
         [&] {
             Mod(4).hps.Poke(0xFF200014, 0x600D);
             uint32_t v = 0;
             VRd32Lw(0xFF200014, v);
             EXPECT_EQ(v, 0x600Du);
         }},
        {"VWrBlk",
         0x0C,
         {255, 3, 0, 0, 0x30, 0, 0, 1, 2, 3},
         [&] {
             VWrBlk(0x3000, 3, std::vector<int>{1, 2, 3});
             EXPECT_EQ(Mod(4).mem.Peek(0x3000, 3), 0x030201u);
         }},
        {"VRdBlk",
         0x0D,
         {255, 3, 0, 0x01, 0x30, 0, 0},
         [&] {
             std::vector<int> buf(3);
             // The read starts one byte into the block written before, so it gives 2 and 3, then 0
             // from 0x3003, which nothing has written.
             VRdBlk(0x3001, 3, buf);
             EXPECT_EQ(buf, (std::vector<int>{2, 3, 0}));
         }},
        {"VWrBus 32-bit step 4",
         0x2E,
         {255, 0x4A, 7, 0, 0x60, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8},
         [&] {
             // The mode byte holds the step in its high nibble, 8 for a write and the width mode
             // in the low bits: step 4, write, mode 2 give 0x4A. The count byte is one less than
             // the count, so 8 bytes are sent as 7.
             VWrBus(0x6000, 2, 8, 4, std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8});
             EXPECT_EQ(Mod(4).regs.Peek(0x6000), 0x04030201u);
             EXPECT_EQ(Mod(4).regs.Peek(0x6004), 0x08070605u);
         }},
        {"VRdBus into the buffer from start",
         0x2E,
         {255, 0x42, 7, 0, 0x60, 0, 0},
         [&] {
             std::vector<int> buf(10, -1);
             // The reply lands from index 2 on; the two -1 entries before it prove that the start
             // offset is respected.
             VRdBus(0x6000, 2, 8, 4, buf, 2);
             EXPECT_EQ(buf, (std::vector<int>{-1, -1, 1, 2, 3, 4, 5, 6, 7, 8}));
         }},
        {"VRdBus step 0 reads a FIFO",
         0x2E,
         {255, 0x00, 3, 0, 0x50, 0, 0},
         [&] {
             std::vector<int> buf(4);
             VRdBus(0x5000, 0, 4, 0, buf, 0);
             EXPECT_EQ(buf, (std::vector<int>{1, 2, 3, 4}));
         }},
        {"VWrBus step 0 writes a FIFO",
         0x2E,
         {255, 0x09, 3, 0, 0x50, 0, 0, 1, 2, 3, 4},
         [&] {
             // Mode 1 moves 16-bit words, so four bytes make two writes to the same address, low
             // byte first: 1, 2 become 0x0201.
             VWrBus(0x5000, 1, 4, 0, std::vector<int>{1, 2, 3, 4});
             EXPECT_EQ(fifoWrites, (std::vector<uint32_t>{0x0201, 0x0403}));
         }},
        {"VI2cXfer",
         0x15,
         {255, 0xA0, 1, 2, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x12, 0x34},
         [&] {
             // The buffer serves both directions: its first two entries are sent, from packet byte
             // 16 on, and then all four are overwritten by the reply.
             std::vector<int> data = {0x12, 0x34, 0, 0};
             int status = -5;
             VI2cXfer(1, 0xA0, 2, 4, status, data);
             EXPECT_EQ(status, 0);
             EXPECT_EQ(data, (std::vector<int>{9, 8, 7, 6}));
             EXPECT_EQ(dev->got, (std::vector<uint8_t>{0x12, 0x34}));
         }},
        {"VI2cXfer to no device",
         0x15,
         {255, 0x50, 2, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         [&] {
             std::vector<int> data(2);
             int status = 0;
             // The module still acknowledges this command with 0. The missing device shows only in
             // the status taken from the reply, so a caller has to check both.
             VI2cXfer(2, 0x50, 0, 2, status, data);
             EXPECT_EQ(status, 1);
             // The bus's idle level is no data: the caller's buffer is left alone.
             EXPECT_EQ(data, (std::vector<int>{0, 0}));
         }},
        {"VGetVersion",
         0x10,
         {255, 0, 0, 0, 0, 0},
         [&] {
             std::string text;
             VGetVersion(text);
             EXPECT_EQ(text, "01.02-20/09/12");
         }},
        {"VGetIoBrd",
         0x21,
         {255, 0, 0},
         [&] {
             std::string text;
             VGetIoBrd(text);
             EXPECT_EQ(text, "5A 51 01 02 00 00 00 00 ");
         }},
        {"VGetCurFpgaName",
         0x27,
         {255, 0},
         [&] {
             std::string name = "old";
             VGetCurFpgaName(name);
             EXPECT_EQ(name, "QZ27T_Sys.rbf");
             // The name is read from packet byte 4 on: offset 4 of slot 4's window 0xC0.
             const auto ops = Ops();
             const std::vector<Op> replyLatch = {{'W', kI, 14}, {'W', kD, 0xC4}, {'W', kI, 13}};
             EXPECT_NE(std::search(ops.begin(), ops.end(), replyLatch.begin(), replyLatch.end()), ops.end());
         }},
    };
    Select(4);
    for (const auto& r : rows) {
        // Without this, WritesTo would return the packets of earlier rows as well. The module's
        // log is not cleared, which is why its last entry is the one compared.
        unit().ClearTrace();
        r.run();
        EXPECT_EQ(WritesTo(0x312), r.sent) << r.name;
        ASSERT_FALSE(Mod(4).log.empty());
        EXPECT_EQ(Mod(4).log.back().cmd, r.cmd) << r.name;
        EXPECT_EQ(Mod(4).log.back().ack, 0) << r.name;
        EXPECT_TRUE(gDprStatus.Ok()) << r.name;
    }
    // The total proves that each call sent exactly one command, with no hidden probe or repeat.
    EXPECT_EQ(Mod(4).commands, static_cast<int>(rows.size()));
    EXPECT_TRUE(Errors().empty());
}

// The image store's queries change nothing on the module: a key that asks another module for
// the running image's name has written nothing to it. Selecting an image writes.
TEST_F(DprCmdTest, ImageStoreQueriesAreNoWrites) {
    Select(1);
    VSelRbfConf("DEFAULT", 0);
    EXPECT_TRUE(gDprStatus.Ok());
    // Selecting an image counts as one write. The count must still be 1 after the three queries
    // below.
    EXPECT_EQ(Mod(1).writes, 1);
    std::string name;
    VGetCurFpgaName(name);
    VGetSlotName(0, name);
    // Shows that the query really got an answer; an unanswered one would leave the write count
    // unchanged too and prove nothing.
    EXPECT_NE(VChkRbfPresent("QZ27T_Sys"), kPresenceNotRead);
    EXPECT_EQ(Mod(1).writes, 1);
    EXPECT_TRUE(Errors().empty());
}

// 600 bytes split into 256 + 256 + 88. With step 4 the address advances by the bytes sent, so the
// chunks start at 0x2000, 0x2100 and 0x2200.
TEST_F(DprCmdTest, LongBusWriteGoesOutIn256ByteChunks) {
    Select(3);
    std::vector<int> data(600);
    // The values run to 599 and only their low byte reaches the module, so element 256 arrives as
    // 0.
    std::iota(data.begin(), data.end(), 0);
    VWrBusBuf(0x2000, 2, 600, 4, data);
    const auto& log = Mod(3).log;
    ASSERT_EQ(log.size(), 3u);
    const uint32_t addrs[] = {0x2000, 0x2100, 0x2200};
    // Sent as count minus one: 256 gives 255 and the remaining 88 gives 87.
    const int counts[] = {255, 255, 87};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(log[i].cmd, 0x2E);
        EXPECT_EQ(log[i].p1, 0x4A);
        EXPECT_EQ(log[i].p2, counts[i]);
        EXPECT_EQ(log[i].addr, addrs[i]);
    }
    // Word k holds data bytes 4k..4k+3 at 0x2000 + 4k.
    for (int k : {0, 63, 64, 149}) {
        // Words 63 and 64 lie on either side of the first chunk border: bytes 252 to 255 give
        // 0xFFFEFDFC, and bytes 256 to 259 wrap to 0x03020100. The top byte is cast before the
        // shift because 0xFF << 24 does not fit a signed int.
        const uint32_t want = static_cast<uint32_t>((4 * k) & 0xFF) | ((4 * k + 1) & 0xFF) << 8 |
                              ((4 * k + 2) & 0xFF) << 16 | static_cast<uint32_t>((4 * k + 3) & 0xFF) << 24;
        EXPECT_EQ(Mod(3).regs.Peek(0x2000 + 4 * k), want) << k;
    }
    // The first word after the data stays 0, so the last chunk did not run over.
    EXPECT_EQ(Mod(3).regs.Peek(0x2000 + 4 * 150), 0u);
}

TEST_F(DprCmdTest, FullBusBlockOfBytes) {
    Select(0);
    std::vector<int> data(256, 0x5C);
    VWrBus(0x2100, 0, 256, 1, data);
    // The largest block: 7 header bytes after the command byte, then 256 data bytes.
    EXPECT_EQ(WritesTo(0x310).size(), 263u); // 264 bytes with the command byte
    // Step 1 in the high nibble, plus 8 for a write and mode 0 for bytes, gives 0x18.
    EXPECT_EQ(Mod(0).log.back().p1, 0x18);
    EXPECT_EQ(Mod(0).log.back().p2, 255);
    EXPECT_EQ(Mod(0).regs.Peek(0x21FF, 1), 0x5Cu);
}

TEST_F(DprCmdTest, ScenarioGivesVersionAndFpgaName) {
    const std::string name64(64, 'N');
    // The version is set for all modules and the name for slot 2 alone; slot 2 must show both.
    UseScenario(R"({"modules": {"all": {"firmware_version": "07.10-21/03/30"},
                                "slots": {"2": {"fpga_name": ")" +
                name64 + R"("}}}})");
    SetConsolePresenter(&rec);
    Select(2);
    std::string text;
    VGetVersion(text);
    EXPECT_EQ(text, "07.10-21/03/30");
    // A name filling all 64 bytes has no terminator and is taken whole.
    VGetCurFpgaName(text);
    EXPECT_EQ(text, name64);
}

TEST_F(DprCmdTest, BlocksReachTheModuleMemoryNotItsRegisters) {
    UseScenario(R"({"modules": {"slots": {"3": {"mem_stuck": {"addr": "0x1FFFFF00", "bit": 9, "level": 1}}}}})");
    SetConsolePresenter(&rec);
    Select(3);
    // The top of the 512 MB is reachable; 0x1000 is memory here, not a register.
    VWrBlk(0x1FFFFF00, 8, std::vector<int>{0, 0, 0, 0, 0x11, 0x22, 0x33, 0x44});
    VWrBlk(0x1000, 2, std::vector<int>{0xA5, 0x5A});
    EXPECT_EQ(Mod(3).mem.Peek(0x1FFFFF04), 0x44332211u);
    EXPECT_EQ(Mod(3).mem.Peek(0x1000, 2), 0x5AA5u);
    // None of the block bytes ended up in the register space, although 0x1000 is a valid address
    // in both.
    EXPECT_EQ(Mod(3).regs.BytesStored(), 0u);
    // The stuck bit shows on every read of its word, whatever was written.
    std::vector<int> buf(8, -1);
    VRdBlk(0x1FFFFF00, 8, buf);
    // Bit 9 of the word is bit 1 of its second byte, so that byte reads 0x02 although 0 was
    // written. The next word is unaffected.
    EXPECT_EQ(buf, (std::vector<int>{0, 0x02, 0, 0, 0x11, 0x22, 0x33, 0x44}));
    EXPECT_TRUE(Errors().empty());
    // A block running past the end is refused and changes nothing.
    AnswerErrors(1);
    // Four bytes from 0x1FFFFFFE would end two bytes past the 512 MB. The count itself is valid,
    // so the packet is sent and the module rejects it, giving BadAck and not Refused.
    VWrBlk(0x1FFFFFFE, 4, std::vector<int>{1, 2, 3, 4});
    EXPECT_EQ(gDprStatus.result, DprResult::BadAck);
    // The first two bytes would have fitted, yet the word holding them is still 0: nothing is
    // written in part.
    EXPECT_EQ(Mod(3).mem.Peek(0x1FFFFFFC), 0u);
}

TEST_F(DprCmdTest, FailedCommandsDoNotPassOffStaleRepliesAsResults) {
    UseScenario(R"({"modules": {"slots": {"1": {"never_ack": true}}}})");
    SetConsolePresenter(&rec);
    Select(1);
    AnswerErrors(1);
    // The reply area of the FPGA name still holds an earlier reply.
    gRcvBuf.fill('X');
    std::string name = "old";
    VGetCurFpgaName(name);
    // Neither the caller's old text nor the X bytes from the buffer may pass for a name, so a
    // failure leaves the string empty.
    EXPECT_EQ(name, "");
    EXPECT_EQ(ReadsOf(0x310), 500000 + 1); // 500 ms of ACK reads and the check; no reply
    // The next command fails at once, without a second message, and is no success either.
    std::vector<int> data(2);
    int status = 0;
    VI2cXfer(1, 0xA0, 0, 2, status, data);
    // Status began as 0, which means success, so the function has to set -1 itself even when the
    // command is skipped.
    EXPECT_EQ(status, -1);
    EXPECT_EQ(gDprStatus.result, DprResult::Skipped);
    EXPECT_EQ(Errors(), std::vector<std::string>{"nMod=1 Cmd 0x27: ACK time out!"});
}

TEST_F(DprCmdTest, CountsThatDoNotFitAreRefusedBeforeAnythingIsSent) {
    // Larger than any permitted count, so rows using it hit the limits of the protocol and the
    // buffers. For example, 1017 data bytes plus the 8-byte header make 1025, one more than the
    // 1024 that can be sent.
    std::vector<int> big(1100, 1);
    // Ten entries, so counts that are otherwise valid fail on the caller's own buffer: 4 bytes
    // from index 8 would need 12. The value -3 reveals any stray write.
    std::vector<int> small(10, -3);
    int status = 0;
    struct Row {
        std::function<void()> run;
        const char* msg;
    } rows[] = {
        {[&] { VWrBus(0x10, 2, 0, 4, big); }, "VWrBus - Invalid count/mode/step: 0/2/4"},
        {[&] { VRdBus(0x10, 2, 257, 4, big, 0); }, "VRdBus - Invalid count/mode/step: 257/2/4"},
        {[&] { VRdBus(0x10, 2, 4, 4, small, 8); }, "VRdBus - Invalid count/mode/step: 4/2/4"},
        {[&] { VRdBus(0x10, 2, 4, 4, small, -1); }, "VRdBus - Invalid count/mode/step: 4/2/4"},
        {[&] { VWrBus(0x10, 8, 4, 4, big); }, "VWrBus - Invalid count/mode/step: 4/8/4"},
        {[&] { VWrBus(0x10, 2, 4, 16, big); }, "VWrBus - Invalid count/mode/step: 4/2/16"},
        {[&] { VWrBus(0x10, 2, 20, 4, small); }, "VWrBus - Invalid count/mode/step: 20/2/4"},
        {[&] { VWrBusBuf(0x10, 2, 0, 4, big); }, "VWrBusBuf - Invalid count/mode/step: 0/2/4"},
        {[&] { VWrBusBuf(0x10, 2, 11, 4, small); }, "VWrBusBuf - Invalid count/mode/step: 11/2/4"},
        {[&] { VWrBlk(0x10, 1017, big); }, "VWrBlk - Invalid count: 1017"},
        {[&] { VRdBlk(0x10, 1025, big); }, "VRdBlk - Invalid count: 1025"},
        {[&] { VRdBlk(0x10, 11, small); }, "VRdBlk - Invalid count: 11"},
        {[&] { VI2cXfer(1, 0xA0, 256, 0, status, big); }, "VI2cXfer - Invalid count nwr/nrd: 256/0"},
        {[&] { VI2cXfer(1, 0xA0, 0, 11, status, small); }, "VI2cXfer - Invalid count nwr/nrd: 0/11"},
    };
    Select(1);
    for (const auto& r : rows) {
        rec.frames.clear();
        AnswerErrors(1);
        // Reset for each row so that the -1 checked after the loop can only come from the last
        // one.
        status = 0;
        r.run();
        EXPECT_EQ(Errors(), std::vector<std::string>{r.msg});
        // The trace is not cleared between rows, so an access made by any earlier row would show
        // here too.
        EXPECT_TRUE(unit().Trace().empty()) << r.msg;
        EXPECT_EQ(gDprStatus.result, DprResult::Refused) << r.msg;
    }
    EXPECT_EQ(small, std::vector<int>(10, -3));
    EXPECT_EQ(status, -1); // the last row: a refused transfer never reads as done
    EXPECT_EQ(Mod(1).commands, 0);
}

} // namespace
} // namespace k7q::test

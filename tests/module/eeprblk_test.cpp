/*
 * Drives the EEPROM routines and the definition-file loader against simulated modules, and checks
 * the outputs, the operator messages and the raw EEPROM bytes together. A test typically sets up
 * the modules with Use(), queues the key presses that a message will wait for, makes the call,
 * then inspects Errors() or the recorded screen. An image goes from the text file through Load()
 * into the burn, which completes it for a serial number, and Read() brings it back from the
 * EEPROM. The later tests feed the loader hand-written files to pin its syntax and number limits.
 */
#include "module/eeprblk.h"

#include "mod_fixture.h"
#include "module/eeprdef.h"
#include "module/i2ceepr.h"
#include "sim/i2ceeprom.h"
#include "sim/tempsensor.h"

#include <filesystem>
#include <fstream>

namespace k7q::test {
namespace {

class EeprBlkTest : public ModSlotTest {
protected:
    // The cast is to a reference, so a device of another type at that address throws std::bad_cast
    // instead of giving a null pointer.
    sim::I2cEeprom& E(int slot = 0) { return dynamic_cast<sim::I2cEeprom&>(*Mod(slot).I2cAt(1, 0xA0)); }
    // copy_file without options throws if the target already exists, so this works once per test
    // directory and not after WriteDef.
    void ShipDataFile() {
        std::filesystem::copy_file(std::filesystem::path(K7Q_DATA_DIR) / kEeprDefFile,
                                   progDir / kEeprDefFile);
    }
    // Opening the stream truncates the file, so each call replaces the whole definition and a test
    // can load several files in turn.
    void WriteDef(const std::string& text) { std::ofstream(progDir / kEeprDefFile) << text; }
    struct Info {
        // The start value -1 is neither of the results the tests expect (0 or 1), so a call that
        // forgets to set ok shows up.
        int serial = 0, ok = -1;
        std::string desc, info, mac, status;
    };
    Info Read(int sx = 0) {
        Info i;
        QZ27x_RdEeprInfo(sx, i.serial, i.desc, i.info, i.mac, i.status, i.ok);
        return i;
    }
    // A batch of the definition file (-1: the first) and what loading it gave.
    struct Result {
        EeprImage img{};
        int batch = 0, first = -1, last = -1, ok = -1;
        std::string desc;
    };
    // The batch goes in and out: a request of -1 comes back as the batch the file's "#S" line
    // selects, so r.batch must be checked after the call, not taken from the argument.
    Result Load(int batch) {
        Result r;
        r.batch = batch;
        QZ27x_LdEeprDef(kEeprDefFile, r.img, r.batch, r.desc, r.first, r.last, r.ok);
        return r;
    }
};

TEST_F(EeprBlkTest, BurnFromTheShippedDefinitionThenReadBack) {
    Use(R"({"modules": {"slots": {"0": {"eeprom": {"erased": true}}}}})");
    ShipDataFile();
    Result def = Load(-1);
    ASSERT_EQ(def.ok, 1);
    EXPECT_EQ(def.batch, 1);
    EXPECT_EQ(def.desc, "First production run");
    EXPECT_LE(def.first, 1001);
    EXPECT_GE(def.last, 1008);
    // The burn works on def.img itself and fills in what depends on the serial number, so def.img
    // is no longer the plain loaded image afterwards.
    QZ27x_BurnEepr(Sx, 0, def.img, 1001);
    EXPECT_TRUE(Errors().empty());
    const Info i = Read();
    EXPECT_EQ(i.ok, 1) << i.status;
    EXPECT_EQ(i.status, "");
    EXPECT_EQ(i.serial, 1001);
    EXPECT_EQ(i.desc, "QZ27T Video Module");
    EXPECT_EQ(i.info, "01  01001  02  001  0001.0003  0002.0001");
    // NIC 0x01C000 + (1001 - 90) x 8
    EXPECT_EQ(i.mac, "02-4B-37-01-DC-78");
    // What production burns is what the factory fitted in the other modules.
    const auto& factory = E(1).bytes;
    for (int b = 4; b < 60; ++b)
        if (b < 45 || b > 47) {
            EXPECT_EQ(E().bytes[b], factory[b]) << b;
        }
    // The second batch of the file loads as well.
    def = Load(2);
    EXPECT_EQ(def.ok, 1);
    EXPECT_EQ(def.img[49], 2);
}

// The identity burn on a module that stops answering at its first command, half-way
// through and at the last command of a healthy burn: never a success, one message, and
// nothing in the EEPROM but the image's own bytes, sent in order until the module stopped.
// The technician's next look at the module shows its block as not read.
TEST_F(EeprBlkTest, BurnOnAModuleDyingAnywhereFailsWithOneMessage) {
    ShipDataFile();
    const Result def = Load(-1);
    ASSERT_EQ(def.ok, 1);
    // Left open after the "eeprom" object, with four braces still to close, so that the loop can
    // add "stop_ack_after" beside it in the same slot.
    const std::string erased = R"({"modules": {"slots": {"0": {"eeprom": {"erased": true})";
    Use(erased + "}}}}");
    // The healthy burn completes this copy with the serial-dependent bytes, which makes it the
    // yardstick for the interrupted burns below. def.img stays as loaded, so each round starts
    // from the same input.
    EeprImage image = def.img;
    ASSERT_TRUE(QZ27x_BurnEepr(Sx, 0, image, 1001));
    // The number of commands a complete burn takes is measured, not written down, so the three
    // stopping points still hit the start, the middle and the last command if the burn's sequence
    // changes.
    const int total = Mod(0).commands;
    for (int stop : {0, total / 2, total - 1}) {
        SCOPED_TRACE("stopping after " + std::to_string(stop) + " of " + std::to_string(total));
        Use(erased + R"(, "stop_ack_after": )" + std::to_string(stop) + "}}}}");
        rec.frames.clear();
        const std::vector<uint8_t> before = E().bytes;
        // Three answers are queued though one message is expected. The two left over prove that
        // one was used up; a second message would have left only one.
        AnswerErrors(3);
        EeprImage img = def.img;
        EXPECT_FALSE(QZ27x_BurnEepr(Sx, 0, img, 1001));
        EXPECT_EQ(keys.Pending(), 2u);
        keys.Clear();
        EXPECT_EQ(Errors(), std::vector<std::string>{"nMod=0 Cmd 0x15: ACK time out!"});
        // Ends up one past the highest byte that differs from the state before the burn.
        // Everything below it must match the completed image, which shows that the bytes arrived
        // in order without gaps, and 108 is the image size, so nothing may land beyond it.
        int changed = 0;
        for (int i = 0; i < 512; ++i)
            if (E().bytes[i] != before[i]) changed = i + 1;
        EXPECT_LE(changed, 108);
        for (int i = 0; i < changed; ++i) EXPECT_EQ(E().bytes[i], image[i]) << i;
        for (int i = changed; i < 512; ++i) EXPECT_EQ(E().bytes[i], before[i]) << i;
        // Within the action the module is not asked again: its block reads as not read.
        Info i = Read();
        // A recognisable value shows that a failed read leaves the caller's serial alone, while
        // ok, status, info and mac are set to their "not read" values.
        i.serial = 777;
        EXPECT_FALSE(QZ27x_RdEeprInfo(Sx, i.serial, i.desc, i.info, i.mac, i.status, i.ok));
        EXPECT_EQ(i.serial, 777);
        EXPECT_EQ(i.ok, 0);
        EXPECT_EQ(i.status, kEeprNotReadStatus);
        EXPECT_EQ(i.info, kEeprNotReadInfo);
        EXPECT_EQ(i.mac, kEeprNotReadMac);
        EXPECT_EQ(i.desc, "");
        EXPECT_EQ(Errors().size(), 1u);
    }
}

// Blocks that were not read: the temperature block keeps the caller's fields, the MAC
// reader falls back without a message of its own, the preset block stays as it was.
TEST_F(EeprBlkTest, BlocksThatWereNotReadAreNeverTakenAsContents) {
    Use(R"({"modules": {"slots": {"0": {"never_ack": true}}}})");
    AnswerErrors(3);
    // Each field gets a different value, so a field that was overwritten or swapped with another
    // is noticed.
    int size = 5, ver = 6, amb = 7, c1 = 8, c2 = 9, c3 = 10, st = 0;
    uint32_t time = 11;
    EXPECT_FALSE(QZ27x_BurnEepr_TempInf1(Sx, 0, size, ver, time, amb, c1, c2, c3, kEeprTempInf1, st));
    EXPECT_EQ(st, kEeprTempNotRead);
    EXPECT_EQ(std::vector<int>({size, ver, amb, c1, c2, c3, static_cast<int>(time)}),
              std::vector<int>({5, 6, 7, 8, 9, 10, 11}));
    uint32_t lo = 1, hi = 2;
    int ok = 1;
    int sx5 = 0x500;
    Use(R"({"modules": {"slots": {"5": {"eeprom": {"fitted": false}}}}})");
    keys.Clear();
    AnswerErrors(3);
    rec.frames.clear();
    QZ27x_GetEeprMac(sx5, 3, lo, hi, ok);
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(Errors(), std::vector<std::string>{"QZ27x_GetEeprMac Sx=0x500" + kEeprNotReadMsg});
    // The fallback address is built from the slot and the index: slot 5 and index 3 give 16 x 5 +
    // 3 = 0x53 on top of 0x01C000, hence the low word 0xC053. The high word carries the first two
    // bytes of the OUI.
    EXPECT_EQ(hi, sim::I2cEeprom::kOui >> 8);
    EXPECT_EQ(lo & 0xFFFF, 0xC053u);
}

TEST_F(EeprBlkTest, BurnRefusalsWriteNothing) {
    struct Case {
        int byte44, size, serial;
        std::string message;
    };
    // Each row spoils one value of an otherwise acceptable burn (product 1, 108 bytes, serial
    // 1001). The serials 89 and 32858 lie just outside the range 90 to 32857 of product 1.
    const Case cases[] = {
        {3, 108, 1001, "QZ27x_BurnEepr Error - Bad Product ID: Exp=1 Cfg=3"},
        {1, 108, 89, "QZ27x_BurnEepr Error - Invalid Serial Number: 89"},
        {1, 108, 32858, "QZ27x_BurnEepr Error - Invalid Serial Number: 32858"},
        {1, 100, 1001, "QZ27x_BurnEepr Error - Nbyte_Exp=108 Nbyte_Cfg=100"},
    };
    for (const auto& c : cases) {
        rec.frames.clear();
        EeprImage img{};
        img[44] = c.byte44;
        img[11] = c.size;
        AnswerErrors(1);
        QZ27x_BurnEepr(Sx, 0, img, c.serial);
        EXPECT_EQ(Errors(), std::vector<std::string>{c.message});
        EXPECT_EQ(E().writes, 0) << c.message;
        EXPECT_EQ(img[47], 0) << c.message; // the image is left as it came
    }
}

// Mode 1 compares without writing, as the zero write count confirms. Serial 10000 is the smallest
// that does not fit four digits, so the message shows EEEE in its place.
TEST_F(EeprBlkTest, VerifyShowsTheSerialInFourDigits) {
    EeprImage img{};
    img[44] = 1;
    img[11] = 108;
    keys.Type(" ");
    QZ27x_BurnEepr(Sx, 1, img, 10000);
    EXPECT_EQ(E().writes, 0);
    ASSERT_EQ(Errors().size(), 1u);
    // rfind with start position 0 is a "starts with" test; the error count that follows "Ner: " is
    // left open.
    EXPECT_EQ(Errors()[0].rfind("Verify EEPR Failed - Sx=000 SN=EEEE Ner: ", 0), 0u) << Errors()[0];
}

TEST_F(EeprBlkTest, ReaderReportsTheFirstFailingCheck) {
    struct Case {
        std::string eeprom;
        int sx;
        std::string status;
    };
    // The trailing blanks belong to the expected status and must stay. The erased EEPROM would
    // fail the signature check too, yet reports its size, which pins the size check as the earlier
    // one. The last row is the intact module: an empty status goes with ok = 1.
    const Case cases[] = {
        {R"({"erased": true})", 0, "Size too high  "},
        {R"({"corrupt": "size"})", 0, "Size too high  "},
        {R"({"corrupt": "signature"})", 0, "No Signature!  "},
        {R"({"corrupt": "checksum"})", 0, "ChkSum Err!    "},
        {R"({"corrupt": "product_id"})", 0, "Bad Prod ID!   "},
        {R"({"corrupt": "mac2"})", 0, "Err MacAdd #02"},
        {"{}", 0, ""},
    };
    for (const auto& c : cases) {
        Use(R"({"modules": {"all": {"eeprom": )" + c.eeprom + "}}}");
        const Info i = Read(c.sx);
        EXPECT_EQ(i.status, c.status) << c.eeprom;
        EXPECT_EQ(i.ok, c.status.empty() ? 1 : 0) << c.eeprom;
    }
    // An erased EEPROM still gives the texts, built from the 240 bytes read.
    Use(R"({"modules": {"all": {"eeprom": {"erased": true}}}})");
    const Info i = Read();
    EXPECT_EQ(i.desc, std::string(32, '\xFF'));
    EXPECT_EQ(i.mac, "FF-FF-FF-FF-FF-FF");
    // The serial has five digits here, so the erased one shows as EEEEE where serial 1001 shows as
    // 01001.
    EXPECT_EQ(i.info, "FF  EEEEE  FF  255  FFFF.FFFF  FFFF.FFFF");
    EXPECT_EQ(E().log.back().nrd, 240);
}

TEST_F(EeprBlkTest, MacPlanOfTheFourProducts) {
    struct Case {
        int pid, snMin, snMax, nMac;
        uint32_t firstNic, lastNic;
    };
    // The ranges join without gap or overlap. Product 1 has 32768 serials with 8 addresses each,
    // 0x40000 in all, so it runs from 0x01C000 to 0x05BFFF and product 2 starts at 0x05C000.
    // Changing a serial range or an address count moves the end of its range and may run into the
    // next product.
    const Case cases[] = {
        {1, 90, 32857, 8, 0x01C000, 0x05BFFF},
        {2, 86, 8277, 28, 0x05C000, 0x093FFF},
        {3, 90, 8281, 6, 0x094000, 0x09FFFF},
        {4, 90, 8281, 1, 0x0A0000, 0x0A1FFF},
    };
    for (const auto& c : cases) {
        int snMin = 0, snMax = 0, nMac = 0;
        uint32_t oui = 0, nic = 0;
        QZ27x_GenMacAdd(c.pid, snMin, snMax, nMac, oui, nic);
        EXPECT_EQ(snMin, c.snMin);
        EXPECT_EQ(snMax, c.snMax);
        EXPECT_EQ(nMac, c.nMac);
        EXPECT_EQ(oui, 0x024B37u);
        EXPECT_EQ(nic, c.firstNic);
        EXPECT_EQ(nic + static_cast<uint32_t>((snMax - snMin + 1) * nMac) - 1, c.lastNic) << c.pid;
    }
    int a = 1, b = 2, n = 3;
    uint32_t oui = 4, nic = 5;
    AnswerErrors(1);
    QZ27x_GenMacAdd(5, a, b, n, oui, nic);
    EXPECT_EQ(Errors(), std::vector<std::string>{"QZ27x_GenMacAdd Error - Bad BValue for Sx: 0x005"});
    // The sum is still 1 + 2 + 3: for an unknown product the serial limits and the address count
    // are left as the caller set them.
    EXPECT_EQ(a + b + n, 6);
}

TEST_F(EeprBlkTest, BurntTableFollowsTheSerialNumber) {
    struct Case {
        int serial, entry;
        uint32_t nic;
    };
    // Serial 90 covers entries 0 to 7, so serial 91 must begin at 0x01C008. The last entry of the
    // last serial is 0x01C000 + 32767 x 8 + 7 = 0x05BFFF, the end of the product's range.
    for (auto c :
         {Case{90, 0, 0x01C000}, Case{90, 7, 0x01C007}, Case{91, 0, 0x01C008}, Case{32857, 7, 0x05BFFF}}) {
        SCOPED_TRACE(c.serial);
        // These few bytes, with product 1 in byte 44, are enough for the block to pass the
        // reader's checks once burnt. The address table is zero here and has to come from the
        // burn.
        EeprImage img{0, 0, 0, 0, 0x1B, 'Q', 'X', 'R', 0, 1, 0, 108};
        img[44] = 1;
        QZ27x_BurnEepr(Sx, 0, img, c.serial);
        uint32_t lo = 0, hi = 0;
        int ok = 0;
        QZ27x_GetEeprMac(Sx, c.entry, lo, hi, ok);
        EXPECT_EQ(ok, 1);
        EXPECT_EQ(hi, 0x024Bu);
        // The low word holds the third OUI byte, 0x37, above the 24-bit NIC part.
        EXPECT_EQ(lo, 0x37000000u | c.nic) << c.serial;
        EXPECT_EQ(Read().ok, 1) << c.serial;
    }
}

TEST_F(EeprBlkTest, MacReaderFallsBackOnSlotAndIndex) {
    Use(R"({"modules": {"slots": {"5": {"eeprom": {"erased": true}}}}})");
    Select(5);
    // ok starts as 7 so that the expected 0 must have been written by the call.
    int sx = 0x500, ok = 7;
    uint32_t lo = 0, hi = 0;
    AnswerErrors(1);
    QZ27x_GetEeprMac(sx, 3, lo, hi, ok);
    EXPECT_EQ(Errors(), std::vector<std::string>{"QZ27x_GetEeprMac Sx=0x500 - NbytEepr too high!"});
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(hi, 0x024Bu);
    EXPECT_EQ(lo, 0x3701C053u);
    // An index beyond the table (and beyond the buffer) fails the OUI test.
    rec.frames.clear();
    sx = 0x200;
    Select(2);
    AnswerErrors(1);
    QZ27x_GetEeprMac(sx, 40, lo, hi, ok);
    EXPECT_EQ(Errors(), std::vector<std::string>{"QZ27x_GetEeprMac Sx=0x200 - Invalid Mac Add!"});
    // Slot 2 gives 32 and the index adds 40, so the NIC part ends in 72 = 0x48. The index is added
    // as it came, not limited to the table.
    EXPECT_EQ(lo, 0x3701C000u | (16 * 2 + 40));
}

TEST_F(EeprBlkTest, TemperatureBlockReadStatusAndWrite) {
    // Mode 0 only reads the block. The status goes to the caller's variable and the fields are
    // returned as one list, so a whole block is compared at once.
    auto read = [&](int& st) {
        int size = 0, ver = 0, amb = 0, c1 = 0, c2 = 0, c3 = 0;
        uint32_t time = 0;
        QZ27x_BurnEepr_TempInf1(Sx, 0, size, ver, time, amb, c1, c2, c3, kEeprTempInf1, st);
        return std::vector<int>{size, ver, amb, c1, c2, c3};
    };
    int st = 9;
    const sim::TempScenario t;
    EXPECT_EQ(read(st), (std::vector<int>{24, 0xDA01, 25 * 256, sim::TempSensor::CodeAt(t, 0),
                                          sim::TempSensor::CodeAt(t, 3), sim::TempSensor::CodeAt(t, 8)}));
    EXPECT_EQ(st, 0);
    // Flipping one bit changes the byte sum and sets status 1; the same XOR further down restores
    // the byte, so the next case starts from a good block.
    E().bytes[256 + 20] ^= 1;
    read(st);
    EXPECT_EQ(st, 1);
    E().bytes[256 + 20] ^= 1;
    E().bytes[256 + 5] = 'Z'; // also inside the checksum
    read(st);
    // The status is a sum of flags: 1 for the checksum and 2 for the signature. Spoiling byte 5
    // breaks both, hence 3, and once the checksum is recomputed only 2 remains.
    EXPECT_EQ(st, 3);
    E().bytes[256 + 0] = 0; // the checksum now matches the spoilt signature
    E().bytes[256 + 1] = 0;
    E().bytes[256 + 2] = 0;
    E().bytes[256 + 3] = 0;
    // The checksum is the plain sum of bytes 4 to 23, stored in bytes 0 to 3 with the highest byte
    // first.
    uint32_t sum = 0;
    for (int i = 4; i < 24; ++i) sum += E().bytes[256 + i];
    for (int i = 0; i < 4; ++i) E().bytes[256 + i] = static_cast<uint8_t>(sum >> (24 - 8 * i));
    read(st);
    EXPECT_EQ(st, 2);
    // Write and verify the secondary block.
    int size = 24, ver = kEeprTempVer2, amb = 22 * 256, c1 = 430, c2 = 433, c3 = 436;
    uint32_t time = 1800000000u;
    st = 0;
    // Mode 3 writes the block and verifies it. The secondary block follows the 24 bytes of the
    // first one at 256, so it occupies 280 to 303.
    QZ27x_BurnEepr_TempInf1(Sx, 3, size, ver, time, amb, c1, c2, c3, kEeprTempInf2, st);
    EXPECT_EQ(st, 0);
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(E().bytes[280 + 9], 0x02);
    // The last byte of the block is the low byte of the third code: 436 = 0x1B4 gives 0xB4.
    EXPECT_EQ(E().bytes[280 + 23], 436 & 0xFF);
}

TEST_F(EeprBlkTest, TemperatureBlockVerifyFailureOnAProtectedEeprom) {
    Use(R"({"modules": {"all": {"eeprom": {"write_protected": true}}}})");
    int size = 24, ver = kEeprTempVer2, amb = 0, c1 = 1, c2 = 2, c3 = 3, st = 0;
    uint32_t time = 0;
    AnswerErrors(3);
    // The first refused page stops the write with its message: the page on the other side of
    // 288 is not tried, and a block that was not written is not verified but reported.
    EXPECT_FALSE(QZ27x_BurnEepr_TempInf1(Sx, 3, size, ver, time, amb, c1, c2, c3, kEeprTempInf2, st));
    EXPECT_EQ(keys.Pending(), 2u);
    EXPECT_EQ(st, 1);
    EXPECT_EQ(Errors(), std::vector<std::string>{"I2C WR EEPR wait for EEPROM ready time out!"});
    int pages = 0;
    // Only transfers that send more than two bytes are counted, so those that send just an address
    // do not pass for page writes.
    for (const auto& t : E().log) pages += t.wr.size() > 2;
    EXPECT_EQ(pages, 1);
}

// ---- The image definition file -------------------------------------------------------

std::string Lines(int first, int last, int (*value)(int)) {
    std::string s;
    char buf[32];
    for (int a = first; a <= last; ++a) {
        std::snprintf(buf, sizeof buf, "%X:%d\n", a, value(a));
        s += buf;
    }
    return s;
}

// The loader takes the expected byte count from bytes 10 and 11, high byte first. With byte 10 at
// 0 and byte 11 at 108, a file built from these values is complete at exactly 108 bytes.
int SizeAt(int a) {
    return a == 11 ? 108 : 0;
}

int Seven(int) {
    return 7;
}

// The three parts together give addresses 0 to 107 without a gap. Bytes 44 to 59 come only from
// the batch section between "#B7" and "#E"; the lines before and after it hold for every batch.
const std::string kBatch7 = "'common part\n" + Lines(0, 43, SizeAt) + "#B7 Prototype run\n" +
                            Lines(44, 59, Seven) + "#N 100-199\n#E\n" + Lines(60, 107, Seven);

class EeprDefTest : public EeprBlkTest {
protected:
    // Looks for the text anywhere in the recorded screens, so unlike a comparison with Errors() it
    // does not notice additional messages.
    bool Shown(const std::string& text) {
        rec.Finish();
        return rec.Anywhere(text);
    }
};

TEST_F(EeprDefTest, BatchSectionAndCommonParts) {
    WriteDef(kBatch7);
    Result r = Load(7);
    EXPECT_EQ(r.ok, 1);
    EXPECT_EQ(r.desc, "Prototype run");
    EXPECT_EQ(r.first, 100);
    EXPECT_EQ(r.last, 199);
    EXPECT_EQ(r.img[11], 108);
    EXPECT_EQ(r.img[44], 7);
    EXPECT_EQ(r.img[107], 7);
    EXPECT_EQ(r.img[108], 0);
    // The key dismisses the "not found" message that the next load raises.
    keys.Type(" ");
    r = Load(8);
    EXPECT_EQ(r.ok, 0);
    EXPECT_EQ(r.desc, "Undefined");
    EXPECT_EQ(r.first, 0);
    EXPECT_TRUE(Shown("Selected batch not found (8) - Last Batch found=7"));
    // "#S" only applies when no batch was asked for.
    WriteDef("#S 8\n" + kBatch7);
    r = Load(7);
    EXPECT_EQ(r.ok, 1);
    EXPECT_EQ(r.batch, 7);
}

TEST_F(EeprDefTest, TextFieldsAreCutAndZeroFilled) {
    const std::string forty(40, 'x');
    // Addresses are hexadecimal but field lengths decimal: "20:*32" starts at byte 32 and fills up
    // to byte 63, so the next address is 0x40. The last byte of a text field is kept for a zero,
    // which cuts the 40 characters to 31.
    WriteDef("#S 1\n#B1 x\n0:*32 \"" + forty + "\"\n20:*32 \"hello\"\n" + Lines(0x40, 0x40, Seven) +
             "41:255 'a comment\n");
    keys.Type(" "); // the too-long message
    keys.Type(" "); // the byte count: bytes 10-11 now hold "xx"
    Result r = Load(-1);
    EXPECT_EQ(r.batch, 1);
    EXPECT_EQ(r.ok, 0);
    for (int i = 0; i < 31; ++i) EXPECT_EQ(r.img[i], 0x78) << i;
    EXPECT_EQ(r.img[31], 0);
    EXPECT_EQ(r.img[32], 'h');
    EXPECT_EQ(r.img[36], 'o');
    for (int i = 37; i < 64; ++i) EXPECT_EQ(r.img[i], 0);
    EXPECT_EQ(r.img[0x41], 255);
    EXPECT_EQ(Errors(), std::vector<std::string>{"String too long! 40 32"});
    // 66 bytes were given (0 to 0x41), while the count is read from "xx", 0x7878 = 30840.
    EXPECT_TRUE(Shown("Bad Number of byte processed 66 (Exp 30840)"));
}

TEST_F(EeprDefTest, FormatErrorsStopTheReadingAndBurnNothing) {
    struct Case {
        std::string tail, message;
    };
    // Each file would otherwise define its 108 bytes exactly.
    const std::string body = Lines(0, 107, SizeAt);
    // The size messages show the end the field would reach, 100 plus its length: *157 gives 257,
    // one more than the 256 bytes allowed. A length beyond the integer's top counts as 2147483647
    // and gives 2147483747, a sum that needs more than 32 signed bits. The address message names
    // the expected address first, then the one found.
    const Case cases[] = {
        {body + "6C:1\n", "Bad Number of byte processed 109 (Exp 108)"},
        {Lines(0, 99, SizeAt) + "64:*8 \"\"\n" + Lines(0x6C, 0xFF, Seven) + "100:1\n",
         "Image size exceeded! 257"},
        // Lengths near the integer's top (or beyond it, taken as its top) once overflowed the
        // size check and wrote past the image.
        {Lines(0, 99, SizeAt) + "64:*2147483647 \"QZ27T Video Module\"\n", "Image size exceeded! 2147483747"},
        {Lines(0, 99, SizeAt) + "64:*2147483648 \"x\"\n", "Image size exceeded! 2147483747"},
        {Lines(0, 99, SizeAt) + "64:*99999999999 \"x\"\n", "Image size exceeded! 2147483747"},
        {Lines(0, 99, SizeAt) + "64:*2147483500 \"x\"\n", "Image size exceeded! 2147483600"},
        {Lines(0, 99, SizeAt) + "64:*157 \"x\"\n", "Image size exceeded! 257"},
        {Lines(0, 99, SizeAt) + "64:*0 \"\"\n", "Bad string length! 0"},
        {Lines(0, 106, SizeAt) + "6B:256\n", "Bad byte value! 256"},
        {Lines(0, 106, SizeAt) + "6B:-1\n", "Bad byte value! -1"},
        {body + "#B2 other\n#N 5 6\n", "Separator (-) not found!"},
        {Lines(0, 50, SizeAt) + "34:0\n", "Bad value for address! 51 52"},
        {body + "#B2\n", "Comment for batch missing!"},
        {Lines(0, 106, SizeAt) + "6B 0\n", "Separator (:) not found!"},
        // A number that is no number would read as 0.
        {Lines(0, 106, SizeAt) + "6B:&HZZ\n", "Not a number! 6B:&HZZ"},
        {Lines(0, 106, SizeAt) + "6B:&H 'no digits\n", "Not a number! 6B:&H 'no digits"},
        {Lines(0, 106, SizeAt) + "6B:x12\n", "Not a number! 6B:x12"},
        {Lines(0, 106, SizeAt) + "6B:\n", "Not a number! 6B:"},
        {"ZZ:0\n" + Lines(1, 107, SizeAt), "Not a number! ZZ:0"},
        {Lines(0, 99, SizeAt) + "64:*x8 \"a\"\n", "Not a number! 64:*x8 \"a\""},
        {Lines(0, 99, SizeAt) + "64:*&H8 \"a\"\n", "Not a number! 64:*&H8 \"a\""},
        {body + "#N O1-20\n", "Not a number! #N O1-20"},
        {body + "#BX other\n", "Not a number! #BX other"},
    };
    for (const auto& c : cases) {
        rec.frames.clear();
        // Batch 1 exists but is empty, so the load finds its batch and can fail only on the tail.
        // Errors inside the section of batch 2 stop it as well, although batch 1 was asked for.
        WriteDef("#B1 one\n#E\n" + c.tail);
        keys.Clear();
        keys.Type(" ");
        Result r = Load(1);
        EXPECT_EQ(r.ok, 0) << c.message;
        EXPECT_TRUE(Shown(c.message)) << c.message;
    }
    // Keywords match only as written.
    WriteDef("#b1 one\n" + body);
    keys.Type(" ");
    EXPECT_EQ(Load(1).ok, 0);
}

// Every number of the file is read into a field: one that does not fit it is refused with
// its line, never cut to its low bits and burnt.
TEST_F(EeprDefTest, NumbersJustInsideAndJustOutsideTheirFields) {
    const std::string head = "#S 1\n#B1 one\n#N 5-9\n#E\n";
    struct Case {
        const char* what;
        std::string file;
        const char* message; // nullptr: read whole
        // These values are compared only for files that are read whole; rows with a message leave
        // them at 0.
        int byte6B = 0, batch = 0, first = 0, last = 0;
    } cases[] = {
        {"byte 255", head + Lines(0, 106, SizeAt) + "6B:255\n", nullptr, 255, 1, 5, 9},
        {"byte &HFF", head + Lines(0, 106, SizeAt) + "6B:&HFF 'max\n", nullptr, 255, 1, 5, 9},
        {"byte 256", head + Lines(0, 106, SizeAt) + "6B:256\n", "Bad byte value! 256"},
        {"byte &H100000007", head + Lines(0, 106, SizeAt) + "6B:&H100000007\n",
         "Number out of range! 6B:&H100000007"},
        {"byte &H10000000000000007", head + Lines(0, 106, SizeAt) + "6B:&H10000000000000007\n",
         "Number out of range! 6B:&H10000000000000007"},
        {"byte 4294967303", head + Lines(0, 106, SizeAt) + "6B:4294967303\n",
         "Number out of range! 6B:4294967303"},
        {"address 0006B", head + Lines(0, 106, SizeAt) + "0006B:7\n", nullptr, 7, 1, 5, 9},
        {"address 10000006B", head + Lines(0, 106, SizeAt) + "10000006B:7\n",
         "Number out of range! 10000006B:7"},
        {"address 7FFFFFFF", head + Lines(0, 106, SizeAt) + "7FFFFFFF:7\n",
         "Bad value for address! 107 2147483647"},
        {"batch 2147483647", "#S 2147483647\n#B2147483647 top\n#E\n" + Lines(0, 107, SizeAt), nullptr, 0,
         2147483647, 0, 0},
        {"batch &H100000001", "#S &H100000001\n#B1 one\n#E\n" + Lines(0, 107, SizeAt),
         "Number out of range! #S &H100000001"},
        {"section &H100000001", "#S 1\n#B&H100000001 one\n#E\n" + Lines(0, 107, SizeAt),
         "Number out of range! #B&H100000001 one"},
        {"serials up to &H7FFFFFFF", "#S 1\n#B1 one\n#N 0-&H7FFFFFFF\n#E\n" + Lines(0, 107, SizeAt), nullptr,
         0, 1, 0, 2147483647},
        {"serials &H100000005-&H100000009",
         "#S 1\n#B1 one\n#N &H100000005-&H100000009\n#E\n" + Lines(0, 107, SizeAt),
         "Number out of range! #N &H100000005-&H100000009"},
        {"serials to 2147483648", "#S 1\n#B1 one\n#N 5-2147483648\n#E\n" + Lines(0, 107, SizeAt),
         "Number out of range! #N 5-2147483648"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        rec.frames.clear();
        WriteDef(c.file);
        keys.Clear();
        // Only a refused file raises a message that needs a key.
        if (c.message) keys.Type(" ");
        // Asking for -1 makes the loader use the "#S" line, so the limits of that number are
        // tested too.
        const Result r = Load(-1);
        if (c.message) {
            EXPECT_EQ(r.ok, 0);
            EXPECT_TRUE(Shown(c.message));
            continue;
        }
        EXPECT_EQ(r.ok, 1);
        EXPECT_EQ(r.img[0x6B], c.byte6B);
        EXPECT_EQ(r.batch, c.batch);
        EXPECT_EQ(r.first, c.first);
        EXPECT_EQ(r.last, c.last);
    }
}

// Each number is read up to the first character that does not belong to it, as the file's
// reader reads it: a comment or a word after it, on any kind of line.
TEST_F(EeprDefTest, ANumberEndsWhereItsDigitsEnd) {
    // In "1O-20" the second character is the letter O: the number ends after 1 and the dash is
    // still found behind it, giving 1 to 20. This differs from "O1-20", which has no leading digit
    // and is refused.
    WriteDef("#S 1 'default\n#B1 one\n#N 100-199 ' serials\n#E\n" + Lines(0, 0x2B, SizeAt) +
             "2C:1 product id\n2D:&H7fx\n" + Lines(0x2E, 0x62, SizeAt) + "63:12x\n64:*8 long \"abc\"\n" +
             "#B2 two\n#N 1O-20\n#E\n");
    Result r = Load(-1);
    EXPECT_EQ(r.ok, 1);
    EXPECT_EQ(r.batch, 1);
    EXPECT_EQ(r.first, 100);
    EXPECT_EQ(r.last, 199);
    EXPECT_EQ(r.img[0x2C], 1);
    EXPECT_EQ(r.img[0x2D], 0x7F);
    EXPECT_EQ(r.img[0x63], 12);
    EXPECT_EQ(r.img[0x64], 'a');
    // "abc" is shorter than its 8 bytes, so the field is zero-filled up to 0x6B, the last byte of
    // the image.
    EXPECT_EQ(r.img[0x6B], 0);
    r = Load(2);
    EXPECT_EQ(r.first, 1);
    EXPECT_EQ(r.last, 20);
}

TEST_F(EeprDefTest, MissingFileFindsNoBatch) {
    // No definition file is put in place. Without a "#S" line the request stays -1 in the message,
    // and 0 stands for no batch seen.
    keys.Type(" ");
    Result r = Load(-1);
    EXPECT_EQ(r.ok, 0);
    EXPECT_TRUE(Shown("Selected batch not found (-1) - Last Batch found=0"));
}

} // namespace
} // namespace k7q::test

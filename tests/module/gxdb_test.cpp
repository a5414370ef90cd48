/*
 * Follows transceiver settings along their whole path: from a text file into the global Gxc
 * arrays, from there into the four database tables, from the tables into 64-byte EEPROM blocks and
 * back, and finally into display lines. The file reader stores values per selected module and
 * channel, and the build adds what it takes from the module and the clock. One routine reads,
 * verifies or burns a block depending on its mode, and its status separates bad checksum, bad
 * signature, no access and refused arguments. Blocks that fail on reading must leave the table
 * entry as it was.
 */
#include "module/gxdb.h"

#include "hwaccess/mbx_fixture.h"
#include "hwaccess/modreg.h"
#include "module/gxdb_tables.h"
#include "module/lch1719.h"
#include "module/reconfig.h"
#include "sim/i2ceeprom.h"

#include <fstream>
#include <memory>

namespace k7q::test {
namespace {

class GxDbTest : public RegMapTest {
protected:
    // The cast to a reference throws if another kind of device answers at this address, so a wrong
    // setup ends the test at once. Using a new scenario calls for a fresh E().
    sim::I2cEeprom& E(int slot = 0) { return dynamic_cast<sim::I2cEeprom&>(*Mod(slot).I2cAt(1, 0xA0)); }
    void WriteFile(const std::string& name, const std::string& text) { std::ofstream(tmp / name) << text; }
    // Transfers the identity EEPROM of slot 0 saw.
    size_t EeprTransfers() { return E().log.size(); }
    // Mode 0 reads, 1 verifies, 2 writes, 3 writes and verifies. Size and version are passed as
    // local variables because a read returns the block's own values through them. Status starts at
    // -1, which no outcome uses.
    int Burn(int mode, int lch, int address, int size = 64) {
        int sx = 0, version = kGxDbVersion, status = -1;
        QZ27x_BurnEepr_GxData(sx, mode, size, version, 0, lch, db->gp, db->fdfe, db->tqva, db->fpma, address,
                              status);
        return status;
    }
    bool OnScreen(const std::string& text) {
        for (int r = 1; r <= 25; ++r)
            if (Row(r).find(text) != std::string::npos) return true;
        return false;
    }
    // Kept on the heap and zeroed by the initialisers of GxDb, so an entry that a test did not set
    // reads as 0.
    std::unique_ptr<GxDb> db = std::make_unique<GxDb>();
};

// Names of values may be in any case, the # keywords may not. A bad name, a bad value or a missing
// equate is reported and reading goes on; a channel outside 0-23 stops it. Numbers in the file
// count from 1, so #MOD 2 is index 1, while channels are used as written.
TEST_F(GxDbTest, SettingsFileStoresPerSelectionAndReportsEveryBadLine) {
    WriteFile("set.gxc", "  #GXData_V0  \n"
                         "' comment line\n"
                         "#lch 17\n"                  // 3: keywords are case-sensitive
                         "#LCH 17, 19   ' IP links\n" // 4
                         "#MOD 2\n"                   // 5
                         "fpga_tx_vod = 0x1C\n"       // 6
                         "GP_SPEED = 5\n"             // 7
                         "FPGA_RX_DCG = 13.6\n"       // 8: rounded
                         "FPGA_RX_ACG = 12x\n"        // 9
                         "\n"                         // 10
                         "TQVA_RX_CLTE = 255\n"       // 11
                         "#MOD\n"                     // 12: selects nothing
                         "FPGA_RX_VGA = 5\n"          // 13: stored nowhere
                         "#LCH 24\n"                  // 14: stops
                         "FPGA_TX_SLR = 4\n");
    // With keep flag 0 the arrays are cleared before reading, so this value must be gone
    // afterwards.
    GxcFpgaVal[0][0][6] = 99; // cleared first
    AnswerErrors(4);
    int status = -1;
    QZ27x_GXC_File_NxVar("set.gxc", 0, GxcGpVal, GxcTqvaVal, GxcFpgaVal, status);
    EXPECT_EQ(status, 2);
    const std::string f = "QZ27x_GXC_File_NxVar - File:set.gxc Line:";
    EXPECT_EQ(Errors(), (std::vector<std::string>{f + "3 -> No equate", f + "7 -> Bad Param Name",
                                                  f + "9 -> Bad Value", f + "14 -> LCH Value"}));
    for (int m = 0; m < 8; ++m)
        for (int l = 0; l < 24; ++l) {
            // Only the two selected channels of module index 1 may hold values. The other entries
            // catch a selection that leaks, and the zeros at 8, 9 and 13 stand for the bad value,
            // the empty selection and the line after the stop.
            const bool sel = m == 1 && (l == 17 || l == 19);
            EXPECT_EQ(GxcFpgaVal[m][l][6], sel ? 28 : 0) << m << "/" << l;
            EXPECT_EQ(GxcFpgaVal[m][l][7], sel ? 14 : 0);
            EXPECT_EQ(GxcTqvaVal[m][l][1], sel ? 255 : 0);
            EXPECT_EQ(GxcFpgaVal[m][l][8], 0);
            EXPECT_EQ(GxcFpgaVal[m][l][9], 0);
            EXPECT_EQ(GxcFpgaVal[m][l][13], 0);
        }

    // A module list naming slot 9 stops reading too; keep flag 1 keeps what was stored.
    WriteFile("mod.gxc", "#GXData_V0\n#MOD 1-9\nFPGA_TX_SLR = 4\n");
    AnswerErrors(1);
    QZ27x_GXC_File_NxVar("mod.gxc", 1, GxcGpVal, GxcTqvaVal, GxcFpgaVal, status);
    EXPECT_EQ(status, 2);
    EXPECT_EQ(Errors().back(), "QZ27x_GXC_File_NxVar - File:mod.gxc Line:2 -> MOD Value");
    EXPECT_EQ(GxcFpgaVal[1][17][6], 28);
    EXPECT_EQ(GxcFpgaVal[1][17][13], 0);
}

// The first line must be the exact header; another version number counts as no header, and so does
// a file that cannot be opened. Status 3 then stops the build before it touches the tables.
TEST_F(GxDbTest, FileWithoutHeaderIsRefusedAndTheBuildLeavesTheDatabase) {
    WriteFile("old.gxc", "#GXData_V1\nFPGA_TX_VOD = 3\n");
    AnswerErrors(2);
    db->fpma[0][17][4] = 7;
    int sx = 0, status = -1;
    QZ27x_GxDB_Build(sx, "old.gxc", 1, 0xFF, db->gp, db->fdfe, db->tqva, db->fpma, status);
    EXPECT_EQ(status, 3);
    QZ27x_GXC_File_NxVar("missing.gxc", 0, GxcGpVal, GxcTqvaVal, GxcFpgaVal, status);
    EXPECT_EQ(status, 3);
    EXPECT_EQ(Errors(), (std::vector<std::string>{
                            "QZ27x_GXC_File_NxVar - File:old.gxc -> No File header on first line",
                            "QZ27x_GXC_File_NxVar - File:missing.gxc -> No File header on first line"}));
    EXPECT_EQ(db->fpma[0][17][4], 7);
    EXPECT_EQ(GxcFpgaVal[0][17][6], 0);
}

// A module is filled only if it is active and in the mask: 0x05 & 0x06 leaves 0x04, which is slot
// 2. The file has no selection lines, so its values reach channel 5 as well as channel 17.
TEST_F(GxDbTest, BuildFillsTheActiveModulesOfTheMask) {
    WriteFile("lnk.gxc", "#GXData_V0\n"
                         "GP_RX_LNK_SPEED = 7\nGP_TX_LNK_SPEED = 5\nGP_TQVA_CFG_ID = 0x21\n"
                         "GP_RBF_ID_MAJ = 1\nGP_RBF_ID_MIN = 2\nGP_TOOLS_ID = 3\nGP_TOOLS_VERSION = 4\n"
                         "GP_SPARE1 = 0x1FF\n"
                         "TQVA_RX_CLTE = 0xFE\nTQVA_RX_LIMITING = 3\nTQVA_RX_VOD = 13\nTQVA_RX_EMPH = 0x12\n"
                         "TQVA_TX_SPARE1 = 6\nTQVA_TX_SPARE2 = 0x107\n"
                         "FPGA_DFE_NTAP = 7\nfpga_tx_vod = 0x1C\nFPGA_TX_EMPH_PO1 = -8\nFPGA_SPARE3 = 9\n");
    gModAct = 0x05;
    // A value the settings file has no line for; the build must leave it alone while it sets the
    // tap number beside it.
    db->fdfe[2][17][3] = 0x85;
    db->gp[1][17][1] = 0x55;
    int sx = 0, status = -1;
    QZ27x_GxDB_Build(sx, "lnk.gxc", 2, 0x06, db->gp, db->fdfe, db->tqva, db->fpma, status);
    EXPECT_EQ(status, 0);
    // 06-15-2026 10:00 on the tests' clock, and the few seconds the mailbox took
    const int64_t now = GxLocalSeconds();
    EXPECT_NEAR(static_cast<double>(now), 1781517600.0, 5.0);
    const auto& g = db->gp[2][17];
    EXPECT_EQ(g[0], 17);
    // Both link speeds share a byte, transmit in the high half and receive in the low: 5 << 4 | 7.
    EXPECT_EQ(g[1], 0x57);
    EXPECT_EQ(g[2], 0x21);
    EXPECT_EQ(g[3], 2);
    // The time is spread over four entries, highest byte first. The tolerance covers the seconds
    // that pass between the build and the reading of the clock.
    EXPECT_NEAR(g[4] << 24 | g[5] << 16 | g[6] << 8 | g[7], static_cast<double>(now), 2.0);
    uint32_t code = 0;
    int sx2 = 0x200;
    Qz27x_Rd32(sx2, gTempReg, code);
    // Only the low ten bits carry the sensor code, so the comparison masks both sides.
    EXPECT_EQ((g[8] << 8 | g[9]) & 0x3FF, static_cast<int>(code & 0x3FF));
    EXPECT_EQ((std::vector<int>{g[10], g[11], g[12], g[13], g[14], g[15]}),
              (std::vector<int>{1, 2, 3, 4, 2, 0x1FF}));
    EXPECT_EQ(db->fdfe[2][17][0], 7);
    EXPECT_EQ(db->fdfe[2][17][3], 0x85); // the taps stay
    EXPECT_EQ(db->fpma[2][17][4], 28);
    EXPECT_EQ(db->fpma[2][17][0], -8);
    EXPECT_EQ(db->fpma[2][17][15], 9);
    // Emphasis 2 (4 bits), limiting 1 (1 bit), VOD 5 (3 bits); CTLE and spares as bytes.
    EXPECT_EQ((std::vector<int>(db->tqva[2][5].begin(), db->tqva[2][5].end())),
              (std::vector<int>{0x2D, 0xFE, 0, 0, 0, 0, 6, 7}));
    // Slot 1 is in the mask but not active, slot 0 active but not in the mask.
    EXPECT_EQ(db->gp[1][17][1], 0x55);
    EXPECT_EQ(db->gp[0][17][0], 0);
}

// The block holds a four-byte sum, eight header bytes, then 16, 12, 8 and 16 bytes of the four
// tables: 64 in all. From 560 on, the first table therefore starts at 572 and the last at 608.
TEST_F(GxDbTest, BlockRoundTripThroughTheEepromWithSignExtension) {
    auto& gp = db->gp[0][17];
    for (int i = 0; i < 16; ++i) gp[i] = 0x100 + i; // only the low bytes are kept
    db->fdfe[0][17] = {7, 40, 0x86, 4, 0x42, 0, 0x21, 0, 0, 0, 0, 0};
    db->tqva[0][17] = {0x0B, 0xFF, 1, 2, 0x24, 5, 3, 4};
    db->fpma[0][17] = {-8, -2, 3, 0xF8, 0xF8, 14, 16, 3, 2, 0, 1, 5, 3, 0xA0, 0, 0xFF};
    EXPECT_EQ(Burn(3, 17, 560), 0);
    EXPECT_TRUE(Errors().empty());
    const auto& b = E().bytes;
    EXPECT_EQ((std::vector<int>(b.begin() + 564, b.begin() + 572)),
              (std::vector<int>{0x1B, 'Q', 'X', 'R', 0xDB, 0x01, 0, 64}));
    uint32_t sum = 0;
    // The sum covers bytes 4 to 63 of the block, header included but not the sum itself, and is
    // stored highest byte first.
    for (int i = 564; i < 624; ++i) sum += b[i];
    EXPECT_EQ(static_cast<uint32_t>(b[560] << 24 | b[561] << 16 | b[562] << 8 | b[563]), sum);
    EXPECT_EQ(b[572], 0x00);
    EXPECT_EQ(b[608], 0xF8);
    EXPECT_EQ(b[624], 0xFF); // the next block is untouched

    // Read into empty tables, so that nothing in the result can come from the entries that were
    // written.
    auto back = std::make_unique<GxDb>();
    int sx = 0, size = 0, version = 0, status = -1;
    QZ27x_BurnEepr_GxData(sx, 0, size, version, 0, 17, back->gp, back->fdfe, back->tqva, back->fpma, 560,
                          status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(size, 64);
    EXPECT_EQ(version, 0xDB01);
    // 0x100 + i lost its high byte on the way into the block.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(back->gp[0][17][i], i);
    EXPECT_EQ(back->fdfe[0][17], db->fdfe[0][17]);
    EXPECT_EQ(back->tqva[0][17], db->tqva[0][17]);
    EXPECT_EQ((std::vector<int>(back->fpma[0][17].begin(), back->fpma[0][17].begin() + 5)),
              (std::vector<int>{-8, -2, 3, -8, 248}));
    EXPECT_EQ(back->fpma[0][17][13], 0xA0);
}

// A block the EEPROM did not take or give: status 4 in every mode, the entry as it was, and
// a verify without anything to compare says so once.
TEST_F(GxDbTest, BlocksThatWereNotWrittenOrReadAreNeverASuccess) {
    struct Case {
        const char* fault;
        int mode;
        int messages;
    } cases[] = {
        {R"({"write_protected": true})", 2, 1}, // "I2C WR EEPR wait for EEPROM ready time out!"
        {R"({"write_protected": true})", 3, 1},
        {R"({"fitted": false})", 0, 0}, // the reader's caller reports it
        {R"({"fitted": false})", 1, 1}, // "... Verify EEPR Failed - Sx=000 Ner: --"
    };
    // The keys left over are counted to prove the number of messages: three are queued and each
    // message uses one. A burn with verify must not report the same failure twice.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fault) + " mode " + std::to_string(c.mode));
        Use(std::string(R"({"modules": {"all": {"eeprom": )") + c.fault + "}}}");
        // Removes the keys that the case before left unused, or the count at the end would be too
        // high.
        keys.Clear();
        AnswerErrors(3);
        db->fpma[0][17][kPmaVOD] = 23;
        EXPECT_EQ(Burn(c.mode, 17, 560), kGxStatusNoAccess);
        EXPECT_EQ(db->fpma[0][17][kPmaVOD], 23);
        EXPECT_EQ(keys.Pending(), 3u - c.messages);
    }
}

// Address and size are checked before the first transfer, in reading as in writing. 304 is
// accepted elsewhere in these tests and 303 is not; a block may not exceed 64 bytes, and 11 would
// not even hold the sum and the header.
TEST_F(GxDbTest, RefusalsReachNoEeprom) {
    struct Case {
        int mode, address, size;
        std::string msg;
    };
    const Case cases[] = {
        {2, 303, 64, "QZ27x_BurnEepr_GxData Illegal Base address: 012F"},
        {3, 816, 64, "QZ27x_BurnEepr_GxData Illegal Base address: 0330"},
        {0, 816, 64, "QZ27x_BurnEepr_GxData Illegal Base address: 0330"},
        {2, 304, 65, "QZ27x_BurnEepr_GxData Illegal Size: 65"},
        {3, 304, 11, "QZ27x_BurnEepr_GxData Illegal Size: 11"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.msg);
        const size_t before = EeprTransfers();
        AnswerErrors(1);
        EXPECT_EQ(Burn(c.mode, 17, c.address, c.size), 5);
        EXPECT_EQ(Errors().back(), c.msg);
        EXPECT_EQ(EeprTransfers(), before);
    }
}

TEST_F(GxDbTest, VerifyReportsEachDifferenceAndWaitsForAKey) {
    // Bit 0 of address 700 always reads as 1. 700 is byte 28 of the block at 672, the first byte
    // of the second table, so the 0x10 written there comes back as 0x11.
    Use(R"({"modules": {"slots": {"0": {"eeprom": {"stuck_bit": 0, "stuck_addr": 700, "stuck_value": 1}}}}})");
    db->fdfe[0][19][0] = 0x10; // block byte 28 at 700 reads 0x11
    // The difference list waits for a key. The test supplies one for each verify, as the call
    // would otherwise have no input to go on with.
    keys.Type("x");
    EXPECT_EQ(Burn(3, 19, 672), 1);
    EXPECT_EQ(Errors(),
              (std::vector<std::string>{"QZ27x_BurnEepr_GxData - Verify EEPR Failed - Sx=000 Ner: 1"}));
    EXPECT_TRUE(OnScreen("0011-0010 "));
    // Verifying alone writes nothing and finds the same difference.
    const int writes = E().writes;
    keys.Type("x");
    EXPECT_EQ(Burn(1, 19, 672), 1);
    EXPECT_EQ(E().writes, writes);
}

TEST_F(GxDbTest, FactoryPresetsReadAndSpoiltOnesLeaveTheEntry) {
    int sx = 0, size = 0, version = 0, status = -1;
    QZ27x_BurnEepr_GxData(sx, 0, size, version, 0, 19, db->gp, db->fdfe, db->tqva, db->fpma, 496, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(db->gp[0][19][1], 0x77);
    EXPECT_EQ(db->gp[0][19][3], 2);
    EXPECT_EQ(db->fpma[0][19][0], -8);

    struct Case {
        const char* fault;
        int status;
    };
    // Each fault is loaded as a new scenario and read into new tables. The entry is marked with
    // 0x55 first, since a zero could not show whether a failed read had cleared it.
    for (const Case c : {Case{"checksum", 1}, Case{"signature", 2}}) {
        SCOPED_TRACE(c.fault);
        Use(std::string(R"({"modules": {"all": {"eeprom": {"gx_corrupt": ")") + c.fault + R"("}}}})");
        auto d = std::make_unique<GxDb>();
        d->gp[0][19][1] = 0x55;
        QZ27x_BurnEepr_GxData(sx, 0, size, version, 0, 19, d->gp, d->fdfe, d->tqva, d->fpma, 496, status);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(d->gp[0][19][1], 0x55);
        // Preset 1 of the same channel is sound.
        QZ27x_BurnEepr_GxData(sx, 0, size, version, 0, 19, d->gp, d->fdfe, d->tqva, d->fpma, 368, status);
        // The fault concerns the block at 496 alone, so the same tables must accept the block at
        // 368 right afterwards.
        EXPECT_EQ(status, 0);
        EXPECT_EQ(d->gp[0][19][1], 0x77);
    }

    // A size field of 300 is summed up to byte 254: the 64-byte block fails its checksum.
    auto& b = E().bytes;
    // Bytes 10 and 11 of a block are its size, highest byte first: 0x012C is 300. The reader cuts
    // it to 255, returns that size and sums past the end of the 64 bytes, so the stored sum no
    // longer fits.
    b[304 + 10] = 0x01;
    b[304 + 11] = 0x2C;
    QZ27x_BurnEepr_GxData(sx, 0, size, version, 0, 17, db->gp, db->fdfe, db->tqva, db->fpma, 304, status);
    EXPECT_EQ(size, 255);
    EXPECT_EQ(status, 1);
}

// The lines are made from the factory block at 304. Positions matter because the values must stand
// under their headings, so most lines are compared in full.
TEST_F(GxDbTest, TextLinesOfTheFourTables) {
    int sx = 0, size = 0, version = 0, status = -1;
    QZ27x_BurnEepr_GxData(sx, 0, size, version, 0, 17, db->gp, db->fdfe, db->tqva, db->fpma, 304, status);
    ASSERT_EQ(status, 0);
    std::string heading, line;
    QZ27x_GXC_Gp_Str(sx, 0, 17, db->gp, heading, line);
    EXPECT_EQ(heading, "LCh Speed  Cfg   Pres  DateDMY  Time   Temp  RBF     Tools   Mod  Sp1");
    // 1700003600: 14/11/23 23:13; the sensor code after ten minutes, with the factory calibration.
    EXPECT_EQ(line.substr(0, 39), "17  T7/R7  0x21  0x01  14/11/23 23:13  ");
    // The temperature at 39 to 42 is checked apart from the rest of the line, as it is calculated
    // from the sensor code and the calibration.
    EXPECT_EQ(line.substr(43), "  0x0102  0x0301  1/A  0x00");
    EXPECT_EQ(line.substr(39, 4), "45.3");
    EXPECT_EQ(line.size(), heading.size() + 1);
    EXPECT_TRUE(Errors().empty());

    QZ27x_GXC_Fdfe_Str(0, 17, db->fdfe, heading, line);
    EXPECT_EQ(heading, "nTAP  TAP1  TAP2  TAP3  TAP4 TAP5 TAP6 TAP7 TAP8 TAP9 TAP10 TAP11");
    EXPECT_EQ(line, "07    +034  -006  +004  -02  +01  -01  +00  +00  +00  +00  +00");
    // The tap is stored as sign bit and size: 0x86 prints as -006. Building the line must not
    // write the decoded number back, or a later burn would store it.
    EXPECT_EQ(db->fdfe[0][17][2], 0x86); // the database stays encoded

    QZ27x_GXC_Tqva_Str(0, 17, db->tqva, heading, line);
    EXPECT_EQ(heading, "Rx: Ctle  Lim Emp  VOD Sp1   Sp2    Tx: Ctle  Lim Emp  VOD Sp1   Sp2");
    EXPECT_EQ(line, "    FAdp  1   00   3   0x00  0x00       0x05  0   02   4   0x00  0x00");
    // 254 is printed as a word, while an ordinary value such as the transmit side's 5 appears in
    // hex.
    db->tqva[0][17][1] = 254;
    QZ27x_GXC_Tqva_Str(0, 17, db->tqva, heading, line);
    EXPECT_EQ(line.substr(4, 4), "SAdp");

    QZ27x_GXC_Fpma_Str(0, 17, db->fpma, heading, line);
    EXPECT_EQ(heading, "PO1  PO2  PR1  PR2  VOD DCG ACG VGA TRM HiR BwE SLR BwO SP1 SP2 SP3");
    EXPECT_EQ(line, "-08  -02  +00  +00  29  14  16  03  02  00  01  05  03  00  00  00");

    // An absent module and a missing calibration are told, and the line is still built.
    Use(R"({"modules": {"slots": {"1": {"eeprom": {"erased": true}}}}})");
    // Only slot 1 is active now, so the call for slot 0 meets an absent module and the one for
    // slot 1 an erased calibration.
    gModAct = 0x02;
    AnswerErrors(2);
    QZ27x_GXC_Gp_Str(sx, 0, 17, db->gp, heading, line);
    QZ27x_GXC_Gp_Str(sx, 1, 17, db->gp, heading, line);
    EXPECT_EQ(Errors(),
              (std::vector<std::string>{"QZ27x_GXC_Gp_Str - nMod:0 Module not present!",
                                        "QZ27x_GXC_Gp_Str - Calibration for Temperature not done! - Module B"}));
    // Dots take the place of the temperature, four characters wide, so the columns after it do not
    // move.
    EXPECT_EQ(line.substr(39, 4), "....");
}

} // namespace
} // namespace k7q::test

/*
 * Runs the set-up, DFE, preset, log and dump functions for channels 17 and 19 against a simulated
 * unit, then checks its transceiver registers, EEPROM bytes, console rows and error messages. The
 * fixture holds one in-memory database, whose tables are indexed by slot and then by channel:
 * preset reads fill it, and the set-up, burn and dump calls take their values from it. Where a
 * call takes two module masks in a row, the first picks the slots for channel 17 and the second
 * those for channel 19, one bit per slot. Keys and error answers have to be queued before the call
 * that consumes them.
 */
#include "module/lch1719.h"

#include "hwaccess/mbx_fixture.h"
#include "hwaccess/modreg.h"
#include "module/eeprblk.h"
#include "module/gxdb_tables.h"
#include "module/reconfig.h"
#include "sim/genlock.h"
#include "sim/i2ceeprom.h"
#include "sim/xcvr.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

namespace k7q::test {
namespace {

class Lch1719Test : public MailboxTest {
protected:
    // Starts with the mask 0xFF, one bit for each of eight slots. A test that wants fewer modules
    // or another scenario calls Start again as its first step.
    void SetUp() override {
        MailboxTest::SetUp();
        Start("", 0xFF);
    }
    // An empty scenario keeps the unit that is already running and just renews the register map
    // and the selection. Bit n of active stands for slot n, so 0x03 selects slots 0 and 1.
    void Start(const std::string& scenario, int active) {
        if (!scenario.empty()) {
            UseScenario(scenario);
            // Comes after UseScenario so that the frames drawn from here on go to rec, where the
            // dump screen test looks for them.
            SetConsolePresenter(&rec);
        }
        int sx = 0;
        QZ27x_IniRegMap(sx);
        Select(0, active);
    }
    sim::Xcvr& X(int slot = 0) { return unit().xcvr(slot); }
    // The cast is to a reference, so a device of another type at bus 1, address 0xA0 throws
    // std::bad_cast instead of giving a null pointer.
    sim::I2cEeprom& E(int slot = 0) { return dynamic_cast<sim::I2cEeprom&>(*Mod(slot).I2cAt(1, 0xA0)); }
    // Reads one preset of channels 17 and 19 of the active modules into db and returns the error
    // count. The count starts at -1, so a call that leaves it unset cannot pass for a read without
    // errors.
    int RdPreset(int preset, int quiet = 1) {
        int sx = 0, errors = -1;
        QZ27x_T9b1719_GxDB_RdEepr(sx, preset, db->gp, db->fdfe, db->tqva, db->fpma, quiet, errors);
        return errors;
    }
    // Searches the current screen row by row, so a text that runs over from one row to the next is
    // not found.
    bool OnScreen(const std::string& text) {
        for (int r = 1; r <= 25; ++r)
            if (Row(r).find(text) != std::string::npos) return true;
        return false;
    }
    // Adds up the write flags of the unit's trace; zero means that nothing was written to the
    // ports.
    int PortWrites() {
        int n = 0;
        for (const auto& t : unit().Trace()) n += t.write;
        return n;
    }
    // Held by pointer so that a test can swap in a fresh database and prove that values come back
    // from the EEPROM. GoogleTest builds a new fixture for each test, so no entries carry over
    // between tests.
    std::unique_ptr<GxDb> db = std::make_unique<GxDb>();
};

// Speed 6 is refused by both functions, 7 sets the 12G5 rate and 5 goes back to 10G. One answer is
// queued for each of the two refusals.
TEST_F(Lch1719Test, LinkSpeedSetsGenlockRateBitAndProgramsThePllsAndCdrs) {
    Start("", 0x01);
    int sx = 0;
    AnswerErrors(2);
    QZ27x_T9b1719_Gx_Ini(sx, 0xFF, 6, 1);
    QZ27x_T9b1719_IniFpma(sx, 0xFF, 0xFF, 6, db->gp, db->fpma);
    EXPECT_EQ(Errors(), (std::vector<std::string>{"QZ27x_T9b1719_Gx_Ini - Invalid Speed_Tqva: 6",
                                                  "QZ27x_T9b1719_IniFpma - Invalid Speed_Tqva: 6"}));
    // The speed is judged before any hardware access: a refused one must leave the genlock, the
    // PLLs and the CDRs as they were.
    EXPECT_EQ(PortWrites(), 0);

    QZ27x_T9b1719_Gx_Ini(sx, 0xFF, 7, 1);
    // 0x80 | 0x20 = 0xA0: the rate bit is merged into the register. Speed 5 clears just that bit
    // further down and leaves 0x80.
    EXPECT_EQ(unit().genlock().regs[9], 0xA0); // the shipped 0x80 and the 12G5 bit
    sim::Xcvr::Bank& fpll = *X().BankOf(sim::Xcvr::kFpll);
    EXPECT_EQ(fpll.At(0x4AC), 40);
    EXPECT_EQ(fpll.At(0x440), 11);
    EXPECT_EQ(X().BankOf(sim::Xcvr::kAtxPll)->At(0x408), 181);
    for (int lch : {17, 19}) {
        // The mask 0xF7 leaves bit 3 out of the comparison. Under it the two speeds differ in bit
        // 2: 0xB6 at speed 7, 0xB2 at speed 5.
        EXPECT_EQ(X().Rx(lch).At(0x4C8) & 0xF7, 0xB6) << lch;
        EXPECT_EQ(X().Rx(lch).At(0x4EC), 0x0A) << lch;
    }
    // Channel 18 lies between the two channels and must not be programmed with them.
    EXPECT_EQ(X().Rx(18).At(0x4C8) & 0xF7, 0);
    // Only active modules: slot 1 keeps the PLL of its image.
    EXPECT_EQ(X(1).BankOf(sim::Xcvr::kFpll)->At(0x4AC), 64);
    EXPECT_TRUE(OnScreen("Sx: 0000"));
    // The same PLL is listed twice: with M=64, which slot 1's untouched image also holds, and with
    // M=40, the value now at 0x4AC.
    EXPECT_TRUE(OnScreen("Pll65: M=64 N=3 C0=22 C1=20 C2=11 Clk1="));
    EXPECT_TRUE(OnScreen("Pll65: M=40 N=3 C0=11 C1=11 C2=7 Clk1="));
    EXPECT_TRUE(OnScreen("Pll66: M=20"));

    QZ27x_T9b1719_Gx_Ini(sx, 0xFF, 5, 0);
    EXPECT_EQ(unit().genlock().regs[9], 0x80);
    EXPECT_EQ(fpll.At(0x4AC), 64);
    EXPECT_EQ(X().Rx(17).At(0x4C8) & 0xF7, 0xB2);
    // The select word must come out of the calls as it went in.
    EXPECT_EQ(sx, 0);
}

// Shows the order of the work: module by module, channel 17 before channel 19. An entry of the
// wrong speed ends the whole run, and what was set before it stays set.
TEST_F(Lch1719Test, PmaFromThePresetsStopsAtAnEntryOfAnotherSpeed) {
    Start("", 0x03);
    ASSERT_EQ(RdPreset(2), 0);
    int sx = 0;
    QZ27x_T9b1719_IniFpma(sx, 0x03, 0x03, 7, db->gp, db->fpma);
    EXPECT_TRUE(Errors().empty());
    for (int slot : {0, 1})
        for (int lch : {17, 19}) {
            EXPECT_EQ(X(slot).Pma(lch, kPmaPO1), -8);
            EXPECT_EQ(X(slot).Pma(lch, kPmaPO2), -2);
            EXPECT_EQ(X(slot).Pma(lch, kPmaVOD), 30);
            EXPECT_EQ(X(slot).Pma(lch, kPmaDCG), 14);
            EXPECT_EQ(X(slot).Pma(lch, kPmaBwO), 3);
        }

    // The new value 20 tells a channel written by the second run from one that still has the 30 of
    // the first. Slot 1's channel 17 is left out because its entry is the one to be refused.
    db->fpma[0][17][kPmaVOD] = db->fpma[0][19][kPmaVOD] = db->fpma[1][19][kPmaVOD] = 20;
    // Entry 1 of the general table holds the speed code. Speed 7 expects 0x77, so 0x55 is refused,
    // and the message counts modules from 1: slot 1 is MOD2.
    db->gp[1][17][1] = 0x55;
    AnswerErrors(1);
    QZ27x_T9b1719_IniFpma(sx, 0x03, 0x03, 7, db->gp, db->fpma);
    EXPECT_EQ(Errors(),
              (std::vector<std::string>{"QZ27x_T9b1719_IniFpma - MOD2 LCH17 Speed Err Exp/Gp: 0x77/0x55"}));
    EXPECT_EQ(X(0).Pma(17, kPmaVOD), 20);
    // Slot 0's channel 19 has the new value although slot 1's channel 17 was refused, which proves
    // that slot 0 is finished before slot 1 begins.
    EXPECT_EQ(X(0).Pma(19, kPmaVOD), 20);
    EXPECT_EQ(X(1).Pma(19, kPmaVOD), 30); // after the stop

    // 10G takes its fixed set whatever the database holds.
    QZ27x_T9b1719_IniFpma(sx, 0x01, 0x00, 5, db->gp, db->fpma);
    // The database still holds 20 for this channel, so 28 can only come from the fixed set.
    // Channel 19 keeps its 20 because its mask was 0.
    EXPECT_EQ(X(0).Pma(17, kPmaVOD), 28);
    EXPECT_EQ(X(0).Pma(17, kPmaDCG), 5);
    EXPECT_EQ(X(0).Pma(17, kPmaACG), 11);
    EXPECT_EQ(X(0).Pma(19, kPmaVOD), 20);
}

// A preset takes 128 bytes, 64 for each channel, starting at 304: the address is 304 + 128 *
// (preset - 1), plus 64 for channel 19. Preset 4 of channel 19 gives 304 + 384 + 64 = 752.
TEST_F(Lch1719Test, PresetAddressesAndSpoiltPresets) {
    struct Case {
        int lch, preset, address;
    };
    for (const Case c : {Case{17, 1, 304}, Case{19, 1, 368}, Case{17, 2, 432}, Case{19, 2, 496},
                         Case{17, 4, 688}, Case{19, 4, 752}})
        EXPECT_EQ(GxPresetAddress(c.lch, c.preset), c.address) << c.lch << " " << c.preset;

    Start(R"({"modules": {"slots": {"1": {"eeprom": {"gx_corrupt": "checksum"}}}}})", 0x03);
    // A marker: entry 0 normally holds the channel number, so 99 is still there afterwards only if
    // the spoilt block was not copied into the database.
    db->gp[1][19][0] = 99;
    AnswerErrors(1);
    EXPECT_EQ(RdPreset(2, 0), 1);
    EXPECT_EQ(Errors(), (std::vector<std::string>{
                            "QZ27x_T9b1719_GxDB_RdEepr - nMod:1 Lch:19 Pres:2 Add:01F0  ErrLev=1"}));
    // Entry 3 is the preset number. The three sound blocks are taken over even though the fourth
    // is spoilt.
    EXPECT_EQ(db->gp[0][19][3], 2);
    EXPECT_EQ(db->gp[1][17][3], 2);
    EXPECT_EQ(db->gp[1][19][0], 99);

    // Preset 5 lies beyond the blocks of channel 17 and 19.
    AnswerErrors(4);
    // Leaves one module, so the count below is not mixed with slot 1's.
    Select(0, 0x01);
    EXPECT_EQ(RdPreset(5), 10);
    // The formula gives 304 + 512 + 64 = 880 = 0x370 for channel 19, the last block tried.
    EXPECT_EQ(Errors().back(), "QZ27x_BurnEepr_GxData Illegal Base address: 0370");
}

// The database is loaded from preset 1 and then burnt as preset 2. Just channel 19 is relabelled
// as preset 2, so channel 17 has to be turned away.
TEST_F(Lch1719Test, BurnWritesOnlyTheEntriesOfItsPreset) {
    Start("", 0x01);
    ASSERT_EQ(RdPreset(1), 0);
    db->fpma[0][19][kPmaVOD] = 17;
    db->gp[0][19][3] = 2;
    // Drops the transfers of the read above, so that the empty log below speaks for the burn
    // alone.
    E().log.clear();
    int sx = 0, errors = -1;
    keys.Type(" ");
    QZ27x_T9b1719_GxDB_Burn(sx, 0x01, 0x00, 2, 3, db->gp, db->fdfe, db->tqva, db->fpma, 1, errors);
    EXPECT_EQ(errors, 1);
    // The preset number is compared before the EEPROM is addressed, so a mismatch costs no
    // transfer at all.
    EXPECT_TRUE(E().log.empty());
    EXPECT_TRUE(OnScreen("QZ27x_BurnEepr_GxData  nMod=1 Lch=17  PresNbr missmatch"));

    QZ27x_T9b1719_GxDB_Burn(sx, 0x01, 0x01, 2, 3, db->gp, db->fdfe, db->tqva, db->fpma, 1, errors);
    // The count starts anew with each call: it went in as 1 and comes back as 1, for channel 17.
    // Channel 19 is still burnt after that error.
    EXPECT_EQ(errors, 1);
    EXPECT_TRUE(OnScreen("QZ27x_BurnEepr_GxData  nMod=1 Lch=19  OK"));
    // Within a block the general entries start at offset 12 and the PMA entries at offset 48.
    // Channel 19's preset 2 starts at 496, so its preset number lies at 496 + 12 + 3 = 511.
    EXPECT_EQ(E().bytes[496 + 48 + kPmaVOD], 17);
    EXPECT_EQ(E().bytes[496 + 12 + 3], 2);
    // In the database channel 17 held preset 1's value, 29, so the 30 here shows that its block
    // was not overwritten.
    EXPECT_EQ(E().bytes[432 + 48 + kPmaVOD], 30); // LCH 17's preset 2 is untouched

    auto back = std::make_unique<GxDb>();
    // RdPreset fills db, so the changed database has to be moved out first; otherwise the 17 below
    // could be a leftover.
    std::swap(back, db);
    EXPECT_EQ(RdPreset(2), 0);
    EXPECT_EQ(db->fpma[0][19][kPmaVOD], 17);
}

// The means go to the nearest whole number: -7/3 gives -2, -4/3 gives -1, -2/3 gives -1 and -1/3
// gives 0. They are stored as sign bit plus magnitude, with the sign at 0x40 for taps 4 and 5 and
// at 0x20 for tap 6, hence 0x42, 0x41 and 0x21.
TEST_F(Lch1719Test, DfeAveragesFloorTheMeanAndStoreEncodedTaps) {
    // This seed adapts tap 4 of slot 0 to -3, -2 and -2, tap 5 to -2, -3, 1, tap 6 to 3,
    // -2, -3 and tap 7 to 2, -3, 0.
    Start(R"({"modules": {"slots": {"0": {"xcvr": {"dfe_seed": 105}}}}})", 0x01);
    // Entry 0 is the number of taps and the tap values follow it. Seven taps are averaged for
    // channel 17; channel 19 has 0 taps and distinct values, so that a stray store would show.
    db->fdfe[0][17][0] = 7;
    db->fdfe[0][19] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    int sx = 0;
    // The argument after the 9 is the number of adaptations to average. With 0 nothing is started
    // and nothing is stored, although storing is asked for.
    QZ27x_T9b1719_DfeAvg(sx, 0x01, 0x01, db->gp, db->fdfe, 2, 9, 0, 1, 1);
    EXPECT_EQ(X().Rx(17).adaptations + X().Rx(19).adaptations, 0);
    EXPECT_EQ(db->fdfe[0][17][4], 0);

    QZ27x_T9b1719_DfeAvg(sx, 0x01, 0x01, db->gp, db->fdfe, 2, 9, 3, 1, 1);
    EXPECT_EQ(X().Rx(17).adaptations, 3);
    EXPECT_EQ(X().Rx(19).adaptations, 1); // no taps: one adaptation with none, nothing stored
    EXPECT_EQ(db->fdfe[0][19], (std::array<int, 12>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    EXPECT_EQ((std::vector<int>(db->fdfe[0][17].begin() + 4, db->fdfe[0][17].end())),
              (std::vector<int>{0x42, 0x41, 0x21, 0, 0, 0, 0, 0}));
    // The number of taps is an input and must survive the store; just the values behind it are
    // replaced.
    EXPECT_EQ(db->fdfe[0][17][0], 7);
    EXPECT_GE(db->fdfe[0][17][1], 20);
    // A store also labels the general entry with the channel, the preset number and, in entry 13,
    // the 9 passed in the call.
    EXPECT_EQ(db->gp[0][17][0], 17);
    EXPECT_EQ(db->gp[0][17][3], 2);
    EXPECT_EQ(db->gp[0][17][13], 9);
    EXPECT_EQ(db->gp[0][17][14], 0);
    EXPECT_NE(db->gp[0][17][4], 0); // the time stamp
    bool averaged = false;
    for (int r = 1; r <= 25; ++r) {
        const std::string row = Row(r);
        // rfind from position 0 acts as a "starts with" test, so the averages have to be on
        // channel 17's own line.
        averaged |= row.rfind("DFE lch17: ", 0) == 0 && row.find(" -02 -01 -01 +00 ") != std::string::npos;
    }
    EXPECT_TRUE(averaged);
}

// A module that stops answering: its presets are never reported written, its DFE averages
// are never stored, and the module costs one message.
TEST_F(Lch1719Test, ADeadModuleNeverBurnsOkNorStoresAnAverage) {
    Start(R"({"modules": {"slots": {"0": {"never_ack": true}}}})", 0x01);
    // The preset number matches the one to be burnt, so the burn gets past that check and its
    // error has to come from the dead module.
    db->gp[0][17][3] = db->gp[0][19][3] = 1;
    db->fdfe[0][17] = {7, 1, 2, 3, 4, 5, 6, 7, 0, 0, 0, 0};
    const auto fdfe = db->fdfe[0][17];
    int sx = 0, errors = 0;
    AnswerErrors(3);
    QZ27x_T9b1719_GxDB_Burn(sx, 0x01, 0x01, 1, 2, db->gp, db->fdfe, db->tqva, db->fpma, 1, errors);
    EXPECT_GT(errors, 0);
    EXPECT_TRUE(OnScreen("QZ27x_BurnEepr_GxData  nMod=1 Lch=17  Error"));
    EXPECT_TRUE(OnScreen("QZ27x_BurnEepr_GxData  nMod=1 Lch=19  Error"));
    EXPECT_FALSE(OnScreen("OK"));
    // Runs without ForgetFailures in between, so the failure already reported is not reported
    // again: one of the three queued answers is used by the two calls together.
    QZ27x_T9b1719_DfeAvg(sx, 0x01, 0x00, db->gp, db->fdfe, 2, 9, 3, 1, 0);
    EXPECT_EQ(db->fdfe[0][17], fdfe);
    EXPECT_EQ(keys.Pending(), 2u);
    EXPECT_EQ(Errors(), std::vector<std::string>{"nMod=0 Cmd 0x15: ACK time out!"});
}

// An adaptation that never ends, averaged four times and stored: each channel is named once,
// and neither its taps nor its general entry (what a preset burn writes) change.
TEST_F(Lch1719Test, DfeAverageOfAnAdaptationThatNeverEndsStoresNothing) {
    Start(R"({"modules": {"slots": {"0": {"xcvr": {"adapt_never_done": true}}}}})", 0x01);
    db->fdfe[0][17] = {3, 0x11, 0x85, 2, 0, 0, 0, 0, 0, 0, 0, 0};
    db->fdfe[0][19] = {7, 9, 9, 9, 9, 9, 9, 9, 0, 0, 0, 0};
    // Copies taken before the run; the full entries are compared afterwards, so a changed label or
    // time stamp would show as well as a changed tap.
    const auto fdfe17 = db->fdfe[0][17], fdfe19 = db->fdfe[0][19];
    const auto gp17 = db->gp[0][17], gp19 = db->gp[0][19];
    int sx = 0;
    AnswerErrors(2);
    QZ27x_T9b1719_DfeAvg(sx, 0x01, 0x01, db->gp, db->fdfe, 1, 9, 4, 1, 1);
    // Four rounds were asked for, yet each channel reports one timeout: a channel that has timed
    // out is not waited for in the rounds that remain.
    EXPECT_EQ(Errors(),
              (std::vector<std::string>{"TimeOut QZ27x_DfeTrgMode - nMod:0 Lch:17 Rd @0x400=0x40",
                                        "TimeOut QZ27x_DfeTrgMode - nMod:0 Lch:19 Rd @0x400=0x40"}));
    EXPECT_EQ(db->fdfe[0][17], fdfe17);
    EXPECT_EQ(db->fdfe[0][19], fdfe19);
    EXPECT_EQ(db->gp[0][17], gp17);
    EXPECT_EQ(db->gp[0][19], gp19);
    // Its line says the channel brought no taps.
    EXPECT_TRUE(OnScreen("DFE lch17:   --   --   --  --"));
    EXPECT_FALSE(OnScreen("DFE lch17: +"));

    // Another preset in the same action (as the preset tuning runs them): the channels are
    // not waited for again, nor named again.
    Mod(0).log.clear();
    QZ27x_T9b1719_DfeAvg(sx, 0x01, 0x01, db->gp, db->fdfe, 2, 9, 1, 1, 0);
    EXPECT_EQ(Errors().size(), 2u);
    int waits = 0;
    // Counts the accesses to 0x400, the register named in the timeout message. Waiting for an
    // adaptation polls it, so another wait would push the count past the limit below.
    for (const auto& r : Mod(0).log) waits += r.cmd == 0x14 && r.addr == 0x400;
    EXPECT_LE(waits, 2); // the start bit's merge of each channel
    EXPECT_EQ(db->fdfe[0][17], fdfe17);
}

TEST_F(Lch1719Test, DfeSetUpAndUserCalibrationRecalibrateEveryChannel) {
    Start("", 0x01);
    // Three taps in use, and the second is negative: 0x85 is the sign bit 0x80 plus 5, shown as
    // -005. The registers take the encoded byte as it is.
    db->fdfe[0][17] = {3, 30, 0x85, 2, 0, 0, 0, 0, 0, 0, 0, 0x7F};
    db->fdfe[0][19] = {7, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
    int sx = 0;
    keys.Type(" ");
    QZ27x_T9b1719_IniFdfe(sx, 0x01, 0x01, 7, db->fdfe, 1);
    // Bits 1 to 3 depend on the number of taps: 2 for three taps, 10 for seven, and 0 at 10G,
    // where the seven in the database are ignored.
    EXPECT_EQ(X().Rx(17).At(0x48C) & 0x0E, 2);
    EXPECT_EQ(X().Rx(17).At(0x578) & 1, 1);
    EXPECT_EQ(X().Rx(17).At(0x540), 0x85);
    EXPECT_EQ(X().Rx(17).At(0x568), 0x7F);
    EXPECT_EQ(X().Rx(19).At(0x48C) & 0x0E, 10);
    EXPECT_EQ(X().rxCal[17], 1);
    EXPECT_EQ(X().txCal[19], 1);
    EXPECT_TRUE(OnScreen("DFE lch17: +030  -005  +002  +00"));

    // 10G runs without taps and still recalibrates.
    QZ27x_T9b1719_IniFdfe(sx, 0x00, 0x01, 5, db->fdfe, 0);
    EXPECT_EQ(X().Rx(19).At(0x48C) & 0x0E, 0);
    EXPECT_EQ(X().Rx(19).At(0x540), 0);
    // Channel 19's second calibration. Channel 17's mask was 0 in this call, so its count stays at
    // 1.
    EXPECT_EQ(X().rxCal[19], 2);

    keys.Type(" ");
    QZ27x_T9b1719_UsrCal(sx, 0x01, 0x01, 1);
    // Channel 17 has now been calibrated by two of the three calls and channel 19 by all three.
    EXPECT_EQ(X().rxCal[17], 2);
    EXPECT_EQ(X().txCal[19], 3);
    EXPECT_TRUE(OnScreen("Sx: 0000  UsrCal Lch17  UsrCal Lch19"));
}

// Preset 0 logs the presets from the EEPROM, while an out-of-range number such as 7 is turned into
// -1 and logs the database as it stands. The file name carries the serial number, so slot 1, whose
// identity cannot be read, gets no log.
TEST_F(Lch1719Test, LogAppendsThePresetsOfEachModule) {
    // Slot 1's identity block is spoilt, its presets are not.
    Start(R"({"modules": {"all": {"eeprom": {"gx_corrupt": "signature"}},
                          "slots": {"1": {"eeprom": {"gx_corrupt": "signature", "corrupt": "signature"}}}}})",
          0x03);
    const auto path = progDir / "QZ27t_01001_GXC.log";
    // The log is appended to, so a file left by an earlier run would spoil the comparison of the
    // whole text.
    std::filesystem::remove(path);
    int sx = 0, preset = 0, errors = -1;
    AnswerErrors(1);
    QZ27x_T9b1719_GxDB_Log(sx, 0xFF, preset, db->gp, db->fdfe, db->tqva, db->fpma, 1, errors);
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(Errors(), (std::vector<std::string>{
                            "QZ27x_T9b1719_GxDB_Log - nMod:2 - QZ27t serial number not available"}));
    EXPECT_TRUE(OnScreen("QZ27t_01001_GXC.log"));
    EXPECT_TRUE(OnScreen("Log all GxDB Preset from EEPR   06-15-2026  10:00:"));
    EXPECT_TRUE(OnScreen("P1_OK P2_ER"));
    // The database holds what was read last: preset 2 of LCH 17, preset 1 of LCH 19.
    EXPECT_EQ(db->gp[0][17][3], 2);
    EXPECT_EQ(db->gp[0][19][3], 1);

    preset = 7;
    QZ27x_T9b1719_GxDB_Log(sx, 0x01, preset, db->gp, db->fdfe, db->tqva, db->fpma, 0, errors);
    EXPECT_EQ(preset, -1);
    EXPECT_EQ(errors, 0);

    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string text = ss.str();
    // Every line ends in CR LF; the times are those of the tests' clock.
    EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1);
    std::string plain;
    for (char c : text)
        if (c != '\r') plain += c;
    // The stamp up to the seconds is 18 characters long. The two digits after it become "ss", and
    // the search resumes 20 characters on, behind them.
    for (size_t at = 0; (at = plain.find("06-15-2026  10:00:", at)) != std::string::npos; at += 20)
        plain.replace(at + 18, 2, "ss");
    const std::string tables1 =
        "Mod/LCh  LCh Speed  Cfg   Pres  DateDMY  Time   Temp  RBF     Tools   Mod  Sp1\n"
        "1 / 17   17  T7/R7  0x21  0x01  14/11/23 23:13  45.3  0x0102  0x0301  1/A  0x00\n"
        "1 / 19   19  T7/R7  0x21  0x01  14/11/23 23:13  45.3  0x0102  0x0301  1/A  0x00\n"
        "\n"
        "Mod/LCh  nTAP  TAP1  TAP2  TAP3  TAP4 TAP5 TAP6 TAP7 TAP8 TAP9 TAP10 TAP11\n"
        "1 / 17   07    +034  -006  +004  -02  +01  -01  +00  +00  +00  +00  +00\n"
        "1 / 19   07    +037  -006  +004  -02  +01  -01  +00  +00  +00  +00  +00\n"
        "\n"
        "Mod/LCh  Rx: Ctle  Lim Emp  VOD Sp1   Sp2    Tx: Ctle  Lim Emp  VOD Sp1   Sp2\n"
        "1 / 17       FAdp  1   00   3   0x00  0x00       0x05  0   02   4   0x00  0x00\n"
        "1 / 19       FAdp  1   00   3   0x00  0x00       0x05  0   02   4   0x00  0x00\n"
        "\n"
        "Mod/LCh  PO1  PO2  PR1  PR2  VOD DCG ACG VGA TRM HiR BwE SLR BwO SP1 SP2 SP3\n"
        "1 / 17   -08  -02  +00  +00  29  14  16  03  02  00  01  05  03  00  00  00\n"
        "1 / 19   -08  -02  +00  +00  29  14  16  03  02  00  01  05  03  00  00  00\n"
        "\n"
        "\n";
    // The second log shows the database after a partly failed read: channel 17 with preset 2's
    // number, first tap and VOD, channel 19 still with preset 1. Each replace changes the first
    // match, which is channel 17's line.
    std::string current = tables1;
    // LCH 17 now holds preset 2.
    current.replace(current.find("0x01  14/11"), 4, "0x02");
    current.replace(current.find("+034"), 4, "+035");
    current.replace(current.find("1 / 17   -08  -02  +00  +00  29"), 31, "1 / 17   -08  -02  +00  +00  30");
    // Both calls went to the same file. The failed preset leaves an error line in place of its
    // tables.
    EXPECT_EQ(plain, "Log all GxDB Preset from EEPR   06-15-2026  10:00:ss\n\n" + tables1 +
                         "Preset #2 - RdEepr Error: 1\n\n\n"
                         "Log Current GxDB   06-15-2026  10:00:ss\n\n" +
                         current);
}

// Module 2's preset 1 of LCH 19 is spoilt: module 1's log of that preset reads whole and
// passes with its tables, while module 2's own log fails.
TEST_F(Lch1719Test, LogJudgesEachModuleByItsOwnBlocks) {
    Start(R"({"modules": {"slots": {"1": {"eeprom": {"gx_corrupt": "signature", "gx_corrupt_preset": 1}}}}})",
          0x03);
    // Reads a whole log as bytes. A file that does not exist gives an empty string, so a search
    // for text that must be there fails.
    auto read = [&](const char* name) {
        std::ifstream in(progDir / name, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    };
    for (const char* name : {"QZ27t_01001_GXC.log", "QZ27t_01002_GXC.log"})
        std::filesystem::remove(progDir / name);
    int sx = 0, preset = 1, errors = -1;
    QZ27x_T9b1719_GxDB_Log(sx, 0x01, preset, db->gp, db->fdfe, db->tqva, db->fpma, 1, errors);
    EXPECT_EQ(errors, 0);
    EXPECT_TRUE(OnScreen("P1_OK"));
    EXPECT_FALSE(OnScreen("P1_ER"));
    const std::string a = read("QZ27t_01001_GXC.log");
    EXPECT_EQ(a.find("RdEepr Error"), std::string::npos);
    EXPECT_NE(a.find("1 / 19   07    +037"), std::string::npos); // its DFE table

    QZ27x_T9b1719_GxDB_Log(sx, 0x02, preset, db->gp, db->fdfe, db->tqva, db->fpma, 0, errors);
    EXPECT_EQ(errors, 1);
    const std::string b = read("QZ27t_01002_GXC.log");
    EXPECT_NE(b.find("Preset #1 - RdEepr Error: 1"), std::string::npos);
    // A preset with a failed block gets no tables, not even for the channel that read well.
    EXPECT_EQ(b.find("Mod/LCh"), std::string::npos);
    // The failed read shows up in the count and in the log, without a message that waits for a
    // key.
    EXPECT_TRUE(Errors().empty());
}

// F1 to F8 stand for slots 0 to 7, so F3 asks for the inactive slot 2 and is ignored, while F2
// switches to the view of slot 1 alone. Slot and view are handed back to the caller.
TEST_F(Lch1719Test, DumpScreenShowsEachTableAndOneModule) {
    Start("", 0x03);
    ASSERT_EQ(RdPreset(1), 0);
    int sx = 0, mod = 0, view = 0;
    keys.Type("d");
    keys.Type(KeyF3); // slot 2 is not active
    keys.Type(KeyF2);
    keys.Type("q");
    QZ27x_T9b1719_GxDB_Dis(sx, mod, view, db->gp, db->fdfe, db->tqva, db->fpma);
    EXPECT_EQ(mod, 1);
    EXPECT_EQ(view, 4);
    ASSERT_FALSE(rec.frames.empty());
    const Console& general = rec.frames.front().con;
    ExpectTexts(general, {{1, 1, "GxDB Dump for T9B LCH17 & LCH19"},
                          {3, 1, "Mod/LCh  LCh Speed  "},
                          {5, 1, "1 / 17   17  T7/R7  "},
                          {6, 1, "2 / 17   17  T7/R7  "}});
    // The table is grouped by channel, with a blank row between channel 17's modules and channel
    // 19's.
    EXPECT_EQ(general.RowText(7), std::string(80, ' '));
    EXPECT_EQ(general.RowText(8).substr(0, 9), "1 / 19   ");
    EXPECT_EQ(general.RowText(9).substr(0, 9), "2 / 19   ");
    EXPECT_EQ(general.At(5, 1).fg, 15);
    EXPECT_EQ(general.At(5, 10).fg, 10);
    EXPECT_EQ(general.RowText(24).substr(0, 58),
              " <G>GpDB  <D>FdfeDB  <S>TqvaDB  <P>FpmaDB  <F1>...<F8>nMod");
    // The bracketed key is drawn in colour 14 and the name behind it in 15.
    EXPECT_EQ(general.At(24, 2).fg, 14);
    EXPECT_EQ(general.At(24, 5).fg, 15);

    const auto* dfe = rec.FindRow(3, "Mod/LCh  nTAP");
    ASSERT_NE(dfe, nullptr);
    EXPECT_EQ(dfe->con.RowText(6).substr(0, 18), "2 / 17   07    +03");

    const auto* one = rec.FindRow(1, "SN:");
    ASSERT_NE(one, nullptr);
    // substr counts from 0 and At from 1: offset 62 is column 63, so the first digit of the serial
    // number is in column 67.
    EXPECT_EQ(one->con.RowText(1).substr(62, 9), "SN: 01002");
    EXPECT_EQ(one->con.At(1, 67).fg, 10);
    // The single-module view puts the four tables below each other from row 3, each with channel
    // 17 above channel 19. The empty entries keep the place of the rows between the tables.
    const char* want[] = {"Mod/LCh  LCh Speed", "2 / 17   17",       "2 / 19   19",       "",
                          "Mod/LCh  nTAP",      "2 / 17   07",       "2 / 19   07",       "",
                          "Mod/LCh  Rx: Ctle",  "2 / 17       FAdp", "2 / 19       FAdp", "",
                          "Mod/LCh  PO1",       "2 / 17   -08",      "2 / 19   -08"};
    for (int i = 0; i < static_cast<int>(std::size(want)); ++i)
        EXPECT_EQ(one->con.RowText(3 + i).substr(0, std::string(want[i]).size()), want[i]) << 3 + i;
}

// A module that stops answering within its log: its presets not read show as "--", not as
// a failed read of its EEPROM, and nothing of it goes to its log file; one dead from the start
// keeps its two lines on the screen, not read, and the next module's lines follow them.
TEST_F(Lch1719Test, LogOfAModuleThatStopsAnsweringWritesNothing) {
    Start("", 0x03);
    const auto path = progDir / "QZ27t_01001_GXC.log";
    // What module 1 acts on for its identity, then for its preset 1.
    int sx = 0, serial = 0, ok = 0;
    std::string desc, info, mac, status;
    // Measures how many commands the identity and preset 1 take, so that the point of failure
    // follows the code and not a fixed number.
    const int at = Mod(0).Acted();
    QZ27x_RdEeprInfo(sx, serial, desc, info, mac, status, ok);
    const int identity = Mod(0).Acted() - at;
    ASSERT_EQ(RdPreset(1), 0);
    const int preset1 = Mod(0).Acted() - at - identity;
    std::filesystem::remove(path);
    ForgetFailures();

    // The module stops right after preset 1, so the first command for preset 2 is the one left
    // unanswered.
    Mod(0).DieAfter(identity + preset1);
    int preset = 0, errors = -1;
    AnswerErrors(1);
    QZ27x_T9b1719_GxDB_Log(sx, 0x01, preset, db->gp, db->fdfe, db->tqva, db->fpma, 1, errors);
    EXPECT_TRUE(OnScreen("P1_OK P2_-- "));
    EXPECT_FALSE(OnScreen("P2_ER"));
    // Preset 1 was read well and still nothing is written: the file has to wait until the module's
    // presets have been gone through.
    EXPECT_FALSE(std::filesystem::exists(path));

    // Opens a new action: the module is still dead, and its failure can be reported once more.
    ForgetFailures();
    Cls();
    Locate(1, 1);
    AnswerErrors(1);
    QZ27x_T9b1719_GxDB_Log(sx, 0x03, preset, db->gp, db->fdfe, db->tqva, db->fpma, 1, errors);
    // Without an identity there is no serial number, so dashes take its place in the file name.
    EXPECT_EQ(Row(1).substr(0, 19), "QZ27t_-----_GXC.log");
    EXPECT_NE(Row(2).find("P1_-- P2_-- "), std::string::npos) << Row(2);
    EXPECT_EQ(Row(3).substr(0, 19), "QZ27t_01002_GXC.log");
    EXPECT_NE(Row(4).find("P1_OK P2_OK "), std::string::npos) << Row(4);
    EXPECT_FALSE(std::filesystem::exists(path));
}

} // namespace
} // namespace k7q::test

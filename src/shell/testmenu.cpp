/*
 * Shows a full-screen legend of test keys and hands each key to a test routine or submenu, then
 * redraws. The endless loops started here return true when a key stopped them and false when a
 * device command failed; after a failure the menu discards the keys typed meanwhile before it
 * waits for a new one. Hardware detection is put off by a flag to the top of the next turn. The
 * timecode test draws on two pure functions, one stepping the time by a field, the other splitting
 * it into register digits.
 */
#include "shell/testmenu.h"

#include "baseboard/audio.h"
#include "baseboard/codbuf.h"
#include "baseboard/codec.h"
#include "baseboard/codecuncomp.h"
#include "baseboard/ctrlregs.h"
#include "baseboard/detect.h"
#include "baseboard/dpredit.h"
#include "baseboard/dprtest.h"
#include "baseboard/effect.h"
#include "baseboard/genlock.h"
#include "baseboard/glkmenu.h"
#include "baseboard/hpslwmenu.h"
#include "baseboard/inig.h"
#include "baseboard/lowres.h"
#include "baseboard/memaccess.h"
#include "baseboard/osd.h"
#include "baseboard/runmode.h"
#include "baseboard/split12g.h"
#include "baseboard/tbentry.h"
#include "baseboard/vidbuf.h"
#include "baseboard/videomenu.h"
#include "baseboard/y5linkmenu.h"
#include "hwaccess/dpr.h"
#include "hwaccess/dprcmd.h"
#include "module/modpicmenu.h"
#include "hwaccess/modvolt.h"
#include "ifboard/tqvags.h"
#include "ifboard/tqvamenu.h"
#include "transceiver/testmain.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "production/eeprmenu.h"
#include "production/update.h"
#include "state/globals.h"
#include "ui/msgline.h"
#include "ui/numtext.h"
#include "ui/textparse.h"

namespace k7q {

namespace {

// Entry 0 lands on screen row 2, so the module text placed at row 7 and the access type at row 9
// depend on the order of these entries. The menu also takes +, 3 and Q, which are not listed.
const char* const kLegend[] = {
    "  <Sp> Detect HW       <5> DDRD test         <0> QZ27T PSU off",
    "  <P>  PIC Menu        <6> Y5-QZ27T link     <1> QZ27T PSU on + reset",
    "  <G>  Genlock         <7> Tst HPS LW        <4> QZ27T PSU on + run",
    "  <T>  Tp T9B Base     <8> Tst 2022          <?> QZ27T PSU status",
    "",
    "  <L>  Test LowRes                           <F1-F9> Select Module 1-8:",
    "  <K>  Test QZ27T Dpr & Link",
    "  <M>  Dump DPR QZ27T side                   <->  Dpr Access type:  ",
    "  <H>  Dump DPR PWW side                     <X>  FPGA_RW / PCIO_RW ",
    "  <A>  Audio menu                            <2>  Split12G          ",
    "  <I>  Config SDI IO board                   <#>  Init OSD          ",
    "  <V>  Video Init                            <Y>  OSD Char Set      ",
    "  <F>  VidBuf                                <*>  OSD Ch Nbr        ",
    "  <O>  Codec                                 <U>  Update Menu       ",
    "  <D>  Debug Menu                            <C>  CodBuf            ",
    "  <Z>  Codec Uncomp                          <E>  Effect            ",
    "  <S>  Select Video Std                      <.>  Prod 6J9W         ",
    "  <R>  Eeprom                                <!>  IoDetect from Dpr ",
    "  <W>  VSC7511 GbE Switch on T9B",
};
constexpr int kPadFrom = 9, kPadTo = 19, kPadWidth = 68;

constexpr int kOsdChars = 1024;
constexpr int kOsdAttr = 24;

void Draw() {
    Cls();
    PrintLn();
    for (int i = 0; i < static_cast<int>(std::size(kLegend)); ++i) {
        std::string t = kLegend[i];
        const int row = 2 + i;
        // Column 67 lies inside the 68 padded columns, so the padding has to be printed before the
        // access type is placed there, or its blanks would wipe the value.
        if (row >= kPadFrom && row <= kPadTo && static_cast<int>(t.size()) < kPadWidth)
            t.resize(kPadWidth, ' ');
        PrintLn(t);
    }
    Color(14, 0);
    Locate(7, 73);
    Print(CurModText());
    Locate(9, 67);
    Print(DecStrSp(gDprAccType));
    Color(7, 0);
    Locate(22, 1);
}

void SurePower(int mode) {
    Cls();
    if (UCase(LineInput("Sure [N]")) == "Y") T9bRunModeMod(mode);
}

bool LinkTestLoop() {
    Cls();
    PrintLn("Test DPR, IO & CBI link for all modules");
    PrintLn();
    int nit = 1, ner = 0, erMax = 0, erIo = 0;
    for (;;) {
        int e = 0;
        T9b_IoLinkTest(e);
        erIo += e;
        T9b_DprCrossTest(e);
        // Ner counts the passes with errors and ErMax keeps the worst single pass: results 0, 2
        // and 5 give Ner 2 and ErMax 5. ErIO sums the link test alone, so it is updated before e
        // goes to the second test.
        if (e != 0) ++ner;
        if (e > erMax) erMax = e;
        PrintLn("Nit:" + DecStrSp(nit) + "  Ner:" + DecStrSp(ner) + "  ErMax:" + DecStrSp(erMax) +
                "  ErIO:" + DecStrSp(erIo));
        PrintLn();
        ++nit;
        // A failed command ends the loop.
        if (DprCrossTestCmdFailed()) return false;
        if (!Inkey().empty()) return true;
    }
}

bool IoDetectLoop() {
    Cls();
    PrintLn("Detect T9B Io Board");
    PrintLn();
    for (;;) {
        std::string text;
        VGetIoBrd(text);
        PrintLn(text);
        // Checked before the keyboard, so a failure wins over a waiting key and the caller knows
        // to drop that key.
        if (!gDprStatus.Ok()) return false;
        if (!Inkey().empty()) return true;
    }
}

bool TimecodeTest() {
    Cls();
    const bool fifty = g50Hz == 1;
    const int rate = fifty ? 50 : 60;
    TimeCode tc;
    int pass = 0, errors = 0, maxDiff = 0;
    const std::pair<int, uint32_t> setup[] = {{0x2148, 1},    {0x214C, 1}, {0x2150, 0x80}, {0x2154, 0},
                                              {0x2158, 0x80}, {0x215C, 2}, {0x2160, 0x80}};
    for (const auto& [reg, v] : setup) VWr32(reg, v);
    if (!VidLine_WaitFld(0, 1)) return false;
    VWr32(0x114C, 1);
    for (;;) {
        ++pass;
        // The time advances one field for each wait, and is computed before it so that only the
        // register writes remain afterwards.
        TcNextField(tc, rate, !fifty);
        const std::array<int, 8> d = TcDigits(tc, fifty);
        if (!VidLine_WaitAny(25)) return false;
        bool ok = true;
        auto wr = [&](int reg, int v) {
            VWr32(reg, static_cast<uint32_t>(v));
            // Latched over the whole pass: a later command that succeeds must not hide an earlier
            // failure.
            ok = ok && gDprStatus.Ok();
        };
        wr(0x2144, 0x80);
        for (int v : d) wr(0x2140, v);
        wr(0x2144, 0xA0);
        // The eight digits go out a second time with the last raised by 1, so the two groups
        // differ in the tens of hours: at 60 fields, hour 23 sends 2 and then 3.
        for (int i = 0; i < 8; ++i) wr(0x2140, i == 7 ? d[i] + 1 : d[i]);
        uint32_t got = 0;
        VRd32(0x114C, got);
        ok = ok && gDprStatus.Ok();
        // Only the low bytes are compared, and a negative difference wraps: 0x02 read on pass 511
        // gives 2 - 255 = -253, which counts as 3.
        int diff = static_cast<int>(got & 0xFF) - (pass & 0xFF);
        if (diff < 0) diff += 256;
        if (diff > maxDiff) maxDiff = diff;
        if (diff != 0 && errors < 99) ++errors;
        // The counters on the top row, ten columns apart from column 30: value and digits.
        const std::pair<int, int> shown[] = {
            {static_cast<int>(got), 8}, {pass, 8}, {errors, 2}, {maxDiff, 3}, {diff, 3}};
        for (int i = 0; i < 5; ++i) {
            Locate(1, 30 + 10 * i);
            Print(DecZ(shown[i].first, shown[i].second));
        }
        if (!ok) return false;
        if (!Inkey().empty()) return true;
    }
}

std::string OsdCharSet() {
    std::string t(kOsdChars, ' ');
    // The mask repeats codes 0 to 127 eight times over the 1024 characters and keeps bit 7 clear.
    for (int i = 0; i < kOsdChars; ++i) t[i] = static_cast<char>(i & 0x7F);
    return t;
}

} // namespace

// rate is the number of fields per second, so the field runs from 0 to rate - 1 before it carries;
// after hour 23 the time wraps to 0.
void TcNextField(TimeCode& tc, int rate, bool dropFrame) {
    if (++tc.field >= rate) {
        tc.field = 0;
        if (++tc.seconds >= 60) {
            tc.seconds = 0;
            if (++tc.minutes >= 60) {
                tc.minutes = 0;
                if (++tc.hours >= 24) tc.hours = 0;
            }
        }
    }
    // Runs after the carries, so it sees the new minute. Drop-frame counting leaves out frames 0
    // and 1, which are fields 0 to 3, in every minute not divisible by ten: 00:00:59 field 59
    // steps to 00:01:00 field 4, while 00:09:59 field 59 steps to 00:10:00 field 0.
    if (dropFrame && tc.field == 0 && tc.seconds == 0 && tc.minutes % 10 != 0) tc.field = 4;
}

// Gives units before tens, from frames up to hours. A frame is two fields, so the field number is
// halved and its low bit kept apart as a flag; the flags are added to tens digits, whose small
// values leave those bits free.
std::array<int, 8> TcDigits(const TimeCode& tc, bool fifty) {
    const int frame = tc.field / 2;
    const int fieldBit = tc.field & 1;
    std::array<int, 8> d = {frame % 10,      frame / 10,      tc.seconds % 10, tc.seconds / 10,
                            tc.minutes % 10, tc.minutes / 10, tc.hours % 10,   tc.hours / 10};
    if (fifty) {
        d[7] += 8 * fieldBit;
    } else {
        // In the SMPTE timecode layout, 4 in the frame tens marks drop-frame counting, and the
        // field mark sits in the tens of seconds here but in the tens of hours at 25 frames. Field
        // 59 of second 59 gives d[1] = 2 + 4 = 6 and d[3] = 5 + 8 = 13.
        d[1] += 4;
        d[3] += 8 * fieldBit;
    }
    return d;
}

void T9b_TestMenu() {
    bool redetect = false;
    bool loopFailed = false; // a loop ended at a device failure: its keys are not the menu's
    for (;;) {
        if (redetect) {
            T9b_DetectHw();
            Cls();
            PrintLn();
            T9b_StatusPanel(15, 14, 10);
            PressAnyKey();
            redetect = false;
        }
        Draw();
        if (loopFailed) DropLoopKeys();
        loopFailed = false;
        std::string raw;
        WaitKey(raw);
        const std::string k = UCaseKey(raw);
        int view = 0, module = gCurMod;
        if (k == " ") {
            redetect = true;
        } else if (k == "5") {
            T9b_ChkDdrMenu();
        } else if (k == "0" || k == "1" || k == "4") {
            SurePower(k[0] - '0');
        } else if (k == "P") {
            Qz27tPicMenu();
        } else if (k == "?") {
            Qz27tModVoltMon();
        } else if (k == "6") {
            T9b_Y5LinkMenu(1);
        } else if (k == "G") {
            // The one key whose case matters: capital G passes 1, small g passes 0.
            T9bGlk_Menu(raw == "G" ? 1 : 0);
        } else if (k == "7") {
            T9b_HpsLwMenu();
        } else if (k == "T") {
            Cls();
            // The base boards' test point register is a byte.
            T9b_SelTestPoint(InputDec("Sel test point T9B Bas:", 0, 0xFF));
        } else if (k == "8") {
            T9b_Menu2022();
        } else if (k == "L") {
            T9b_LowResMenu();
        } else if (const int s = FKeySlot(k); s >= -1) {
            // Slot -1 is accepted here too; only lower values fall through to the other keys.
            // VSelMod takes a variable it may change, so it gets a copy.
            int m = s;
            VSelMod(m);
        } else if (k == "K") {
            loopFailed = !LinkTestLoop();
        } else if (k == "M") {
            Dpr_EditFpga(view, module);
        } else if (k == "-") {
            VSetDprAccType(gDprAccType ^ 1);
        } else if (k == "H") {
            Dpr_EditPc("K7Q", view, module);
        } else if (k == "+") {
            Dpr_PageDump();
        } else if (k == "X") {
            T9b_MemAccessMenu();
        } else if (k == "A") {
            T9b_AudioMenu();
        } else if (k == "2") {
            T9b_Split12GMenu();
        } else if (k == "I") {
            Tqva_Menu();
        } else if (k == "#") {
            Osd_Init("");
            // The selection comes first so that the register write goes to what slot -1 selects;
            // nothing here selects the earlier module again.
            int m = -1;
            VSelMod(m);
            VWr32(0x1038, 0x58);
        } else if (k == "V") {
            T9b_VideoTestMenu();
        } else if (k == "Y") {
            Osd_WrText(gCurOsdPort, 0, 0, kOsdAttr, OsdCharSet());
        } else if (k == "F") {
            T9b_VidBufMenu();
        } else if (k == "*") {
            for (int c = 1; c <= 4; ++c)
                Osd_WrText(gCurOsdPort, c, 0, kOsdAttr, std::string(kOsdChars, static_cast<char>('0' + c)));
        } else if (k == "O") {
            T9b_CodecMenu();
        } else if (k == "U") {
            UpdateMenu();
        } else if (k == "D") {
            TestMainMenu();
        } else if (k == "C") {
            T9b_CodBufMenu();
        } else if (k == "Z") {
            T9b_CodecUncompMenu();
        } else if (k == "E") {
            T9b_EffectMenu();
        } else if (k == "S") {
            T9bGlk_StdMenu();
        } else if (k == ".") {
            int channel = 1;
            Tqva_GS_EditReg(channel);
        } else if (k == "R") {
            QZ27t_EeprMenu();
        } else if (k == "!") {
            loopFailed = !IoDetectLoop();
        } else if (k == "3") {
            loopFailed = !TimecodeTest();
        } else if (k == "Q") {
            return;
        }
    }
}

void T9b_Menu2022() {
    for (;;) {
        Cls();
        PrintLn("Menu 2022 ");
        PrintLn("----------");
        PrintLn();
        PrintLn(" <D> Debug");
        Locate(1, 60);
        Print("<F1-F8> Module:" + CurModText());
        Locate(22, 1);
        std::string raw;
        WaitKey(raw);
        const std::string k = UCaseKey(raw);
        // Slot -1 is refused here: the prompt offers F1 to F8, where the test menu also lists F9.
        if (const int s = FKeySlot(k); s >= 0) {
            int m = s;
            VSelMod(m);
        } else if (k == "D") {
            LineInput("Data");
        } else if (k == "Z") {
            Cls();
            Print("Reinit");
        } else if (k == "Q" || k == KeyEsc) {
            return;
        }
    }
}

} // namespace k7q

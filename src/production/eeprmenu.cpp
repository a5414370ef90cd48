#include "production/eeprmenu.h"

#include "baseboard/tbentry.h"
#include "hwaccess/dpr.h"
#include "hwaccess/failrule.h"
#include "hwaccess/modreg.h"
#include "module/eeprblk.h"
#include "module/eeprdef.h"
#include "module/i2ceepr.h"
#include "platform/console.h"
#include "state/globals.h"
#include "ui/msgline.h"
#include "ui/numtext.h"
#include "ui/screen.h"
#include "ui/textparse.h"

#include <array>
#include <string>

namespace k7q {

namespace {

constexpr int kBus = 1, kDev = 0xA0, kEeprSize = 8192;
// The test and clear leave the identity block and the temperature records alone.
constexpr int kTestStartBlock = 8;

struct Batch {
    EeprImage image{};
    int number = -1;
    std::string description;
    int first = 0, last = 0, ok = 0;
    // The file was there and refused: its refusal was said, naming it and why.
    bool refused = false;

    void Load() { refused = !QZ27x_LdEeprDef(kEeprDefFile, image, number, description, first, last, ok); }
    std::string RangeText() const {
        return " " + DecStr(first) + " - " + DecStr(last) + "  (" + DecStr(last - first + 1) + ")";
    }
};

std::string ModName(int slot) {
    return " T9B-" + DecStr(1 + (slot >> 2)) + " Mod" + std::string(1, static_cast<char>('A' + (slot & 3)));
}

void InvalidFile() {
    std::string key;
    MsgLineWait(24, 12, 15, "Invalid Qz27tID.dat file", key, 0);
}

void InvalidSerial(int serial, int batch) {
    ErrMsg(DecStr(serial) + " is a invalid serial number for production batch " + DecStrSp(batch));
}

// The slots whose identity block did not come within this visit of the menu. The redraw
// that follows every key does not ask them again: a module that does not answer would
// otherwise show its failure at every key. A key that works on a module asks it anew.
using Unread = VisitFailures;

struct InfoText {
    std::string desc, info, mac, status;
    int ok = 0;
};

// The slot's identity block, or its not-read texts without asking when it did not come
// earlier in the visit; false when it was not read.
bool ReadInfo(int Sx, int n, Unread& unread, InfoText& t) {
    int sx = (Sx & 0xF2) | n << 8, serial = 0;
    if (!unread.Failed(n) && QZ27x_RdEeprInfo(sx, serial, t.desc, t.info, t.mac, t.status, t.ok)) return true;
    unread.Note(n);
    t = InfoText{"", kEeprNotReadInfo, kEeprNotReadMac, kEeprNotReadStatus, 0};
    return false;
}

// An identity block that was not read is neither valid nor invalid: its module makes no
// question.
bool AllValid(int Sx, Unread& unread) {
    for (int n = 0; n <= gMaxMod; ++n) {
        if (!(gModAct >> n & 1)) continue;
        InfoText t;
        if (ReadInfo(Sx, n, unread, t) && !t.ok) return false;
    }
    return true;
}

void DrawScreen(int& Sx, const Batch& b, Unread& unread) {
    Cls();
    Color(7, 0);
    Locate(1, 1);
    Print("QZ27T EEPROM ");
    Locate(3, 5);
    Color(15, 0);
    Print("Product Name    ID  SN    PCB  Bat  Feat       Comp       Mac0 Add");
    for (int n = 0; n <= gMaxMod; ++n) {
        if (!(gModAct >> n & 1)) continue;
        int sx = (Sx & 0xF2) | n << 8;
        Color(15, 0);
        Locate(1, 20);
        Print(HexZ(static_cast<uint32_t>(Sx), 3) + "/" + HexZ(static_cast<uint32_t>(sx), 3));
        Locate(n + 5, 2);
        Print(std::string(1, static_cast<char>('A' + n)) + ": ");
        InfoText t;
        ReadInfo(Sx, n, unread, t);
        Color(t.ok ? 10 : 12, 0);
        Print(FitText(t.ok ? t.desc : t.status, 15, 0) + " " + t.info + "  " + t.mac);
        Color(7, 0);
    }
    Locate(14, 1);
    Color(15, 0);
    Print(" File info ->  ");
    Color(10, 0);
    PrintLn(b.description);
    PrintLn("               Serial numbers:" + b.RangeText());
    PrintLn();
    Color(7, 0);
    Locate(17, 1);
    Print(" Burn Info & SN - T9B Base #1:  <A> Mod-A  <B> Mod-B  <C> Mod-C  <D> Mod-D");
    Locate(18, 1);
    Print(" Burn Info & SN - T9B Base #2:  <E> Mod-A  <F> Mod-B  <G> Mod-C  <H> Mod-D");
    Locate(20, 1);
    Print(" <P> Production Batch Nbr       <N> Burn Info & SN for All Module");
    Locate(21, 1);
    Print(" <T> Test EEPROM                <U> Dump EEPROM for selected Mod");
    for (int i = 0; i < 4; ++i)
        HotKeysBracketed(17, 33 + 11 * i,
                         std::string(1, static_cast<char>('A' + i)) + static_cast<char>('E' + i), 14, 0);
    HotKeysBracketed(20, 2, "PT", 14, 0);
    HotKeysBracketed(20, 33, "NU", 14, 0);
    Locate(1, 52);
    Color(14, 0);
    Print("<F1><F8> ");
    Color(7, 0);
    Print("SelModule ");
    Color(10, 0);
    Print(HexZ(static_cast<uint32_t>((Sx >> 8 & 7) + 1), 1));
    Color(7, 0);
}

// Burns one slot with serial S when S lies in the batch; false (with the message) when not.
// The slot's identity block is read again on the next redraw.
bool BurnSlot(int Sx, int slot, Batch& b, int serial, Unread& unread) {
    if (serial < b.first || serial > b.last) {
        InvalidSerial(serial, b.number);
        return false;
    }
    unread.Retry(slot);
    int sx = (Sx & 0xF2) | slot << 8;
    QZ27x_BurnEepr(sx, 0, b.image, serial);
    return true;
}

void TestAll(int Sx) {
    Color(12, 0);
    Print("All data will be lost on All Module - Sure [N] ");
    Color(7, 0);
    if (LineInput("") != "Y") return;
    Cls();
    PrintLn("Check EEPROM - Random Fill + Verify + Clear");
    PrintLn(std::string(44, '-'));
    PrintLn();
    int failures = 0;
    for (int n = 0; n <= gMaxMod; ++n) {
        if (!(gModAct >> n & 1)) continue;
        int sx = (Sx & 0xF2) | n << 8, errors = 0;
        Color(15, 0);
        Print(ModName(n) + "  ");
        I2cEprChk(sx, kBus, kDev, kTestStartBlock, kEeprSize, errors);
        // Once a command to the module fails, the rest are not made: a check whose last read
        // did not come compared nothing the EEPROM gave.
        const bool read = gDprStatus.GotData();
        const bool pass = errors == 0 && read;
        const int colour = pass ? 10 : 12;
        Color(colour, 0);
        if (pass) {
            Print("Chk EEProm OK");
        } else {
            Print("Chk EEProm Failure - Nerror: " + (read ? DecStr(errors) : std::string("--")));
            ++failures;
            ErrBeep();
        }
        // A module that stopped answering is not asked to clear: nothing would reach it.
        if (read) {
            I2cEprClr(sx, kBus, kDev, kTestStartBlock, kEeprSize);
            Color(colour, 0);
            PrintLn("             Clear EEprom");
        } else {
            PrintLn();
        }
    }
    Color(7, 0);
    PrintLn();
    if (failures > 0) PressAnyKey();
}

} // namespace

void QZ27t_EeprMenu() {
    int Sx = 0, ok = 0;
    QZ27x_ChkSelx(Sx, ok);
    Batch batch;
    batch.Load();
    // A refused file has had its one message.
    if (!batch.ok && !batch.refused) InvalidFile();
    Unread unread;
    for (;;) {
        DrawScreen(Sx, batch, unread);
        std::string key;
        WaitKey(key);
        key = UCaseKey(key);
        Locate(24, 2);
        const int fslot = FKeySlot(key);
        if (fslot >= 0) {
            Sx = (Sx & ~0x700) | fslot << 8;
        } else if (key == "P") {
            if (!DecVal(LineInput("Select Batch Number"), batch.number, INT_MIN, INT_MAX)) continue;
            batch.Load();
        } else if (key.size() == 1 && key[0] >= 'A' && key[0] <= 'H') {
            const int slot = key[0] - 'A';
            if (!(gModAct >> slot & 1)) continue;
            // A batch that did not load leaves no image worth burning.
            if (!batch.ok) {
                InvalidFile();
                continue;
            }
            Color(15, 0);
            Print(ModName(slot) + " - Select Serial Number: ");
            // A serial number past the int range is refused: nothing burnt.
            if (int serial = 0; DecVal(LineInput(""), serial, INT_MIN, INT_MAX))
                BurnSlot(Sx, slot, batch, serial, unread);
            Color(7, 0);
        } else if (key == "N") {
            if (!batch.ok) {
                InvalidFile();
                continue;
            }
            Print("All Module - Select Starting Serial Number: ");
            int serial = 0;
            if (!DecVal(LineInput(""), serial, INT_MIN, INT_MAX)) continue;
            for (int n = 0; n <= gMaxMod; ++n) {
                if (!(gModAct >> n & 1)) continue;
                if (!BurnSlot(Sx, n, batch, serial, unread)) break;
                ++serial;
            }
            Color(7, 0);
        } else if (key == "T") {
            unread.RetryAll();
            TestAll(Sx);
        } else if (key == "U") {
            unread.Retry(Sx >> 8 & 7);
            int sx = Sx, bus = kBus, dev = kDev, size = kEeprSize;
            QZ27x_I2cEprDump(sx, bus, dev, size, "QZ27t");
        } else if (key == "Q") {
            if (AllValid(Sx, unread)) return;
            Color(12, 0);
            Print("All EEPROM not init - Sure you want to Quit [N] ");
            ErrBeep();
            Color(7, 0);
            if (LineInput("") == "Y") return;
        }
    }
}

} // namespace k7q

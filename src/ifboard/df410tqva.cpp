// The TQVA retimer board's menu (T9B_8Z): the PIC's ports and I2C buses, the SFP tools, the
// retimer screens and the 10GbE loop stream between the two SFP cages.
#include "ifboard/chipmenus.h"
#include "ifboard/df410.h"
#include "ifboard/i2cpic.h"

#include "hwaccess/ifdebug.h"
#include "hwaccess/ifuart.h"
#include "platform/console.h"
#include "platform/time.h"
#include "state/globals.h"
#include "transceiver/fpgareg.h"
#include "transceiver/udpstream.h"
#include "ui/msgline.h"
#include "ui/numtext.h"
#include "ui/screen.h"
#include "ui/textparse.h"

namespace k7q {

namespace {

// The retimer screens always talk to bus 0: a tool that works on another bus puts it back
// however it is left.
class PicBusFor {
public:
    explicit PicBusFor(int bus) { gPicI2cBus = bus; }
    ~PicBusFor() { gPicI2cBus = 0; }
    PicBusFor(const PicBusFor&) = delete;
    PicBusFor& operator=(const PicBusFor&) = delete;
};

constexpr int kSfpBus = 1;
constexpr int kScanBuses = 3;
constexpr int kSfpIdAddr = 0xA0, kSfpIdSize = 256;
constexpr int kSfpCtlAddr = 0x6E, kSfpCtlRegs = 256;
// The SFP switch word: the stream start writes 0x20, its debug variant (key *)
// writes 0.
constexpr uint32_t kStreamCtl = 0x20, kStreamCtlDebug = 0;
constexpr uint32_t kStreamBandwidth = 14; // percent of the line held back on both engines
constexpr uint32_t kMcastRowOpen = 0x80; // hash-table select: bit 7 plus the row

void ScanBuses() {
    Cls();
    for (int bus = 0; bus < kScanBuses; ++bus) {
        PrintLn("Scan I2C Bus:" + Hex(static_cast<uint32_t>(bus)));
        PicBusFor on(bus);
        for (int addr = 0; addr < 256; addr += 2) {
            int present = 0;
            Tqva_I2C_Probe(addr, present);
            if (present == 1) PrintListItem(HexZ(static_cast<uint32_t>(addr), 2) + "  ");
        }
        PrintLn();
        PrintLn();
    }
    PressAnyKey();
}

// Both SFP engines of the base FPGA: the HPS MAC address, the stream control word and the
// bandwidth, every receive multicast row open, then the loop stream between them.
void StartStreaming(uint32_t control) {
    Fpga_WrDW(kSfp1Engine + kUdpHpsMacHigh, EngineMacHigh());
    Fpga_WrDW(kSfp1Engine + kUdpHpsMacLow, EngineMacLow(kHpsMacTail));
    Fpga_WrDW(kSfpSwitchReg, control);
    Fpga_WrDW(kSfp1Engine + kUdpBandwidth, kStreamBandwidth);
    Fpga_WrDW(kSfp2Engine + kUdpBandwidth, kStreamBandwidth);
    SleepMsFixed(100);
    Udp_FillHashRows(kMcastRowOpen, 1, 0xFFFFFFFF);
    SleepMsFixed(100);
    Udp_StreamLoop();
    // The menu clears the screen when it is drawn again: the outcome stays until a key,
    // asked for on the one row the loop's lines leave free.
    std::string key;
    MsgLineWait(25, 0, 7, "Press any key to continue", key, 0);
}

void Draw(const std::string& identity) {
    Cls();
    TqvaMenuTitle("T9B_8Z DS125DF410", 14);
    Locate(2, 1);
    Print("------------------");
    Locate(4, 1);
    Color(14, 0);
    Print(" " + identity);
    Color(7, 0);
    static const char* const kRows[] = {" < > Reinit serial Com",
                                        " <S> PIC port status",
                                        " <E> Edit Register 8Z",
                                        "",
                                        " <F> Edit Register 9W8Z",
                                        " <G> Start 10Gbe Streaming (PHY link must be present)",
                                        " <O> SFP-3B1 OUT",
                                        " <I> SFP-3B1 IN",
                                        " <1> Scan I2C SFP",
                                        " <2> Dump EEPR SFP1",
                                        "",
                                        " <U> I2C Dump"};
    for (int i = 0; i < 12; ++i) {
        Locate(6 + i, 1);
        Print(kRows[i]);
    }
}

} // namespace

void Tqva_DF410_Menu() {
    std::string identity;
    bool linkSetup = true;
    for (;;) {
        if (linkSetup) {
            if (!TqvaLinkSetup320k(true, identity)) return;
            linkSetup = false;
        }
        Draw(identity);
        std::string key;
        WaitKey(key);
        key = UCaseKey(key);
        Tqva_ComReset();
        if (TqvaMenuModuleSlot(key) >= 0) {
            Cls();
            TqvaMenuModuleKey(key);
            linkSetup = true;
        } else if (key == " ") {
            linkSetup = true;
        } else if (key == "O") {
            Tqva_DbgWrDirPA(0xF9);
            Tqva_DbgWrDirPB(0x32);
        } else if (key == "I") {
            Tqva_DbgWrDirPA(0xFD);
            Tqva_DbgWrDirPB(0x2A);
        } else if (key == "1") {
            ScanBuses();
        } else if (key == "2") {
            PicBusFor on(kSfpBus);
            int addr = kSfpIdAddr, size = kSfpIdSize;
            Tqva_I2CEprDump(addr, size);
        } else if (key == "E") {
            Tqva_DF410_EditReg8Z();
        } else if (key == "F") {
            Tqva_DF410_EditReg9W8Z();
        } else if (key == "G") {
            StartStreaming(kStreamCtl);
        } else if (key == "*") {
            Cls();
            Print("Debug");
            SleepMs(500);
            StartStreaming(kStreamCtlDebug);
        } else if (key == "U") {
            PicBusFor on(kSfpBus);
            int addr = kSfpCtlAddr, count = kSfpCtlRegs;
            Tqva_I2CDump(addr, count);
        } else if (key == "S") {
            TqvaPortStatus();
        } else if (key == "Q" || key == KeyEsc) {
            return;
        }
    }
}

} // namespace k7q

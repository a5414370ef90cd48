// The program-wide variables. Every subsystem reads and writes them by name;
// IniGlobalVar gives each its default and runs before anything else reads one.
//
// Every variable starts at 0 or "" until IniGlobalVar runs.
// Arrays whose index range starts at 1 are one longer than their count, index 0 unused.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace k7q {

// ---- Console and keyboard --------------------------------------------------------
inline int gBeepMode;
inline int gScrMode;
inline int gBgColor;
inline float gPi;

// Key texts: one character, or 0xFF followed by the scan code.
inline std::string KeyF1, KeyF2, KeyF3, KeyF4, KeyF5, KeyF6, KeyF7, KeyF8, KeyF9, KeyF10, KeyF11;
inline std::string KeyShF1, KeyShF2, KeyShF3, KeyShF4, KeyShF5, KeyShF6, KeyShF7, KeyShF8, KeyShF9;
inline std::string KeyCtlF1, KeyCtlF2, KeyCtlF3, KeyCtlF4;
inline std::string KeyUp, KeyDown, KeyLeft, KeyRight;
inline std::string KeyPgUp, KeyPgDn, KeyHome, KeyEnd, KeyIns, KeyDel, KeyDel2;
inline std::string KeyCtlUp, KeyCtlDown, KeyCtlPgUp;
inline std::string KeyX54, KeyX55, KeyX56, KeyX57;
inline std::string KeyCtlLeft, KeyCtlRight, KeyCtlEnd, KeyCtlPgDn, KeyCtlHome;
inline std::string KeyShTab, KeyTab, KeyEnter, KeyEsc;

// ---- Paths and file names --------------------------------------------------------
inline std::string gParamPth;
inline std::string gParamFin;
inline std::string gCfgFin;
inline std::string gCodeSubDir;
// The failures of the configuration directory's files said since each file last read well
// (InDir), so that the program's own reads say each once.
inline std::vector<std::string> gCfgSaid;
inline std::string gPrmLastImport;
inline std::string gPicLstFin;
inline std::string gCurRbf;
inline std::string gBlPicDir, gBlPicFin;
// The developer firmware build directory of the boot-loader menu; empty: the program
// directory's PIC sub-directory.
inline std::string gPicDevDir;
// The developer firmware directory of the module PIC menu; empty or missing: the
// program directory.
inline std::string gModPicDevDir;
// The developer firmware directories of the two sister boards' PIC menus; empty: the
// program directory's PIC sub-directory.
inline std::string gJ2fPicDevDir;
inline std::string gN8lPicDevDir;

// ---- Module slots and detection --------------------------------------------------
inline int gModAct;
inline int gModDetected;
inline int gModValidated;
inline int gModEnbl;
inline int gMaxMod;
inline int gMod0, gMod1;
inline int gNCodV;
inline int gNCodVa;
inline int gRevV;
inline int gRevG;
inline int gGlkPresent;
inline int gT9bPresent;
inline int gPort2A5Ok;
inline std::array<int, 8> gModPsu{};
inline std::array<int, 3> gBrdId{}, gBrdIde{}, gBrdRbf{}, gBrdPcb{};        // [1..2]
inline std::array<std::array<std::string, 5>, 3> gBrdPicVer;                // [1..2][1..4]
inline std::string gBrdIdStr;
// Status-header fields that nothing sets: they always show 0.
inline int gStaA0, gStaA1, gStaA2, gStaH0, gStaH1;
inline int gPicStaFmt;

// ---- Module slot table -----------------------------------------------------------
inline std::array<int, 8> gModIob{}, gModOfs{}, gModOsd{};

// ---- Current selection and mailbox caches ----------------------------------------
inline int gCurMod;
inline int gCurPort, gCurSubIdx, gCurOsdPort;
inline int gDprWrWin, gDprRdWin;
inline int gDprPage;
inline int gDprAccType;
// Devices named within the technician's current action (see hwaccess/failrule.h): per kind
// (module slot, interface-board link, busy flag, power PIC, sister-board UART) and unit, the
// action's key count and whether the unit had its message.
struct FailEntry {
    uint64_t action = UINT64_MAX;
    bool messaged = false;
};
inline std::array<std::array<FailEntry, 16>, 5> gFailLedger;
// The units that failed within the action gFailedAction, as a mask per kind: every command
// looks before it is sent.
inline std::array<uint16_t, 5> gFailedUnits;
inline uint64_t gFailedAction = UINT64_MAX;
// Mailbox commands sent (doorbells rung) since the start.
inline uint64_t gDprCmdSent;

// ---- I/O ports and FPGA register bases -------------------------------------------
inline int gPortBase;
inline int gGlkPort;
inline int gAuxPort;
inline int gEffectBase, gCodecBase, gCodBufBase, gEncBase;
inline int gDprFpgaBase;
inline int gLpReg10080, gLpReg10500, gLpReg10600, gLpReg11FFC;

// ---- Module register map ---------------------------------------------------------
inline int gRegBase;
inline int GxCfgReg, gUdpEnReg, gTxRecalReg, gRxRecalReg, gTempLogReg, gTempReg;
inline int gWinReg, gUdpReg, gReg1400;
inline int gFpgaTimeReg, gFpgaDateReg;
inline int gCurLch;

// ---- Module identity EEPROM -----------------------------------------------------
// The OUI of every MAC address the program burns and checks (first byte in bits 23-16),
// and the first NIC value of each product ID [1..4].
inline uint32_t gMacOui;
inline std::array<uint32_t, 5> gMacNicBase{};

// ---- Current video mode ----------------------------------------------------------
inline int gHdGl, g50Hz, gn1125, gHdMd, gStd, gStdExt, gOutStd, gLrMode;
// The reference-phase editor's offset (135 MHz ticks) and line, kept for the whole run.
inline int gRefPhOfs, gRefPhLine;
// The action (key count) in which the generators' set-up last said it has no timing for
// the standard.
inline uint64_t gStdMsgAction;
// The action in which the transceiver set-up last said a PMA preset is not defined.
inline uint64_t gPmaModeMsgAction;
// The action whose refused select word (Sx) had its message.
inline uint64_t gSxMsgAction;
// The texts said once per action at the message line (ErrMsgOnce) and the action they
// were said in.
inline std::vector<std::string> gOnceTexts;
inline uint64_t gOnceAction;

// ---- Parameter-file values -------------------------------------------------------
inline int gDualRbf, gFpgaRbfConf, gSlowDecMode, gP6dFwOpMode, gXDCamEnable;
inline int gLowResMask, gT9bStartFeat, gChIni_VidMode, gChIni_AudMode;
inline int gCodExtReg, gCodMpgReg, gCodSfMin, gCodTzKb, gCodn64p, gCodJxSel;
inline int gSelMvpOut, gCod3E3Reg, gCodVancReg, gCodLenSeq, gCodSyncMd;
inline int gCoda_lnk_Mode, gCoda_SwiMode, gCoda_Cfg, gCodecFtFlags, gOpMode;
inline int gEnGxRcfg;
inline std::string gCoda_Ini_Swo, gCoda_TfMode;

// ---- Interface-board and PIC link settings ---------------------------------------
inline int gTqvaCh;
inline int gComTimOut;
inline int gTqvaPresPat;
// The slots whose interface board answered a detection since the program started.
inline int gTqvaSeenPat;
// The slots whose interface board the last look at it found in its boot loader, and those
// whose board it found giving no answer at all: neither runs the firmware that carries
// channels.
inline int gTqvaLoaderPat;
inline int gTqvaMutePat;
// The board type each slot's interface board gave the last detection that heard it, 255
// while none has (or the last found no board there): what a screen that works on the boards
// already known goes by, without detecting them again.
inline std::array<int, 8> gTqvaBrdType;
inline int gEnRescanTqva;
inline int gPicI2cBus;
inline int gGsDbg;
inline int gSfpTstLoop;
inline int gPicLstN;
inline std::array<std::array<std::string, 201>, 4> gPicLst;   // [1..3][1..200]

// ---- Shared buffers --------------------------------------------------------------
inline std::array<int, 1024> gSndBuf{}, gRcvBuf{};
inline std::vector<std::array<int, 64>> gHexCode;             // [1..512][0..63]
inline std::array<int, 513> gHexCode_Add{};                   // [1..512]
inline int gHexCode_Nline;
inline int gHexCode_Ok;                                       // 1: the last load read the whole file without error
inline std::array<int, 32> gHexPgBuf{};
inline std::vector<std::array<int16_t, 960>> gPicY;           // [0..543][0..959]
inline std::vector<std::array<int16_t, 480>> gPicCb, gPicCr;  // [0..543][0..479]
inline std::vector<std::array<int, 256>> gRegAdd, gRegVal;    // [0..63][0..255]
inline std::vector<std::array<std::string, 256>> gRegName;    // [0..63][0..255]
inline std::array<int, 64> gRegNbr{};
inline std::array<std::string, 64> gRegSetTitle;
inline std::vector<int> gEomBuf;                              // [0..32767]
inline std::array<int, 129> gOdiVCode{};                      // [1..128]
inline std::array<std::array<std::array<int, 24>, 3>, 5> gRxRateTbl{};
inline std::array<int, 8> gTempLog0{}, gTempLog1{}, gTempLog2{}, gTempLog3{};
inline int gTempAcqDone, gTempHistErPat;

// ---- Transceiver eyes and the PMA adjust screen -----------------------------------
// Class memories of the eye drawings, per slot 0-3: [slot][row][phase + 31] of the two
// transceiver eye drawings, [slot][row][column] of the chip eye matrix.
inline std::array<std::array<std::array<uint8_t, 63>, 64>, 4> gEyeClsMem{}, gEyeSmallClsMem{};
inline std::array<std::array<std::array<uint8_t, 64>, 64>, 4> gEomClsMem{};
// The PMA screen's module, route and board kind, its eye-slot selection (0-3 one slot,
// 4 all, 5 slots 1 and 2) and its four eye slots; kept between visits.
inline int gPmaMod, gPmaUdp, gPmaBrd, gPmaEyeSel;
inline std::array<int, 4> gPmaSlotMod{}, gPmaSlotUdp{}, gPmaSlotBrd{}, gPmaSlotLch{};

// ---- Link counters line and the DFE line -----------------------------------------
// Running totals of the counters line, shared by every caller and module: CRC and error
// totals of rows 0-3, and the last counters read from the two UDP cores.
inline std::array<int, 4> gLnkCrcTot{}, gLnkErrTot{};
inline std::array<std::array<uint32_t, 5>, 2> gLnkUdpCnt{};
// The DFE line's selected tap (1-11) and its tap array, kept between visits.
inline int gDfeLineTap;
inline std::array<int, 12> gDfeLineTaps{};
// Per module slot and transceiver channel (0-23): the action in which its DFE adaptation
// last did not end.
inline std::array<std::array<uint64_t, 24>, 8> gDfeTimeOutAction{};

// ---- Transceiver settings files ---------------------------------------------------
// A value per [module slot 0-7][channel 0-23][item] as the settings file reader stores it;
// items count from 1, element 0 unused.
template <std::size_t N> using GxModLchTable = std::array<std::array<std::array<int, N>, 24>, 8>;
using GxcGpTable = GxModLchTable<9>;    // items 1-8
using GxcTqvaTable = GxModLchTable<13>; // items 1-12
using GxcFpgaTable = GxModLchTable<18>; // items 1-17
inline GxcGpTable GxcGpVal{};
inline GxcTqvaTable GxcTqvaVal{};
inline GxcFpgaTable GxcFpgaVal{};

// ---- Video input panels -----------------------------------------------------------
// The compact input panel's CRC and PVID totals of channels 0-3 (one set, whatever module
// is selected), and the last receiver counters the packet-counter panel read.
inline std::array<int, 4> gSdiInCrc{}, gSdiInPvid{};
inline std::array<std::array<uint32_t, 5>, 2> gReg130x{};

// ---- Transceiver and 10GbE tests -------------------------------------------------
inline int gSFP_pos;
inline int glch_sfp1;
inline int glch_sfp2;

// ---- IP test menu and SFP status -------------------------------------------------
// The IP test menu's preset (1 or 2) for the 12G5 keys, its settings set (general, DFE,
// interface-board and PMA tables) and the scratch set of its preset swap; kept for the run.
inline int gIpTstPreset;
inline GxModLchTable<16> gIpTstGp{}, gIpSwapGp{};
inline GxModLchTable<12> gIpTstFdfe{}, gIpSwapFdfe{};
inline GxModLchTable<8> gIpTstTqva{}, gIpSwapTqva{};
inline GxModLchTable<16> gIpTstFpma{}, gIpSwapFpma{};
// The SFP status screen: the test's start in days since 1970 (0 before the first visit),
// and per module slot the serial text, the temperature calibration (two values and the
// read-ok flag) and the lowest and highest temperature seen.
inline double gSfpStartTime;
inline std::array<std::string, 10> gSfpSerial;
inline std::array<std::array<int, 3>, 10> gSfpTempCal{};
inline std::array<int, 10> gSfpTempMin{}, gSfpTempMax{};

// Gives every variable above its default.
void IniGlobalVar();

} // namespace k7q

#include "state/globals.h"

#include "platform/program.h"
#include "platform/random.h"

namespace k7q {

namespace {
std::string Ext(int code) { return std::string{'\xFF', static_cast<char>(code)}; }

template <class A> void Zero(A& a) { a.fill({}); }
} // namespace

void IniGlobalVar() {
    // The random sequence too starts where a fresh program's does, so that a session run
    // again (a test's, a replay's) sends the same bytes.
    Randomize(1);
    // Console and keyboard
    gBeepMode = 1;
    gScrMode = 17;
    gBgColor = 0;
    gPi = 3.1415927f;

    std::string* fn[] = {&KeyF1, &KeyF2, &KeyF3, &KeyF4, &KeyF5, &KeyF6, &KeyF7, &KeyF8, &KeyF9, &KeyF10};
    for (int i = 0; i < 10; ++i) *fn[i] = Ext(0x3B + i);
    KeyF11 = Ext(0x85);
    std::string* shf[] = {&KeyShF1, &KeyShF2, &KeyShF3, &KeyShF4, &KeyShF5,
                          &KeyShF6, &KeyShF7, &KeyShF8, &KeyShF9};
    for (int i = 0; i < 9; ++i) *shf[i] = Ext(0x54 + i);
    std::string* ctlf[] = {&KeyCtlF1, &KeyCtlF2, &KeyCtlF3, &KeyCtlF4};
    for (int i = 0; i < 4; ++i) *ctlf[i] = Ext(0x5E + i);
    KeyUp = Ext(0x48);
    KeyDown = Ext(0x50);
    KeyLeft = Ext(0x4B);
    KeyRight = Ext(0x4D);
    KeyPgUp = Ext(0x49);
    KeyPgDn = Ext(0x51);
    KeyHome = Ext(0x47);
    KeyEnd = Ext(0x4F);
    KeyIns = Ext(0x52);
    KeyDel = Ext(0x53);
    KeyDel2 = Ext(0x53);
    KeyCtlUp = Ext(0x8D);
    KeyCtlDown = Ext(0x91);
    KeyCtlPgUp = Ext(0x84);
    // The memory screens' step keys share their codes with Shift+F1..F4; Ctrl+PgUp's
    // partner is the Shift+F3 code, not Ctrl+PgDn.
    KeyX54 = Ext(0x54);
    KeyX55 = Ext(0x55);
    KeyX56 = Ext(0x56);
    KeyX57 = Ext(0x57);
    // Ctrl+Left, Right, End, PgDn and Home: the step screens whose legends name them take
    // them beside Del and the X54-X57 codes, each by its own code.
    KeyCtlLeft = Ext(0x73);
    KeyCtlRight = Ext(0x74);
    KeyCtlEnd = Ext(0x75);
    KeyCtlPgDn = Ext(0x76);
    KeyCtlHome = Ext(0x77);
    KeyShTab = Ext(0x0F);
    KeyTab = "\t";
    KeyEnter = "\r";
    KeyEsc = "\x1B";

    // Paths and file names. The configuration directory is the Linux home of the
    // original "C:\K7QConfig".
    gParamPth = DefaultConfigDir();
    gParamFin = "K7QParam.prm";
    gCfgFin = "K7QCfg.cfg";
    gCodeSubDir.clear();
    gCfgSaid.clear();
    gPrmLastImport = "??";
    gPicLstFin = "T9bTqva_Pic.dat";
    gCurRbf.clear();
    gBlPicDir.clear();
    gBlPicFin.clear();
    gPicDevDir.clear();
    gModPicDevDir.clear();
    gJ2fPicDevDir.clear();
    gN8lPicDevDir.clear();

    // Module slots and detection
    gModAct = gModDetected = gModValidated = gModEnbl = 0;
    gMaxMod = 7;
    gMod0 = gMod1 = gNCodV = gRevV = gRevG = 0;
    gNCodVa = 0;
    gGlkPresent = gT9bPresent = gPort2A5Ok = 0;
    Zero(gModPsu);
    Zero(gBrdId);
    Zero(gBrdIde);
    Zero(gBrdRbf);
    Zero(gBrdPcb);
    for (auto& b : gBrdPicVer) Zero(b);
    gBrdIdStr.clear();
    gStaA0 = gStaA1 = gStaA2 = gStaH0 = gStaH1 = 0;
    gPicStaFmt = 0;

    // Module slot table: board data port, position on the board, OSD port.
    gModIob = {0x310, 0x310, 0x310, 0x310, 0x312, 0x312, 0x312, 0x312};
    gModOfs = {0, 1, 2, 3, 0, 1, 2, 3};
    gModOsd = {0x308, 0x30A, 0x320, 0x322, 0x328, 0x32A, 0x330, 0x332};

    // Current selection and mailbox caches: -1 makes the first access write the registers.
    gCurMod = 0;
    gCurPort = gCurSubIdx = gCurOsdPort = 0;
    gDprWrWin = gDprRdWin = 0;
    gDprPage = -1;
    gDprAccType = -1;
    gFailLedger = {};
    gFailedUnits = {};
    gFailedAction = UINT64_MAX;
    gDprCmdSent = 0;

    // I/O ports and FPGA register bases
    gPortBase = 0x31E;
    gGlkPort = 0x300;
    gAuxPort = 0x350;
    gEffectBase = 0x20C0;
    gCodecBase = 0x2200;
    gCodBufBase = 0x2280;
    gEncBase = 0x2300;
    gDprFpgaBase = 0x4000;
    gLpReg10080 = 0x10080;
    gLpReg10500 = 0x10500;
    gLpReg10600 = 0x10600;
    gLpReg11FFC = 0x11FFC;

    // Module identity EEPROM: a locally administered OUI of our own; the NIC bases give
    // the four products adjacent ranges.
    gMacOui = 0x024B37;
    gMacNicBase = {0, 0x01C000, 0x05C000, 0x094000, 0x0A0000};

    // Module register map: set by QZ27x_IniRegMap.
    gRegBase = GxCfgReg = gUdpEnReg = gTxRecalReg = gRxRecalReg = gTempLogReg = gTempReg = 0;
    gWinReg = gUdpReg = gReg1400 = gFpgaTimeReg = gFpgaDateReg = 0;
    gCurLch = 0;

    // Current video mode
    gHdGl = g50Hz = gn1125 = gHdMd = gStd = gStdExt = gOutStd = gLrMode = 0;
    gStdMsgAction = UINT64_MAX;
    gPmaModeMsgAction = UINT64_MAX;
    gSxMsgAction = UINT64_MAX;
    gOnceTexts.clear();
    gOnceAction = UINT64_MAX;
    gRefPhOfs = gRefPhLine = 0;

    // Parameter-file values: 0 or "" until the parameter file is read.
    gDualRbf = gFpgaRbfConf = gSlowDecMode = gP6dFwOpMode = gXDCamEnable = 0;
    gLowResMask = gT9bStartFeat = gChIni_VidMode = gChIni_AudMode = 0;
    gCodExtReg = gCodMpgReg = gCodSfMin = gCodTzKb = gCodn64p = gCodJxSel = 0;
    gSelMvpOut = gCod3E3Reg = gCodVancReg = gCodLenSeq = gCodSyncMd = 0;
    gCoda_lnk_Mode = gCoda_SwiMode = gCoda_Cfg = gCodecFtFlags = gOpMode = 0;
    gEnGxRcfg = 0;
    gCoda_Ini_Swo.clear();
    gCoda_TfMode.clear();

    // Interface-board and PIC link settings
    gTqvaCh = 0;
    gComTimOut = 225;
    gTqvaPresPat = 0x3FF;
    gTqvaSeenPat = 0;
    gTqvaLoaderPat = 0;
    gTqvaMutePat = 0;
    gTqvaBrdType.fill(255);
    gEnRescanTqva = 1;
    gPicI2cBus = 0;
    gGsDbg = 0;
    gSfpTstLoop = -1;
    gPicLstN = 0;
    for (auto& col : gPicLst) Zero(col);

    // Shared buffers, allocated once here for the whole run.
    Zero(gSndBuf);
    Zero(gRcvBuf);
    gHexCode.assign(513, {});
    Zero(gHexCode_Add);
    gHexCode_Nline = 0;
    gHexCode_Ok = 0;
    Zero(gHexPgBuf);
    gPicY.assign(544, {});
    gPicCb.assign(544, {});
    gPicCr.assign(544, {});
    gRegAdd.assign(64, {});
    gRegVal.assign(64, {});
    gRegName.assign(64, {});
    Zero(gRegNbr);
    Zero(gRegSetTitle);
    gEomBuf.assign(32768, 0);
    Zero(gOdiVCode);
    for (auto& rate : gRxRateTbl)
        for (auto& part : rate) part.fill(0);
    Zero(gTempLog0);
    Zero(gTempLog1);
    Zero(gTempLog2);
    Zero(gTempLog3);
    gTempAcqDone = gTempHistErPat = 0;

    // Transceiver eyes and the PMA adjust screen
    for (auto& slot : gEyeClsMem) Zero(slot);
    for (auto& slot : gEyeSmallClsMem) Zero(slot);
    for (auto& slot : gEomClsMem) Zero(slot);
    gPmaMod = gPmaUdp = gPmaBrd = gPmaEyeSel = 0;
    Zero(gPmaSlotMod);
    Zero(gPmaSlotUdp);
    Zero(gPmaSlotBrd);
    Zero(gPmaSlotLch);

    // Link counters line and the DFE line
    Zero(gLnkCrcTot);
    Zero(gLnkErrTot);
    for (auto& core : gLnkUdpCnt) Zero(core);
    gDfeLineTap = 1;
    Zero(gDfeLineTaps);
    for (auto& slot : gDfeTimeOutAction) slot.fill(UINT64_MAX);

    // Transceiver settings files
    for (auto& mod : GxcGpVal) Zero(mod);
    for (auto& mod : GxcTqvaVal) Zero(mod);
    for (auto& mod : GxcFpgaVal) Zero(mod);

    // Video input panels
    Zero(gSdiInCrc);
    Zero(gSdiInPvid);
    for (auto& rx : gReg130x) Zero(rx);

    // Transceiver and 10GbE tests
    gSFP_pos = 0;
    glch_sfp1 = 20;
    glch_sfp2 = 18;

    // IP test menu and SFP status
    gIpTstPreset = 1;
    for (auto* t : {&gIpTstGp, &gIpSwapGp, &gIpTstFpma, &gIpSwapFpma}) Zero(*t);
    Zero(gIpTstFdfe);
    Zero(gIpSwapFdfe);
    Zero(gIpTstTqva);
    Zero(gIpSwapTqva);
    gSfpStartTime = 0;
    Zero(gSfpSerial);
    Zero(gSfpTempCal);
    Zero(gSfpTempMin);
    Zero(gSfpTempMax);
}

} // namespace k7q

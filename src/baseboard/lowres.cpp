/*
 * Runs a keyboard menu that programs one register block at a time on the selected module and
 * brings pictures back from its memory to show or save. One LrState lasts for the whole menu: a
 * pass applies a pending format, redraws the screen, waits for a key and acts on it by changing
 * that state or writing to the module. The mode word lives in the global gLrMode instead. Pictures
 * pass through the global planes gPicY, gPicCb and gPicCr, so ReadPicture has to succeed before a
 * viewer or Yuv_SaveFile uses them.
 */
#include "baseboard/lowres.h"

#include "baseboard/stdcodes.h"

#include "baseboard/hpsmem.h"
#include "baseboard/lrcheck.h"
#include "baseboard/picview.h"
#include "baseboard/tbentry.h"
#include "baseboard/waveform.h"
#include "hwaccess/dpr.h"
#include "hwaccess/dprcmd.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/time.h"
#include "state/globals.h"
#include "ui/filesel.h"
#include "ui/gfxscreen.h"
#include "ui/msgline.h"
#include "ui/numtext.h"
#include "ui/textparse.h"

namespace k7q {

namespace {

constexpr uint32_t kLrBlock0 = 0x1B80;
constexpr uint32_t kLrBlockStep = 0x800;
constexpr int kLrDmaReg = 0x101C;
constexpr int kTestPoint = 0x1004;
constexpr uint32_t kInterlacedBit = 0x1000000;
constexpr uint32_t kLrHigh = 0x1FFFFFFF;
constexpr int kMaxNpix = 960;
constexpr int kMaxNlines = 544;

// Format presets by (output standard AND 6), index 0-3.
constexpr uint32_t kPresets[4][4] = {
    {0, 0, 0, 0},
    {0x410220, 0x530221, 0x650220, 0x770220},
    {0x0002E0, 0x1202E0, 0x2402E0, 0x2402E0},
    {0xC10440, 0xD30440, 0xE50440, 0xF70440},
};
constexpr int kSizes[4][2] = {{352, 288}, {480, 270}, {640, 360}, {960, 540}};

// Screen rows 1 to 22 in order. Draw writes its values at fixed rows and columns over this text,
// so moving an entry means moving its Locate too.
const char* const kRows[22] = {
    "Codec UnCompress     UHD:        Fpga Rd:             Std Video:",
    "-----------------",
    "",
    " Channel:          <0><1><2><3><A>",
    " Module:           <F1-F8><F9>",
    "",
    " <W> Write32 FPGA                       <I> Start VidDMA In",
    " <R> Read32 FPGA                        <Y> Start VidDMA Ply",
    " <K> Check register                     <4> Start VidDMA 4K",
    "",
    " <B> HPS Pict Add:                      <F> Filter Param..:",
    " <U> HPS Mem Dump                       <M> LR Video Mode.:",
    " <D> Display Pict                       <H> LR Npix.......:",
    " <S> Save Pict                          <V> LR Nline......:",
    " <T> Test point                         <P> Interlaced....:",
    "",
    " <X> Audio Mode                         <5> LR_vid 352*288",
    " <L> Loop Read SplCnt                   <6> LR_vid 480*270",
    " <G> Grab audio                         <7> LR_Vid 640*360",
    " <N> Check video Sync Data              <8> LR_Vid 960*540",
    "                                        <E> Waveform      ",
    "                                        <Z> Zomm Waveform ",
};

struct LrState {
    int channel = 0; // 0 the block at 0x1B80, 1-4 LR channels 0-3
    uint32_t pictAddr = kLrPictBase;
    uint32_t ctrl = 3;
    int fmtIndex = 1;
    // Asks the menu loop to run ApplyFormat before the next redraw; true at the start, so entering
    // the menu writes the 480 x 270 preset.
    bool apply = true;
    int interlaced = 0;
    int npix = 0, nlines = 0;
    int audioMode = 0;
    std::string rdText, yuvFile, viewKey;
    // Blocks lie 0x800 apart from 0x1B80, so channel 2 is at 0x2B80. The control word is at offset
    // 0, the mode word at 4 and the test-point selection at 0x3C.
    uint32_t Block() const { return kLrBlock0 + kLrBlockStep * static_cast<uint32_t>(channel); }
};

void RedMessage(const std::string& text) {
    Color(12);
    Print(text);
    SleepMs(1000);
    Color(7);
}

std::string StdText() {
    // The UHD mode sits above the standard code; the name is the code's.
    static const char* const kNames[8] = {"N/A",        "N/A",     "1080i/59.94", "1080i/503",
                                          "720p/59.94", "720p/50", "1080p/59.94", "1080p/50"};
    const int code = gOutStd & 0xF;
    return code < 8 ? kNames[code] : "N/A";
}

// Takes the size and mode word from the tables and writes the mode to the block. Bits 1 and 2 of
// gOutStd choose the row: code 5 gives (5 & 6) / 2 = 2, and with fmtIndex 1 the mode is 0x1202E0
// at 480 x 270. Sizes and a mode typed in the menu are overwritten.
void ApplyFormat(LrState& s) {
    s.apply = false;
    const int group = (gOutStd & 6) / 2;
    s.npix = kSizes[s.fmtIndex][0];
    s.nlines = kSizes[s.fmtIndex][1];
    gLrMode = static_cast<int>(kPresets[group][s.fmtIndex]);
    // Row 2 has the same mode word for indexes 2 and 3, so only the size has to fall back, to 640
    // x 360; fmtIndex itself stays 3.
    if (group == 2 && s.fmtIndex == 3) {
        s.npix = kSizes[2][0];
        s.nlines = kSizes[2][1];
        RedMessage("This output format is not available with 720p input");
    }
    gLrMode |= s.interlaced * static_cast<int>(kInterlacedBit);
    VWr32(static_cast<int>(s.Block() + 4), static_cast<uint32_t>(gLrMode));
}

void Draw(LrState& s) {
    Cls();
    for (const char* r : kRows) PrintLn(r);
    Locate(4, 11);
    Print(s.channel == 0 ? "*" : Hex(static_cast<uint32_t>(s.channel - 1)));
    Locate(5, 11);
    Print(CurModText());
    Locate(1, 27);
    Print(UhdModeText(gOutStd >> 4 & 3));
    Locate(1, 43);
    Print(s.rdText);
    s.rdText.clear();
    Locate(1, 66);
    Print(StdText());
    Locate(11, 20);
    Print(HexZ(s.pictAddr, 8));
    Locate(11, 61);
    Print(HexZ(static_cast<uint32_t>(gLrMode), 8));
    Locate(12, 61);
    Print(HexZ(s.ctrl, 2));
    Locate(13, 61);
    Print(DecZ(s.npix, 3));
    Locate(14, 61);
    Print(DecZ(s.nlines, 3));
    Locate(15, 61);
    Print(DecZ(s.interlaced, 1));
}

// Bits 20 to 24 of the address are the buffer number: 0x1E300000 gives 0x1E3 & 31 = 3.
int BufferOf(uint32_t address) {
    return static_cast<int>(address >> 20 & 31);
}

// The DMA would write the buffer while it is read: it pauses for the read. False when the
// picture was not read whole.
bool ReadPicture(const LrState& s, int interpolate) {
    VWr32(static_cast<int>(s.Block()), 0);
    const bool read = Hps_RdPict(s.npix, s.nlines, s.pictAddr, interpolate);
    VWr32(static_cast<int>(s.Block()), s.ctrl);
    return read;
}

void ViewerLoop(LrState& s, char viewer) {
    for (;;) {
        int n = BufferOf(s.pictAddr);
        // A picture the module did not give is not drawn.
        if (!ReadPicture(s, 1)) break;
        const std::string title = DecZ(n, 2) + "-" + HexZ(s.pictAddr, 8);
        if (viewer == 'D')
            Display_MatYuv(gPicY, gPicCb, gPicCr, s.nlines, s.npix, title, s.viewKey);
        else if (viewer == 'E')
            Display_WfmYuv(title, s.viewKey);
        else
            Display_ZoomWfm(gPicY, gPicCb, gPicCr, title, s.viewKey);
        // The number wraps round the 32 buffers: 31 + 1 gives 0 and 0 - 1 gives 31. The new
        // address stays in the state, so the menu shows the last buffer chosen.
        if (s.viewKey == "+") {
            n = (n + 1) & 31;
        } else if (s.viewKey == "-") {
            n = (n - 1) & 31;
        } else if (s.viewKey == KeyEsc) {
            break;
        } else {
            // Another key reads the same address again, which refreshes the picture and leaves
            // alone an address that is not a buffer start.
            continue;
        }
        s.pictAddr = kLrPictBase + static_cast<uint32_t>(n) * kLrPictSize;
    }
    GfxScreenClose();
}

// The name is settled before ReadPicture runs, so the DMA pauses for the read alone and not while
// the user chooses. Escape forgets the name; an empty one keeps the selector open.
void SavePicture(LrState& s) {
    const std::string title = "Save Video Buffer " + DecZ(BufferOf(s.pictAddr), 2) + " to file";
    for (;;) {
        std::string message, key;
        int cls = 1;
        FileSel(title, "", message, "YUV", s.yuvFile, 1, key, cls);
        if (key == KeyEsc) {
            s.yuvFile.clear();
            return;
        }
        if ((key == KeyEnter || key == KeyIns) && !s.yuvFile.empty()) break;
    }
    // The old file of the name is replaced only by a whole new one (Yuv_SaveFile), and
    // never by a picture the module did not give.
    if (!ReadPicture(s, 0)) return;
    Cls();
    Locate(1, 1);
    Print("Save " + ShownName(s.yuvFile));
    Yuv_SaveFile(s.npix, s.nlines, s.yuvFile);
}

// All four distinct words are written before the first is read, so writes that land on one another
// show as wrong values. The addresses are the control words of channels 1 to 4: 0x1B80 + 0x800 =
// 0x2380.
void ReadBackCheck() {
    Cls();
    PrintLn("Check read back register");
    PrintLn();
    static const uint32_t kWords[4][2] = {
        {0x2380, 0xF234567F}, {0x2B80, 0xF5AABBCF}, {0x3380, 0xFEFC123F}, {0x3B80, 0xF122334F}};
    for (const auto& w : kWords) VWr32(static_cast<int>(w[0]), w[1]);
    for (const auto& w : kWords) {
        uint32_t v = 0;
        PrintLn(VRd32(static_cast<int>(w[0]), v) ? HexZ(v, 8) : "--------");
    }
    PressAnyKey();
}

void TestPoint(const LrState& s) {
    Cls();
    int m = 0;
    VSelMod(m);
    VWr8(kTestPoint, 0x0D);
    uint32_t v = 0;
    if (PromptHex("SelTP_LR (hexa) ", v, kHex32)) VWr32(static_cast<int>(s.Block() + 0x3C), v);
}

void StartDma(LrState& s, uint32_t source) {
    Cls();
    PrintLn("Start LR DMA");
    s.ctrl = (s.ctrl & 0xF) | source;
    VWr32(kLrDmaReg, 0x1F1F);
    VWr32(static_cast<int>(s.Block()), s.ctrl);
}

// A decimal entry within lo..hi; out of range is refused and the value kept.
void EnterBounded(const std::string& prompt, int lo, int hi, int& value) {
    int v = 0;
    if (PromptDec(prompt, v, lo, hi)) value = v;
}

} // namespace

// Puts the whole picture together in memory and hands it over in one write. A picture of 960 x 540
// gives 518400 luma bytes and 2 x 270 x 480 chroma bytes, 777600 in all. An odd line count rounds
// the chroma lines up, an odd width rounds the chroma pixels down.
void Yuv_SaveFile(int npix, int nlines, const std::string& file) {
    if (npix < 0 || npix > kMaxNpix || nlines < 0 || nlines > static_cast<int>(gPicY.size())) {
        ErrMsg("Yuv_SaveFile - Invalid picture size: " + DecStr(npix) + " x " + DecStr(nlines));
        return;
    }
    std::string bytes;
    bytes.reserve(static_cast<size_t>(npix) * static_cast<size_t>(nlines) * 2);
    // Dividing by 4 drops the two low bits of a sample, so 940 becomes 235.
    for (int i = 0; i < nlines; ++i)
        for (int x = 0; x < npix; ++x) bytes += static_cast<char>(gPicY[i][x] / 4);
    for (const auto* plane : {&gPicCb, &gPicCr})
        for (int i = 0; i < nlines; i += 2)
            for (int x = 0; x < npix / 2; ++x) bytes += static_cast<char>((*plane)[i][x] / 4);
    if (const FileResult r = WriteFileBytes(file, bytes); !r)
        ErrMsg("Cannot write file " + file + r.Why());
    else
        FileSavedMsg(file);
}

void T9b_LowResMenu() {
    LrState s;
    int slot = 0;
    VSelMod(slot);
    VWr32(static_cast<int>(kLrBlock0), s.ctrl);
    for (;;) {
        if (s.apply) ApplyFormat(s);
        Draw(s);
        Locate(22, 1);
        std::string raw;
        WaitKey(raw);
        // Commands are matched in upper case, but raw is kept because Lr_AudioGrab tells g from G.
        const std::string k = UCaseKey(raw);
        int fslot = FKeySlot(k);
        uint32_t addr = 0, data = 0;
        if (k == "*") {
            // The control word comes back with bit 0 cleared, and later writes of s.ctrl carry it
            // that way.
            Lr_FieldTiming(s.ctrl, s.Block(), s.audioMode);
        } else if (k == "X") {
            Lr_AudioModeEntry();
        } else if (k == "G") {
            Lr_AudioGrab(raw, s.audioMode, s.pictAddr);
        } else if (k == ".") {
            Lr_LoopGrab();
        } else if (k == "L") {
            Lr_LoopRead();
        } else if (k == "N") {
            Lr_SyncWatch(s.audioMode);
        } else if (k.size() == 1 && k[0] >= '0' && k[0] <= '3') {
            s.channel = k[0] - '0' + 1;
        } else if (k == "A") {
            s.channel = 0;
        } else if (k == "5") {
            s.fmtIndex = 0;
            s.interlaced = 0;
            s.apply = true;
        } else if (k == "6" || k == "7" || k == "8") {
            s.fmtIndex = k[0] - '5';
            s.apply = true;
        } else if (fslot >= -1) {
            VSelMod(fslot);
        } else if (k == "B") {
            // -1 lies outside the range, so it still stands if the entry was refused.
            int n = -1;
            EnterBounded("Pict Buf Number (0-31)", 0, 31, n);
            if (n >= 0) s.pictAddr = kLrPictBase + static_cast<uint32_t>(n) * kLrPictSize;
        } else if (k == "F") {
            uint32_t v = 0;
            // An empty entry writes the mode as it stands; a refused one writes nothing.
            const Typed e = EnterHex("Filter parameter (hexa)", v, kHex32);
            if (e == Typed::Taken) gLrMode = static_cast<int>(v);
            if (e != Typed::Refused) VWr32(static_cast<int>(s.Block() + 4), static_cast<uint32_t>(gLrMode));
        } else if (k == "P") {
            // Open to the 1080i codes 2 and 3, unless the mode is the plain 352 x 288 preset. At
            // 480 x 270 the key turns 0x530221 into 0x1530221 and back.
            if ((gOutStd & 6) == 2 && static_cast<uint32_t>(gLrMode) != 0x410220) {
                s.interlaced ^= 1;
                gLrMode =
                    static_cast<int>(s.interlaced ? gLrMode | kInterlacedBit : gLrMode & ~kInterlacedBit);
                VWr32(static_cast<int>(s.Block() + 4), static_cast<uint32_t>(gLrMode));
            } else {
                RedMessage("Interlaced Mode not available with this input video format");
            }
        } else if (k == "M") {
            // This edits the control word at offset 0, while the F entry edits gLrMode at offset
            // 4. An empty entry writes the word as it stands.
            if (EnterHex("LR Video mode (hexa)", s.ctrl, kHex32) != Typed::Refused)
                VWr32(static_cast<int>(s.Block()), s.ctrl);
        } else if (k == "H") {
            EnterBounded("LR Npix ", 1, kMaxNpix, s.npix);
        } else if (k == "V") {
            EnterBounded("LR Nline ", 1, kMaxNlines, s.nlines);
        } else if (k == "D" || k == "E" || k == "Z") {
            ViewerLoop(s, k[0]);
        } else if (k == "S") {
            SavePicture(s);
        } else if (k == "U") {
            int m = -1;
            Hps_MemEdit(s.pictAddr, kLrPictBase, kLrHigh, m);
        } else if (k == "T") {
            TestPoint(s);
        } else if (k == "W") {
            if (PromptHex("Write add (hexa)", addr, kHex32) &&
                PromptHex("Data for write (hexa)", data, kHex32))
                VWr32(static_cast<int>(addr), data);
        } else if (k == "R") {
            if (PromptHex("Read add (hexa)", addr, kHex32)) {
                uint32_t v = 0;
                s.rdText = VRd32(static_cast<int>(addr), v) ? HexZ(v, 8) : "";
            }
        } else if (k == "K") {
            ReadBackCheck();
        } else if (k == "I" || k == "Y" || k == "4") {
            StartDma(s, k == "I" ? 0 : k == "Y" ? 0x10 : 0x30);
        } else if (k == "Q" || k == KeyEsc) {
            return;
        }
    }
}

} // namespace k7q

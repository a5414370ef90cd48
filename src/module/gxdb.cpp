#include "module/gxdb.h"

#include "hwaccess/dpr.h"
#include "hwaccess/failrule.h"
#include "hwaccess/modreg.h"
#include "module/dfepll.h"
#include "module/eeprblk.h"
#include "module/i2ceepr.h"
#include "module/temperature.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/time.h"
#include "ui/msgline.h"
#include "ui/numtext.h"
#include "ui/screen.h"
#include "ui/textparse.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdio>
#include <vector>

namespace k7q {

namespace {

constexpr const char* kNxVar = "QZ27x_GXC_File_NxVar";
// A settings file holds at most a line per item of each module and channel, some 7000
// lines of a few dozen bytes: many times that is no settings file.
constexpr int64_t kGxcFileMax = 4 << 20;
constexpr const char* kBurn = "QZ27x_BurnEepr_GxData";
constexpr uint32_t kAllMods = 0xFF, kAllLchs = 0xFFFFFF;
constexpr int kLastLch = 23, kLastMod = 7;

// Where each table starts in a block.
constexpr int kBlkGp = 12, kBlkFdfe = 28, kBlkTqva = 40, kBlkFpma = 48;
constexpr int kSignedPma = 4; // PO1, PO2, PR1, PR2 are two's-complement bytes

// The names of the settings file, item n at index n - 1.
const std::array<const char*, 8> kGpNames = {"RX_LNK_SPEED", "TX_LNK_SPEED", "TQVA_CFG_ID",   "RBF_ID_MAJ",
                                             "RBF_ID_MIN",   "TOOLS_ID",     "TOOLS_VERSION", "SPARE1"};
const std::array<const char*, 12> kTqvaNames = {"RX_CLTE",   "RX_LIMITING", "RX_VOD",    "RX_EMPH",
                                                "RX_SPARE1", "RX_SPARE2",   "TX_CLTE",   "TX_LIMITING",
                                                "TX_VOD",    "TX_EMPH",     "TX_SPARE1", "TX_SPARE2"};
const std::array<const char*, 17> kFpgaNames = {
    "DFE_NTAP", "TX_EMPH_PO1", "TX_EMPH_PO2", "TX_EMPH_PR1", "TX_EMPH_PR2", "TX_VOD",
    "RX_DCG",   "RX_ACG",      "RX_VGA",      "RX_TRM",      "RX_HIR",      "RX_BW_EQ",
    "TX_SLR",   "RX_BW_ODI",   "SPARE1",      "SPARE2",      "SPARE3"};

// The item of a name in a table, or 0.
template <std::size_t N> int ItemOf(const std::array<const char*, N>& names, const std::string& rest) {
    for (std::size_t i = 0; i < N; ++i)
        if (rest == names[i]) return static_cast<int>(i) + 1;
    return 0;
}

bool StartsWith(const std::string& s, const std::string& prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

// A whole decimal number (a fraction is rounded) or "0X" and up to 8 hexadecimal digits;
// false for anything else, which is then stored nowhere.
bool ValueOf(const std::string& text, int& value) {
    if (StartsWith(text, "0X")) {
        const std::string digits = text.substr(2);
        if (digits.empty() || digits.size() > 8 || !std::all_of(digits.begin(), digits.end(), IsHexDigit))
            return false;
        value = static_cast<int>(std::stoul(digits, nullptr, 16));
        return true;
    }
    // A number past the int range is a bad value, never its nearest int.
    if (!IsNumberText(text) || !FitsInt(Val(text), INT_MIN, INT_MAX)) return false;
    value = CIntRound(Val(text));
    return true;
}

template <std::size_t N> void Store(GxModLchTable<N>& t, int item, int value, uint32_t mods, uint32_t lchs) {
    for (int m = 0; m <= kLastMod; ++m)
        for (int l = 0; l <= kLastLch; ++l)
            if ((mods >> m & 1) && (lchs >> l & 1)) t[m][l][item] = value;
}

template <std::size_t N> void ClearItems(GxModLchTable<N>& t) {
    for (auto& mod : t)
        for (auto& lch : mod) lch.fill(0);
}

int SxOfMod(int Sx, int m) {
    return (Sx & 0xF2) | m << 8;
}

std::string H2(int v) {
    return HexZ(static_cast<uint32_t>(v), 2);
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
int64_t DaysFromCivil(int y, int m, int d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// The temperature register as the database keeps it; a register that did not answer is
// recorded as the sensor's "no reading", never as the stale value of the reply buffer.
uint32_t TempCode(int& sx) {
    uint32_t temp = 0;
    return Qz27x_Rd32(sx, gTempReg, temp) ? temp : kGxTempNotRead;
}

} // namespace

int64_t GxLocalSeconds() {
    // The date and the time of day of the local clock, as every other time stamp of the
    // program is taken: no time zone applied.
    const std::string date = DateStr(); // mm-dd-yyyy
    int mon = 1, day = 1, year = 1970;
    if (std::sscanf(date.c_str(), "%d-%d-%d", &mon, &day, &year) != 3) return 0;
    return DaysFromCivil(year, mon, day) * 86400 + static_cast<int64_t>(Timer());
}

void QZ27x_GXC_File_NxVar(const std::string& file, int keep, GxcGpTable& gp, GxcTqvaTable& tqva,
                          GxcFpgaTable& fpga, int& status) {
    if (keep != 1) {
        ClearItems(gp);
        ClearItems(tqva);
        ClearItems(fpga);
    }
    uint32_t mods = kAllMods, lchs = kAllLchs;
    status = 0;
    const std::string where = std::string(kNxVar) + " - File:" + file;
    std::vector<std::string> lines;
    // A missing file has an empty first line, so no header; one that is there but refused or
    // unreadable is said so, with the reason.
    if (const FileRead r = ReadLines(file, lines, kGxcFileMax); !r && r.status != FileRead::Status::NoFile) {
        status = 3;
        ErrMsg(where + " -> " + FileReadWhy(r));
        return;
    }
    if (lines.empty() || Trim(lines[0]) != kGxcFileHeader) {
        status = 3;
        ErrMsg(where + " -> No File header on first line");
        return;
    }
    for (std::size_t n = 1; n < lines.size(); ++n) {
        const std::string at = where + " Line:" + DecStr(static_cast<int>(n) + 1);
        std::string code, comment;
        SplitComment(lines[n], code, comment);
        code = Trim(code);
        if (code.empty()) continue;
        const bool isLch = StartsWith(code, "#LCH"), isMod = StartsWith(code, "#MOD");
        if (isLch || isMod) {
            std::string list = UCase(Trim(code.substr(4)));
            uint32_t mask = 0;
            int err = 0;
            ParseBitList(list, isLch ? 0 : 1, mask, err);
            if (err != 0 || (mask >> (isLch ? kLastLch + 1 : kLastMod + 1)) != 0) {
                status = 2;
                ErrMsg(at + (isLch ? " -> LCH Value" : " -> MOD Value"));
                return;
            }
            (isLch ? lchs : mods) = mask;
            continue;
        }
        const std::size_t eq = code.find('=');
        if (eq == std::string::npos) {
            status = 1;
            ErrMsg(at + " -> No equate");
            continue;
        }
        const std::string name = UCase(Trim(code.substr(0, eq)));
        const std::string text = UCase(Trim(code.substr(eq + 1)));
        int table = 0, item = 0;
        if (StartsWith(name, "GP_")) {
            table = 1;
            item = ItemOf(kGpNames, name.substr(3));
        } else if (StartsWith(name, "TQVA_")) {
            table = 2;
            item = ItemOf(kTqvaNames, name.substr(5));
        } else if (StartsWith(name, "FPGA_")) {
            table = 3;
            item = ItemOf(kFpgaNames, name.substr(5));
        }
        if (item == 0) {
            status = 1;
            ErrMsg(at + " -> Bad Param Name");
            continue;
        }
        int value = 0;
        if (!ValueOf(text, value)) {
            status = 1;
            ErrMsg(at + " -> Bad Value");
            continue;
        }
        if (table == 1)
            Store(gp, item, value, mods, lchs);
        else if (table == 2)
            Store(tqva, item, value, mods, lchs);
        else
            Store(fpga, item, value, mods, lchs);
    }
}

void QZ27x_GxDB_Build(int& Sx, const std::string& file, int preset, int modMask, GpDBTable& gp,
                      FdfeDBTable& fdfe, TqvaDBTable& tqva, FpmaDBTable& fpma, int& status) {
    QZ27x_GXC_File_NxVar(file, 0, GxcGpVal, GxcTqvaVal, GxcFpgaVal, status);
    if (status != 0) return;
    for (int m = 0; m <= kLastMod; ++m) {
        if (!(modMask >> m & 1) || !(gModAct >> m & 1)) continue;
        int sx = SxOfMod(Sx, m);
        const uint32_t stamp = static_cast<uint32_t>(GxLocalSeconds());
        const uint32_t temp = TempCode(sx);
        for (int l = 0; l <= kLastLch; ++l) {
            const auto& v = GxcGpVal[m][l];
            auto& g = gp[m][l];
            g[0] = l;
            g[1] = v[2] * 16 | v[1];
            g[2] = v[3];
            g[3] = preset;
            for (int i = 0; i < 4; ++i) g[4 + i] = static_cast<int>(stamp >> (24 - 8 * i) & 0xFF);
            g[8] = static_cast<int>(temp >> 8 & 0xFF);
            g[9] = static_cast<int>(temp & 0xFF);
            g[10] = v[4];
            g[11] = v[5];
            g[12] = v[6];
            g[13] = v[7];
            g[14] = m;
            g[15] = v[8];
            const auto& f = GxcFpgaVal[m][l];
            fdfe[m][l][0] = f[1];
            for (int i = 0; i < 16; ++i) fpma[m][l][i] = f[2 + i];
            // Each side: emphasis, limiting, VOD, CTLE, spare 1, spare 2 of the file.
            const auto& t = GxcTqvaVal[m][l];
            for (int side = 0; side < 2; ++side) {
                const int* s = &t[1 + 6 * side]; // CLTE, LIMITING, VOD, EMPH, SPARE1, SPARE2
                auto& q = tqva[m][l];
                q[4 * side] = (s[3] & 0xF) * 16 | (s[1] & 1) * 8 | (s[2] & 7);
                q[4 * side + 1] = s[0] & 0xFF;
                q[4 * side + 2] = s[4] & 0xFF;
                q[4 * side + 3] = s[5] & 0xFF;
            }
        }
    }
}

void QZ27x_GpDB_Upd(int& Sx, int mod, int lch, GpDBTable& gp, int preset, int toolsVersion) {
    if (mod < 0 || mod > kLastMod || lch < 0 || lch > kLastLch || !(gModAct >> mod & 1)) return;
    int sx = SxOfMod(Sx, mod);
    const uint32_t stamp = static_cast<uint32_t>(GxLocalSeconds());
    const uint32_t temp = TempCode(sx);
    auto& g = gp[mod][lch];
    g[0] = lch;
    g[3] = preset;
    for (int i = 0; i < 4; ++i) g[4 + i] = static_cast<int>(stamp >> (24 - 8 * i) & 0xFF);
    g[8] = static_cast<int>(temp >> 8 & 0xFF);
    g[9] = static_cast<int>(temp & 0xFF);
    g[13] = toolsVersion;
    g[14] = mod;
}

void QZ27x_GXC_Gp_Str(int& Sx, int mod, int lch, const GpDBTable& gp, std::string& heading,
                      std::string& line) {
    heading = "LCh Speed  Cfg   Pres  DateDMY  Time   Temp  RBF     Tools   Mod  Sp1";
    const auto& g = gp[mod & 7][std::clamp(lch, 0, kLastLch)];
    std::string temp = "....";
    // A table shows this line for every channel of every module, and a log for every preset
    // too: what a module lacks is said once within the technician's action, and its lines
    // show "...." where the temperature would be.
    if (!(gModAct >> (mod & 7) & 1)) {
        ErrMsgOnce("QZ27x_GXC_Gp_Str - nMod:" + Hex(static_cast<uint32_t>(mod)) + " Module not present!");
    } else {
        int sx = SxOfMod(Sx, mod & 7);
        int cal1 = 0, cal2 = 0, ok = 0;
        const bool read = QZ27x_RdTempCal(sx, kEeprTempVer1, kEeprTempSize, kEeprTempInf1, cal1, cal2, ok);
        const int code = (g[8] * 256 + g[9]) & 0x3FF;
        if (!read) {
            // The calibration did not come: nothing is known of it, and its failure has been
            // reported where it happened.
            temp = QZ27x_Deg256Str(kTemp256NotRead);
        } else if (ok == 1) {
            int v256 = kTemp256NoCode;
            if (code != kGxTempNotRead) QZ27x_TsdToDegC256(code, cal1, cal2, v256);
            temp = QZ27x_Deg256Str(v256);
        } else {
            // Named: a table of every module says it of each module that lacks its record.
            ErrMsgOnce("QZ27x_GXC_Gp_Str - Calibration for Temperature not done! - Module " +
                       std::string(1, static_cast<char>('A' + (mod & 7))));
        }
    }
    const uint32_t stamp =
        static_cast<uint32_t>((g[4] & 0xFF) << 24 | (g[5] & 0xFF) << 16 | (g[6] & 0xFF) << 8 | (g[7] & 0xFF));
    std::string when;
    UnixTimeStr(stamp, when);
    line = DecZ(g[0], 2) + "  T" + Hex(static_cast<uint32_t>(g[1] >> 4 & 0xF)) + "/R" +
           Hex(static_cast<uint32_t>(g[1] & 0xF)) + "  0x" + H2(g[2]) + "  0x" + H2(g[3]) + "  " + when +
           "  " + temp + "  0x" + H2(g[10]) + H2(g[11]) + "  0x" + H2(g[12]) + H2(g[13]) + "  " +
           Hex(static_cast<uint32_t>(g[14] + 1)) + "/" +
           std::string(1, static_cast<char>((65 + g[14]) & 0xFF)) + "  0x" + H2(g[15]);
}

void QZ27x_GXC_Fdfe_Str(int mod, int lch, const FdfeDBTable& fdfe, std::string& heading, std::string& line) {
    heading = "nTAP  TAP1  TAP2  TAP3  TAP4 TAP5 TAP6 TAP7 TAP8 TAP9 TAP10 TAP11";
    const auto& f = fdfe[mod & 7][std::clamp(lch, 0, kLastLch)];
    // The text decodes the taps in place: a copy keeps the database encoded.
    DfeTaps taps{};
    std::copy(f.begin(), f.end(), taps.begin());
    std::string text;
    QZ27x_DfeTapsStr(taps, 2, text);
    line = DecZ(f[0], 2) + "    " + text;
}

void QZ27x_GXC_Tqva_Str(int mod, int lch, const TqvaDBTable& tqva, std::string& heading, std::string& line) {
    heading = "Rx: Ctle  Lim Emp  VOD Sp1   Sp2    Tx: Ctle  Lim Emp  VOD Sp1   Sp2";
    const auto& q = tqva[mod & 7][std::clamp(lch, 0, kLastLch)];
    line = "    ";
    for (int side = 0; side < 2; ++side) {
        const int drv = q[4 * side], ctle = q[4 * side + 1] & 0xFF;
        line += ctle == 255 ? "FAdp" : ctle == 254 ? "SAdp" : "0x" + H2(ctle);
        line += "  " + Hex(static_cast<uint32_t>(drv >> 3 & 1)) + "   " + DecZ(drv >> 4 & 0xF, 2) + "   " +
                Hex(static_cast<uint32_t>(drv & 7)) + "   0x" + H2(q[4 * side + 2]) + "  0x" +
                H2(q[4 * side + 3]);
        if (side == 0) line += "       ";
    }
}

void QZ27x_GXC_Fpma_Str(int mod, int lch, const FpmaDBTable& fpma, std::string& heading, std::string& line) {
    heading = "PO1  PO2  PR1  PR2  VOD DCG ACG VGA TRM HiR BwE SLR BwO SP1 SP2 SP3";
    const auto& p = fpma[mod & 7][std::clamp(lch, 0, kLastLch)];
    line.clear();
    for (int i = 0; i < 16; ++i) {
        if (i < kSignedPma)
            line += DecSign(p[i], 2);
        else if (i <= 12)
            line += DecZ(p[i], 2);
        else
            line += H2(p[i]);
        if (i < 15) line += "  ";
    }
}

void QZ27x_BurnEepr_GxData(int& Sx, int mode, int& size, int& version, int mod, int lch, GpDBTable& gp,
                           FdfeDBTable& fdfe, TqvaDBTable& tqva, FpmaDBTable& fpma, int address,
                           int& status) {
    if (address < kGxBlockFirst || address > kGxBlockLast) {
        ErrMsg(std::string(kBurn) + " Illegal Base address: " + HexZ(static_cast<uint32_t>(address), 4));
        status = 5;
        return;
    }
    const int m = mod & 7, l = std::clamp(lch, 0, kLastLch);
    EeprImage img{};
    if (mode >= 1 && mode <= 3) {
        // A block is 64 bytes: a larger size would overwrite the next preset.
        if (size < kGxBlockMinSize || size > kGxBlockSize) {
            ErrMsg(std::string(kBurn) + " Illegal Size: " + DecStr(size));
            status = 5;
            return;
        }
        status = 0;
        EeprPutBe(img, 4, kEeprSignature, 4);
        EeprPutBe(img, 8, static_cast<uint32_t>(version) & 0xFFFF, 2);
        EeprPutBe(img, 10, static_cast<uint32_t>(size) & 0xFFFF, 2);
        for (int i = 0; i < 16; ++i) img[kBlkGp + i] = gp[m][l][i] & 0xFF;
        for (int i = 0; i < 12; ++i) img[kBlkFdfe + i] = fdfe[m][l][i] & 0xFF;
        for (int i = 0; i < 8; ++i) img[kBlkTqva + i] = tqva[m][l][i] & 0xFF;
        for (int i = 0; i < 16; ++i) img[kBlkFpma + i] = fpma[m][l][i] & 0xFF;
        EeprPutBe(img, 0, QZ27x_EeprChkSum(img, size), 4);
    }
    // A write that stopped has said so; the block is neither written nor worth a verify.
    if ((mode == 2 || mode == 3) && !I2cEprWr(Sx, kEprBus, kEprAdd, kEprSize, address, size, img)) {
        status = kGxStatusNoAccess;
        return;
    }
    if (mode == 0) {
        EeprImage b{};
        if (!I2cEprRd(Sx, kEprBus, kEprAdd, kEprSize, address, kGxBlockSize, b)) {
            status = kGxStatusNoAccess;
            return;
        }
        version = static_cast<int>(EeprGetBe(b, 8, 2));
        size = std::min(static_cast<int>(EeprGetBe(b, 10, 2)), 255);
        status = 0;
        if (EeprGetBe(b, 0, 4) != QZ27x_EeprChkSum(b, size)) status += 1;
        if (EeprGetBe(b, 4, 4) != kEeprSignature) status += 2;
        if (status != 0) return;
        for (int i = 0; i < 16; ++i) gp[m][l][i] = b[kBlkGp + i];
        for (int i = 0; i < 12; ++i) fdfe[m][l][i] = b[kBlkFdfe + i];
        for (int i = 0; i < 8; ++i) tqva[m][l][i] = b[kBlkTqva + i];
        for (int i = 0; i < 16; ++i) {
            const int v = b[kBlkFpma + i];
            fpma[m][l][i] = i < kSignedPma && v > 127 ? v - 256 : v;
        }
    }
    if (mode == 1 || mode == 3) {
        EeprImage b{};
        if (!I2cEprRd(Sx, kEprBus, kEprAdd, kEprSize, address, size, b)) {
            status = kGxStatusNoAccess;
            ModuleMsg(Sx, std::string(kBurn) + " - Verify EEPR Failed - Sx=" +
                              HexZ(static_cast<uint32_t>(Sx), 3) + " Ner: --");
            return;
        }
        int ner = 0;
        std::string diffs;
        for (int i = 0; i < size; ++i)
            if ((b[i] & 0xFF) != img[i]) {
                ++ner;
                diffs +=
                    HexZ(static_cast<uint32_t>(b[i]), 4) + "-" + HexZ(static_cast<uint32_t>(img[i]), 4) + " ";
            }
        if (ner > 0) {
            Print(diffs);
            status = 1;
            std::string key;
            MsgLineWait(24, 12, 15,
                        std::string(kBurn) + " - Verify EEPR Failed - Sx=" +
                            HexZ(static_cast<uint32_t>(Sx), 3) + " Ner: " + DecStr(ner),
                        key, 0);
        }
    }
}

} // namespace k7q

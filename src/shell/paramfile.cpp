/*
 * Keeps the program's settings in a text file of key=value lines and switches the codec settings
 * between fixed presets. One table ties each key to its global, and both saving and loading walk
 * it, so a setting added there is handled in both directions. The presets write to a subset of the
 * same globals, so a preset in force when SaveParam runs is what the file will hold.
 */
#include "shell/paramfile.h"

#include "platform/files.h"
#include "platform/program.h"
#include "state/globals.h"
#include "ui/msgline.h"
#include "ui/cfgfile.h"
#include "ui/numtext.h"
#include "ui/textparse.h"

#include <array>
#include <vector>

namespace k7q {

namespace {

// Some forty lines of a key and its value: a file much longer is not the parameter file.
constexpr int64_t kParamFileMax = 64 << 10;

// One line of the parameter file, in file order: exactly one of the two targets is set.
struct ParamKey {
    // The key includes its "=", so saving only appends the value and loading compares up to and
    // including that sign.
    const char* key;
    int* num;
    std::string* text;
};

// Built once, on the first call, and holds pointers to the globals, so reading through it gives
// their current values. Order matters only for writing: loading finds a line by its key, wherever
// it stands.
const std::array<ParamKey, 30>& ParamTable() {
    static const std::array<ParamKey, 30> table = {{
        {"gPrmLastImport$=", nullptr, &gPrmLastImport},
        {"gDualRbf=", &gDualRbf, nullptr},
        {"gFpgaRbfConf=", &gFpgaRbfConf, nullptr},
        {"gSlowDecMode=", &gSlowDecMode, nullptr},
        {"gP6dFwOpMode=", &gP6dFwOpMode, nullptr},
        {"gXDCamEnable=", &gXDCamEnable, nullptr},
        {"gLowResMask=", &gLowResMask, nullptr},
        {"gT9bStartFeat=", &gT9bStartFeat, nullptr},
        {"gChIni_VidMode=", &gChIni_VidMode, nullptr},
        {"gChIni_AudMode=", &gChIni_AudMode, nullptr},
        {"gCodExtReg=", &gCodExtReg, nullptr},
        {"gCodMpgReg=", &gCodMpgReg, nullptr},
        {"gCodSfMin=", &gCodSfMin, nullptr},
        {"gCodTzKb=", &gCodTzKb, nullptr},
        {"gCodn64p=", &gCodn64p, nullptr},
        {"gCodJxSel=", &gCodJxSel, nullptr},
        {"gSelMvpOut=", &gSelMvpOut, nullptr},
        {"gCod3E3Reg=", &gCod3E3Reg, nullptr},
        {"gCodVancReg=", &gCodVancReg, nullptr},
        {"gStdExt=", &gStdExt, nullptr},
        {"gCodLenSeq=", &gCodLenSeq, nullptr},
        {"gCodSyncMd=", &gCodSyncMd, nullptr},
        {"gCoda_lnk_Mode=", &gCoda_lnk_Mode, nullptr},
        {"gCoda_Ini_Swo=", nullptr, &gCoda_Ini_Swo},
        {"gCoda_SwiMode=", &gCoda_SwiMode, nullptr},
        {"gCoda_TfMode=", nullptr, &gCoda_TfMode},
        {"gCoda_Cfg=", &gCoda_Cfg, nullptr},
        {"gCodecFtFlags=", &gCodecFtFlags, nullptr},
        {"gOpMode=", &gOpMode, nullptr},
        {"gEnGxRcfg=", &gEnGxRcfg, nullptr},
    }};
    return table;
}

// Files of older versions name the operating mode so.
const std::string kLinkedModeKey = "GLINKEDMODE=";

// The codec values of the presets: parameter-file lines 3 to 22, then line 28.
constexpr int kCodecValues = 21;
// The order here must match the preset columns, which are paired by position alone. Element 11 is
// gCodTzKb (30000 or 80000) and element 17 is gStdExt (0x95 in preset 2).
std::array<int*, kCodecValues> CodecVars() {
    return {&gFpgaRbfConf,   &gSlowDecMode,   &gP6dFwOpMode, &gXDCamEnable, &gLowResMask, &gT9bStartFeat,
            &gChIni_VidMode, &gChIni_AudMode, &gCodExtReg,   &gCodMpgReg,   &gCodSfMin,   &gCodTzKb,
            &gCodn64p,       &gCodJxSel,      &gSelMvpOut,   &gCod3E3Reg,   &gCodVancReg, &gStdExt,
            &gCodLenSeq,     &gCodSyncMd,     &gCodecFtFlags};
}

// Preset 1 is the set the parameter file starts from (SD); 2 the HD set of 1080p level A;
// 3 the SD set with slow decoding.
constexpr int kCodecPresets[3][kCodecValues] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 15, 30000, 23, 0, 0, 0, 0, 0, 5, 1, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 15, 80000, 23, 0, 0, 0, 0, 0x95, 5, 1, 0},
    {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 15, 30000, 23, 0, 0, 0, 0, 0, 5, 1, 0},
};
// The one saved set: a second save overwrites it, and restoring before any save would set all the
// codec values to 0.
std::array<int, kCodecValues> gCodecCopy{};

} // namespace

// Builds the whole file from the table, so lines with other keys in an existing file are not
// carried over. With mode 1 nothing is written unless FileToReplace accepts the file.
void SaveParam(const std::string& path, const std::string& file, int mode) {
    InDir dir("SaveParam", path);
    if (!dir.Ok()) return;
    if (mode == 1 && !dir.FileToReplace(file)) return;
    std::vector<std::string> lines;
    for (const auto& p : ParamTable())
        lines.push_back(std::string(p.key) + (p.num ? DecStrSp(*p.num) : *p.text));
    if (const FileResult r = WriteLinesAtomic(file, lines); !r) dir.CannotWrite(file, r);
}

void GetParam(const std::string& path, const std::string& file, CfgSay say) {
    InDir dir("GetParam", path, say);
    std::vector<std::string> lines;
    if (!dir.Ok() || !dir.ReadFileLines(file, lines, kParamFileMax)) return;
    // Defaults are set only once the file has been read, so a failed read leaves the settings as
    // they were. Keys without a default here, such as gDualRbf, keep their present value when the
    // file lacks them.
    gT9bStartFeat = 0;
    gCodSfMin = 15;
    gCodTzKb = gHdMd == 1 ? 80000 : 30000;
    gCodn64p = 23;
    gCodLenSeq = 5;
    gCodSyncMd = 1;
    gCoda_lnk_Mode = 1;
    gCoda_Ini_Swo = "4";
    gCoda_SwiMode = 2;
    gCoda_TfMode = "A";
    gCoda_Cfg = 0;
    gCodecFtFlags = 0;
    gOpMode = 0;
    gEnGxRcfg = 1;
    for (const auto& line : lines) {
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        // Case and leading blanks do not matter, but a blank before "=" does: "gOpMode =1" matches
        // nothing and is ignored. The split is at the first "=", so a text value may contain more
        // of them. When a key occurs twice, the later line wins.
        const std::string key = UCase(LTrim(line.substr(0, eq + 1)));
        const std::string value = line.substr(eq + 1);
        // This key is not in the table, so it is handled before the search. It sets the same
        // global as gP6dFwOpMode=, and saving writes only that newer key.
        if (key == kLinkedModeKey) {
            gP6dFwOpMode = CIntRound(Val(value));
            continue;
        }
        for (const auto& p : ParamTable()) {
            if (key != UCase(p.key)) continue;
            if (p.num)
                *p.num = CIntRound(Val(value));
            else
                *p.text = Trim(value);
            break;
        }
    }
}

void QuitProgram() {
    // Saved first because EndProgram does not come back; a failed save does not stop the exit.
    SaveParam(gParamPth, gParamFin, 1);
    EndProgram(0);
}

// The steps run in the order save, preset, restore, each optional. SetCodecPreset(1, 2, 0) keeps
// the present values and loads the HD set; SetCodecPreset(0, 0, 1) later brings them back. A
// preset outside 1 to 3 loads nothing.
void SetCodecPreset(int save, int preset, int restore) {
    auto vars = CodecVars();
    if (save == 1)
        for (int i = 0; i < kCodecValues; ++i) gCodecCopy[i] = *vars[i];
    if (preset >= 1 && preset <= 3)
        for (int i = 0; i < kCodecValues; ++i) *vars[i] = kCodecPresets[preset - 1][i];
    if (restore == 1)
        for (int i = 0; i < kCodecValues; ++i) *vars[i] = gCodecCopy[i];
}

// Loads the SD set without saving, so a copy kept earlier stays intact.
void IniCodecPreset() {
    SetCodecPreset(0, 1, 0);
}

} // namespace k7q

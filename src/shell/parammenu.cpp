/*
 * Runs a key-driven menu that loads or saves parameter values through a file selector, and offers
 * helpers that show globals and numbers in hexadecimal. Menu and selector share the process's
 * current directory: the selector leaves it where the chosen file is, CurDir() then supplies the
 * path for GetParam or SaveParam, and the menu returns to the directory it was entered with.
 */
#include "shell/parammenu.h"

#include "platform/console.h"
#include "platform/files.h"
#include "platform/program.h"
#include "shell/paramfile.h"
#include "state/globals.h"
#include "ui/filesel.h"
#include "ui/msgline.h"
#include "ui/numtext.h"
#include "ui/screen.h"
#include "ui/textparse.h"
#include "ui/viewer.h"

#include <vector>

namespace k7q {

namespace {

void DrawParamMenu() {
    Cls();
    Color(15, 8);
    Print(" Param Menu ");
    Color(7, 0);
    Locate(4, 1);
    PrintLn(" <R> Restore K7Q Parameter from file");
    PrintLn(" <S> Save Current K7Q Parameter in file");
    PrintLn(" <E> Exit Program without saving K7Q parameter");
    PrintLn(" <Q> Quit Menu");
    PrintLn();
    Print(" <G> Enable GX Reconfig:");
    Locate(9, 26);
    Color(10, 0);
    Print(gEnGxRcfg == 0 ? "Off" : gEnGxRcfg == 1 ? "Auto" : "????");
    Color(7, 0);
    // One character per row from row 4: the blank stands for the empty row 8 and G falls on row 9,
    // so the string has to follow the order of the lines printed above.
    HotKeysBracketed(4, 2, "RSEQ G", 14, 0);
    Locate(20, 1);
}

// The selector loop of R and S: true with a chosen file (relative to the current
// directory), false on Esc.
bool ChooseParamFile(const std::string& title, int mode, std::string& chosen) {
    // A directory key only moves the current directory; the next pass opens the selector there.
    // Enter or Ins without a name also just opens it again.
    for (;;) {
        std::string message, key;
        int clsFirst = 1;
        // The save's new file is named by the file pane's own key line (its Ins), where the
        // focus starts.
        FileSel(title, "<F1> LocalPath      <F2> ExePath      <F3> RBFPath", message, "prm", chosen, mode,
                key, clsFirst);
        if (key == KeyF1) {
            ChDir(gParamPth);
        } else if (key == KeyF2) {
            ChDir(ProgramDir());
        } else if (key == KeyF3) {
            ChDir(ProgramDir());
            if (!gCodeSubDir.empty()) ChDir(gCodeSubDir);
        } else if (key == KeyEsc) {
            return false;
        } else if ((key == KeyEnter || key == KeyIns) && !chosen.empty()) {
            return true;
        }
    }
}

} // namespace

void ParamMenu() {
    const std::string entryDir = CurDir();
    ChDir(gParamPth);
    std::string chosen;
    for (;;) {
        DrawParamMenu();
        std::string key;
        WaitKey(key);
        key = UCaseKey(key);
        if (key == "R") {
            // Esc in the selector comes back to this menu with the directory where the selector
            // left it, so the next R or S starts from there.
            if (!ChooseParamFile("Restore K7Q parameter in file", 0, chosen)) continue;
            GetParam(CurDir(), chosen);
            ChDir(entryDir);
            gPrmLastImport = chosen;
            return;
        }
        if (key == "S") {
            if (!ChooseParamFile("Save Current K7Q parameter in file", 1, chosen)) continue;
            // The file's first line names the file the values came from: the previous name.
            SaveParam(CurDir(), chosen, 0);
            gPrmLastImport = chosen;
            ChDir(entryDir);
            return;
        }
        if (key == "G") {
            gEnGxRcfg = gEnGxRcfg + 1;
            if (gEnGxRcfg > 1) gEnGxRcfg = 0;
        } else if (key == "E") {
            EndProgram(0);
        } else if (key == "Q" || key == KeyEsc) {
            ChDir(entryDir);
            Cls();
            return;
        }
    }
}

std::string Hex0x(int n) {
    // The cast makes a negative value print as its 32-bit pattern: -1 gives eight F digits after
    // 0x.
    return "0x" + Hex(static_cast<uint32_t>(n));
}

std::string Hex8Dot(uint32_t n) {
    const std::string h = HexZ(n, 8);
    return h.substr(0, 4) + "." + h.substr(4);
}

void DisGlobalVar(const std::string& /*title*/) {
    // The name padded to its column, then the value: built in one string, in place.
    auto line = [](const char* name, int v) {
        std::string text(name);
        text.resize(17, ' ');
        text += Hex0x(v);
        return text;
    };
    // Element 0 is a filler, and the number handed to the viewer is the last index, not the size:
    // the 20 elements built here give 19.
    std::vector<std::string> lines{""};
    lines.push_back("variable GP");
    lines.push_back("gParamPth$       " + gParamPth);
    lines.push_back("gParamFin$       " + gParamFin);
    lines.push_back("gCodeSubDir$     " + gCodeSubDir);
    lines.push_back("variable for current operating video mode");
    const std::pair<const char*, int> video[] = {{"gHdGl", gHdGl}, {"g50Hz", g50Hz}, {"gn1125", gn1125},
                                                 {"gHdMd", gHdMd}, {"gStd", gStd},   {"gStdExt", gStdExt}};
    for (const auto& [name, v] : video) lines.push_back(line(name, v));
    lines.push_back("Variable for detected config");
    const std::pair<const char*, int> config[] = {
        {"gRevG", gRevG}, {"gRevV", gRevV}, {"gNCodV", gNCodV},      {"gNCodVa", gNCodVa},
        {"gMod0", gMod0}, {"gMod1", gMod1}, {"gEnGxRcfg", gEnGxRcfg}};
    for (const auto& [name, v] : config) lines.push_back(line(name, v));
    ViewTxtArray("DisGlobalVar", lines, static_cast<int>(lines.size()) - 1);
}

} // namespace k7q

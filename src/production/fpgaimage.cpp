#include "production/fpgaimage.h"

#include "baseboard/sysdetect.h"
#include "hwaccess/dpr.h"
#include "hwaccess/dprdefs.h"
#include "hwaccess/failrule.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/program.h"
#include "platform/time.h"
#include "production/update.h"
#include "state/globals.h"
#include "ui/msgline.h"
#include "ui/numtext.h"

namespace k7q {

namespace {

std::string SubDirOf(const std::string& s) {
    return s.size() >= 2 ? s.substr(2) : "";
}

void Reselect(int m) {
    VSelMod(m);
}

const std::string kRbfSingle = "T9B.rbf.gz";
const std::string kRbfDec = "T9B_D.rbf.gz";
const std::string kRbfEnc = "T9B_E.rbf.gz";
const std::string kRbfExt = ".rbf.gz";

// The query identity of an image of the current directory (its identity less ".rbf.gz");
// false, with the message, when the image cannot be used.
bool QueryId(const std::string& routine, const std::string& file, std::string& query) {
    std::string id;
    if (RbfImageId(routine, file, id) != 0) return false;
    query = id.substr(0, id.size() - kRbfExt.size());
    return true;
}

// A bit of a presence reply, "-" for a query the module did not answer.
std::string Bit(int v, int bit) {
    return v == kPresenceNotRead ? "-" : Hex(static_cast<uint32_t>(v >> bit & 1));
}

void MaskLine(const std::string& label, int mask, int color) {
    Color(7);
    Print(label);
    Color(color);
    PrintLn(Bin8(mask));
}

} // namespace
// ---- Image sets --------------------------------------------------------------------

void T9b_Check_DualRbf(const std::string& d, int& dual, int& err) {
    err = 0;
    dual = -1;
    // Only a sub-directory of the program directory itself: the name also becomes part of
    // every image identity sent to the modules.
    const bool oneDir = !d.empty() && d != "." && d != ".." && d.find_first_of("/\\") == std::string::npos;
    if (d.empty()) {
        // The shipped configuration file names none: say where it goes, not an empty path.
        ErrMsg("T9b_Check_DualRbf - No RBF Path in " + gCfgFin + ": set one with * (Update Menu)");
        err = 1;
        return;
    }
    if (!oneDir || !ChDir(ProgramDir() + "/" + d)) {
        ErrMsg("T9b_Check_DualRbf - RBF Path does not exist: " + d);
        err = 1;
        return;
    }
    // An image that is there and cannot be read (a dangling link, no permission) is no
    // missing one: the other set is not chosen in its place, its reason is told.
    auto refused = [&](const std::string& f) {
        const FileRead look = LookAtFile(f);
        if (look || look.status == FileRead::Status::NoFile) return false;
        ErrMsg("T9b_Check_DualRbf - " + FileRefusal(f, look));
        err = 1;
        return true;
    };
    if (refused(kRbfSingle)) return;
    if (FileExists(kRbfSingle)) {
        dual = 0;
    } else if (refused(kRbfDec) || refused(kRbfEnc)) {
        return;
    } else if (FileExists(kRbfDec) && FileExists(kRbfEnc)) {
        dual = 1;
    } else {
        ErrMsg("T9b_Check_DualRbf - No valid RBF file name in selected path");
        err = 1;
        return;
    }
    std::string query;
    for (const std::string& f :
         dual == 0 ? std::vector<std::string>{kRbfSingle} : std::vector{kRbfDec, kRbfEnc}) {
        if (!QueryId("T9b_Check_DualRbf", f, query)) {
            dual = -1;
            err = 1;
            return;
        }
    }
}

void T9bDualRbf(int dual, int encDecPat, int modPat, int verbosity, int select, int& missing, int& changed,
                int& encCurrent) {
    missing = changed = encCurrent = 0;
    const bool discover = dual == 1 && encDecPat < 0;
    if (verbosity > 0) {
        PrintLn();
        PrintLn("T9bDualRbf:" + DecStrSp(dual));
        PrintLn(FitRow("Current Path: ", CurDir()));
        PrintLn();
    }
    std::string enc, dec, single;
    const bool ids = dual == 1 ? QueryId("T9bDualRbf", kRbfEnc, enc) && QueryId("T9bDualRbf", kRbfDec, dec)
                               : QueryId("T9bDualRbf", kRbfSingle, single);
    if (!ids) {
        // Nothing could be asked: no slot counts as holding its image.
        missing = modPat & gModAct & 0xFF;
        return;
    }
    if (verbosity > 0) {
        if (dual == 1) {
            PrintLn("RbfID_name_Enc: " + enc);
            PrintLn("RbfID_name_Dec: " + dec);
            PrintLn(discover ? "Discover FpgaRbfConf " : "FpgaRbfConf requested: " + Bin8(encDecPat));
        } else {
            PrintLn("RbfID_name: " + single);
        }
        PrintLn();
    }
    for (int m = 0; m <= gMaxMod; ++m) {
        int slot = m;
        if (VSelMod(slot) != 0 || !(modPat >> m & 1)) continue;
        const int bit = 1 << m;
        const std::string head = "nMod" + Hex(static_cast<uint32_t>(m)) + ": ";
        if (discover) {
            const int e = VChkRbfPresent(enc + std::string(1, '\0'));
            const int dd = VChkRbfPresent(dec + std::string(1, '\0'));
            // A module that did not answer holds nothing known: it counts as missing and
            // changed, and its line says what was not read.
            const bool read = e != kPresenceNotRead && dd != kPresenceNotRead;
            if (!read || !((e & 1) && (dd & 1))) missing |= bit;
            std::string now = "Downloaded=None";
            if (!read || (!(e & 2) && !(dd & 2)))
                changed |= bit;
            else if (e & 2)
                encCurrent |= bit;
            if (!read)
                now = "Downloaded=-";
            else if (e & 2)
                now = "Downloaded=Rbf_Enc";
            else if (dd & 2)
                now = "Downloaded=Rbf_Dec";
            if (verbosity > 0)
                PrintLn(head + "Rbf_Enc_Present=" + Bit(e, 0) + "  " + "Rbf_Dec_Present=" + Bit(dd, 0) +
                        "  " + now);
            continue;
        }
        const bool wantEnc = dual == 1 && (encDecPat >> m & 1);
        const std::string& id = dual == 1 ? (wantEnc ? enc : dec) : single;
        const std::string label = dual == 1 ? (wantEnc ? "Rbf_Enc" : "Rbf_Dec") : "Rbf";
        const int r = VChkRbfPresent(id + std::string(1, '\0'));
        const bool read = r != kPresenceNotRead;
        if (!read || !(r & 1)) missing |= bit;
        if (!read || !(r & 2)) changed |= bit;
        if (verbosity > 0)
            PrintLn(head + label + "  " + "Downloaded=" + Bit(r, 1) + "  " + "Present=" + Bit(r, 0) + "  " +
                    "EnUpd=" + Hex(static_cast<uint32_t>(select)));
        if (select == 1 && read && (r & 1) && !(r & 2)) VSelRbfConf(id + std::string(1, '\0'), 0);
    }
    if (verbosity > 0) {
        PrintLn();
        MaskLine("Rbf not Present..........: ", missing, missing != 0 ? 12 : 10);
        MaskLine("Dwl not Done.............: ", changed, changed != 0 ? 12 : 10);
        if (discover) MaskLine("Dual Rbf Current Config..: ", encCurrent, 14);
        Color(7);
    }
    if (verbosity > 1) PressAnyKey();
}

void SelRbf_on_Modules_GH(int reboot, const std::string& subDir, int encDecPat, int modPat, int verbosity) {
    const int saved = gCurMod;
    const std::string d = SubDirOf(subDir);
    if (verbosity > 0) {
        Cls();
        PrintLn("Update Utils Menu    CodeSubDir$=" + d);
        PrintLn("-----------------");
        PrintLn();
        PrintLn("Chk Presence FPGA code on T9B module, Tf & Reboot if needed");
        PrintLn();
    }
    int dual = -1, err = 0;
    T9b_Check_DualRbf(d, dual, err);
    if (err == 0) {
        int missing = 0, changed = 0, encCur = 0;
        auto fill = [&](int pattern, const std::string& file) {
            T9bDualRbf(dual, pattern, modPat, 0, 0, missing, changed, encCur);
            if (missing == 0) return;
            Reselect((modPat & 0xFF) - 512);
            TfRbfToSlot(file);
            SleepMsFixed(500);
        };
        if (dual == 1) {
            fill(0, kRbfDec);
            fill(255, kRbfEnc);
        } else {
            fill(0, kRbfSingle);
        }
        T9bDualRbf(dual, encDecPat, modPat, verbosity, 1, missing, changed, encCur);
        // A module that stopped answering has had its message and is left out: the others
        // still missing their image get this one, and nothing is rebooted while one of them
        // lacks it. Otherwise the modules that answer are rebooted into the image they now
        // hold; the broadcast and the detection after it leave the dead one alone.
        if (SlotsNotFailed(missing) != 0) {
            ErrMsg("SelRbf_on_Modules_GH - Rbf still not Present, Not Possible!");
        } else if (SlotsNotFailed(changed) != 0 && reboot == 1) {
            Reselect(-1);
            PrintLn();
            PrintLn("Reboot");
            PrintLn();
            RebootAndRedetect();
        }
    }
    if (verbosity > 0) PrintLn();
    Reselect(saved);
}

void RebootAndRedetect() {
    VUpdReboot();
    // The modules go down before detection may look for them.
    SleepMsFixed(1500);
    gDprPage = -1;
    gDprAccType = -1;
    ChkGlk(0, 6);
    // The key goes on with the modules that came back; one that did not is named and shown
    // not tested, rather than power-cycled again or ending the program.
    GetConf(255, 0, LateModule::LeaveOut);
    ReinitHct();
    VSetDprAccType(1);
    Reselect(-1);
}

std::string RunningImageDir(int modPat) {
    if (SlotsNotFailed(modPat & gModAct & 0xFF) == 0) return "";
    const size_t caret = gCurRbf.find('^');
    return caret == std::string::npos ? "" : gCurRbf.substr(0, caret);
}

} // namespace k7q

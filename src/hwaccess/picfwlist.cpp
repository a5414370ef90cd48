/*
 * Loads the PIC firmware list from a text file, checks it against the .hex files on disk and picks
 * the firmware a board should get. ReadList fills the global table gPicLst and its count gPicLstN;
 * ChkList and UpdSel only read them, so a PIC_Version call has to come before either. The Tqva_
 * and Zqva_ entry points share these three routines and differ in the message prefix and in
 * whether a "//" comment is cut from the descriptions.
 */
#include "hwaccess/picfwlist.h"

#include "hwaccess/ifdefs.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/program.h"
#include "state/globals.h"
#include "ui/filesel.h"
#include "ui/msgline.h"

#include <cctype>
#include <vector>

namespace k7q {

namespace {
// Entries are numbered from 1, so index 200 of each gPicLst row is written when the list is full.
constexpr int kMaxEntries = 200;
// 200 entries of a key and a description: many times that is no list.
constexpr int64_t kListFileMax = 256 << 10;
constexpr size_t kCfgLen = 12; // "T" type "R" revision "C" variant "L" boot loader

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Strips spaces only; a tab counts as text.
std::string Trim(const std::string& s) {
    const size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos) return "";
    return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

std::string ListPath() {
    return PicDir() + "/" + gPicLstFin;
}

// The count is cleared first, so a file that cannot be read leaves an empty list and not the
// former one. The working directory stays at PicDir() afterwards.
void ReadList(const char* pfx, bool cutComment) {
    gPicLstN = 0;
    ChDir(PicDir());
    std::vector<std::string> lines;
    if (const FileRead r = ReadLines(ListPath(), lines, kListFileMax); !r) {
        if (r.status == FileRead::Status::NoFile)
            ErrMsg(std::string(pfx) + "\\PIC\\" + gPicLstFin + " File not found!");
        else
            ErrMsg(std::string(pfx) + FileRefusal("\\PIC\\" + gPicLstFin, r));
        return;
    }
    for (const std::string& raw : lines) {
        const size_t first = raw.find_first_not_of(' ');
        if (first == std::string::npos || raw[first] == '\'') continue;
        // Blank and comment lines were skipped above and do not count. Entry 201 ends the reading
        // with a message, and the first 200 stay usable.
        if (gPicLstN >= kMaxEntries) {
            ErrMsg(std::string(pfx) + "too much line in " + gPicLstFin + " file!");
            return;
        }
        std::string e = raw.substr(first);
        std::string tag = " ";
        // A line that starts with T has no tag and gets a blank one. Otherwise its first character
        // is the tag: "> T01R02C03L04_0010 text" gives tag ">" and key "T01R02C03L04_0010".
        if (e[0] != 'T') {
            tag = e.substr(0, 1);
            e = e.substr(1);
            const size_t b = e.find_first_not_of(' ');
            e = b == std::string::npos ? "" : e.substr(b);
        }
        // The key is cut by length, not at a separator. A shorter line is still stored, with a
        // short key that PicFwKeyOk later refuses.
        const std::string key = e.substr(0, std::min<size_t>(kFwKeyLen, e.size()));
        std::string desc = e.size() > kFwKeyLen ? e.substr(kFwKeyLen) : "";
        if (cutComment) {
            const size_t c = desc.find("//");
            if (c != std::string::npos) desc = desc.substr(0, c);
        }
        ++gPicLstN;
        gPicLst[1][gPicLstN] = tag;
        gPicLst[2][gPicLstN] = key;
        gPicLst[3][gPicLstN] = Trim(desc);
    }
}

// Checks both ways: listed keys without a file, then .hex files without a list entry. The entries
// come from the table as last loaded; the list file itself is only looked at.
void ChkList(const char* pfx) {
    Cls();
    Color(15, 0);
    PrintLn("Check PIC Firmware code");
    PrintLn(std::string(24, '-'));
    PrintLn();
    Color(7, 0);
    ChDir(PicDir());
    if (const FileRead look = LookAtFile(ListPath()); !look) {
        if (look.status == FileRead::Status::NoFile)
            ErrMsg(std::string(pfx) + "\\PIC\\" + gPicLstFin + " File not found!");
        else
            ErrMsg(std::string(pfx) + FileRefusal("\\PIC\\" + gPicLstFin, look));
        return;
    }
    bool any = false;
    Color(14, 0);
    for (int i = 1; i <= gPicLstN; ++i) {
        const std::string& key = gPicLst[2][i];
        // A key that is no key names no file to look for; it is reported as such. A file that
        // is there and cannot be read is no missing one: its reason is told.
        const FileRead look = PicFwKeyOk(key) ? LookAtFile(key + ".hex") : FileRead{};
        if (look.status == FileRead::Status::NoFile) {
            PrintLn(" " + ShownName(key) + ".hex" + " -> File not found!");
            any = true;
        } else if (!look) {
            PrintLn(" " + FileRefusal(key + ".hex", look));
            any = true;
        }
    }
    PrintLn();
    // Names are read from index 1, hence the extra element.
    std::vector<std::string> names(kFileListSize + 1);
    int count = 0;
    FillFileList("hex", 0, names, count);
    for (int f = 1; f <= count; ++f) {
        const std::string base = names[f].substr(0, names[f].find('.'));
        bool used = false;
        for (int i = 1; i <= gPicLstN && !used; ++i) used = gPicLst[2][i] == base;
        if (!used) {
            PrintLn(" " + ShownName(base) + ".hex -> File not used!");
            any = true;
        }
    }
    Color(7, 0);
    if (any) PressAnyKey();
}

// Finds the exact key first, then searches the entries that share its first 12 characters; both
// ignore case. With T01R02C03L04_0010 on the board and versions 0012 and 0015 listed, modes 0 and
// 2 give 0015 and updFlag 1.
void UpdSel(int mode, const std::string& curKey, int& status, std::string& curDesc, int& updFlag, std::string& newKey) {
    status = 0;
    curDesc = "";
    const std::string cur = Upper(curKey);
    for (int i = 1; i <= gPicLstN; ++i)
        if (Upper(gPicLst[2][i]) == cur) {
            status = 2;
            curDesc = gPicLst[3][i];
            break;
        }
    newKey = "";
    updFlag = 0;
    int best = -1;
    const std::string cfg = cur.substr(0, std::min(kCfgLen, cur.size()));
    for (int i = 1; i <= gPicLstN; ++i) {
        const std::string k = gPicLst[2][i];
        // A current key shorter than 12 characters matches no configuration, so newKey stays
        // empty.
        if (Upper(k.substr(0, std::min(kCfgLen, k.size()))) != cfg || cfg.size() < kCfgLen) continue;
        if (status == 0) status = 1;
        // In mode 1 the first entry tagged ">" wins, even over a higher version. Without one, the
        // highest version stands as in the other modes.
        if (mode == 1 && gPicLst[1][i] == ">") {
            newKey = k;
            break;
        }
        const int v = PicKeyVersion(k);
        // Starting from -1 lets an entry of version 0 be chosen; of equal versions the earlier one
        // stays.
        if (v > best) {
            best = v;
            newKey = k;
        }
    }
    if (!newKey.empty() && Upper(newKey) != cur) updFlag = 1;
    // Comes last because it overrides the 1 set above: version 0020 on the board against 0015
    // listed gives -1. With no entry of the configuration, best is still -1 and the result is -1
    // too.
    if (mode == 0 && PicKeyVersion(curKey) > best) updFlag = -1;
}
} // namespace

std::string PicDir() {
    return ProgramDir() + "/PIC";
}

bool PicFwKeyOk(const std::string& key) {
    if (key.size() != kFwKeyLen) return false;
    for (size_t i = 0; i < key.size(); ++i) {
        const char c = key[i];
        const bool ok = i == 0 ? c == 'T' || c == 't'
                        : i == 3 ? c == 'R' || c == 'r'
                        : i == 6 ? c == 'C' || c == 'c'
                        : i == 9 ? c == 'L' || c == 'l'
                        : i == 12 ? c == '_'
                                  : std::isxdigit(static_cast<unsigned char>(c)) != 0;
        if (!ok) return false;
    }
    return true;
}

bool PicFileNameOk(const std::string& name) {
    if (name.empty() || name.find("..") != std::string::npos) return false;
    // The unsigned type keeps bytes above 0x7F from comparing as negative and being refused as
    // control characters.
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F || std::string("/\\:;&|<>$`\"'*?!(){}[]~").find(static_cast<char>(c)) != std::string::npos)
            return false;
    return true;
}

// Builds the number digit by digit: "01A0" goes 0, 1, 26, 416. A key under four characters gives
// 0.
int PicKeyVersion(const std::string& key) {
    if (key.size() < 4) return 0;
    int v = 0;
    for (char c : key.substr(key.size() - 4)) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return 0;
        v = v * 16 + (std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::toupper(c) - 'A' + 10);
    }
    return v;
}

void Tqva_PIC_Version() {
    ReadList("Tqva_PIC_Version: ", true);
}
void Zqva_PIC_Version() {
    ReadList("Zqva_PIC_Version: ", false);
}
void Tqva_PIC_ChkList() {
    ChkList("Tqva_PIC_Version: ");
}
void Zqva_PIC_ChkList() {
    ChkList("Zqva_PIC_Version: ");
}
void Tqva_PIC_UpdSel(int mode, const std::string& curKey, int& status, std::string& curDesc, int& updFlag,
                     std::string& newKey) {
    UpdSel(mode, curKey, status, curDesc, updFlag, newKey);
}
void Zqva_PIC_UpdSel(int mode, const std::string& curKey, int& status, std::string& curDesc, int& updFlag,
                     std::string& newKey) {
    UpdSel(mode, curKey, status, curDesc, updFlag, newKey);
}
// The names are padded to 15 characters, so one printed over another leaves no remains. Modes
// other than 1 and 2 read as the latest.
std::string Tqva_UpdModeName(int mode) {
    return mode == 1 ? "Default        " : mode == 2 ? "Latest Released" : "Latest         ";
}
std::string Zqva_UpdModeName(int mode) {
    return Tqva_UpdModeName(mode);
}

} // namespace k7q
